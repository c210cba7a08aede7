// The window's state line as pixels and its place, without a window.
#include "hosts/sdl/state_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

namespace qm {
namespace {

TEST(StateLine, DrawsEachGlyphInTheLinesColourOnBlackWithAMargin) {
  const LineImage one = draw_lines({"Slow"}, 1);
  EXPECT_EQ(one.width, 4 * 8 + 8);
  EXPECT_EQ(one.height, 16 + 8);
  long lit = 0;
  for (std::uint8_t i : one.indices) {
    EXPECT_TRUE(i == 0 || i == kLineColour);
    lit += i == kLineColour;
  }
  EXPECT_GT(lit, 20);
  // The margin is black all round.
  for (int x = 0; x < one.width; ++x) {
    EXPECT_EQ(one.indices[x], 0);
    EXPECT_EQ(one.indices[(one.height - 1) * one.width + x], 0);
  }
  // Twice the scale: every pixel a 2 x 2 block, the same count four times over.
  const LineImage two = draw_lines({"Slow"}, 2);
  EXPECT_EQ(two.width, 2 * one.width);
  long lit_two = 0;
  for (std::uint8_t i : two.indices) lit_two += i == kLineColour;
  EXPECT_EQ(lit_two, 4 * lit);
  // Two lines: as high as two glyphs; a control character draws nothing.
  EXPECT_EQ(draw_lines({"a", "b"}, 1).height, 2 * 16 + 8);
  const LineImage tab = draw_lines({"\t"}, 1);
  EXPECT_EQ(std::count(tab.indices.begin(), tab.indices.end(), kLineColour), 0);
  EXPECT_EQ(draw_lines({}, 1).width, 0);
}

TEST(StateLine, StandsInTheLetterboxUnderThePictureElseOverItsBottomEdge) {
  const struct {
    const char* what;
    int window_w, window_h;
    Rect box;
    int w, h;
    Rect place;
  } cases[] = {
      {"room under the picture", 1280, 1100, {0, 70, 1280, 960}, 400, 48, {440, 1041, 400, 48}},
      {"no letterbox", 1280, 960, {0, 0, 1280, 960}, 400, 48, {440, 912, 400, 48}},
      {"a letterbox too low", 1280, 1000, {0, 20, 1280, 960}, 400, 48, {440, 952, 400, 48}},
      {"wider than the window", 300, 240, {10, 0, 280, 210}, 400, 24, {0, 213, 300, 24}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_place(c.window_w, c.window_h, c.box, c.w, c.h), c.place) << c.what;
  }
  EXPECT_EQ(line_scale({0, 0, 640, 480}), 1);
  EXPECT_EQ(line_scale({0, 0, 1280, 960}), 2);
  EXPECT_EQ(line_scale({0, 0, 320, 240}), 1);
}

TEST(StateLine, WrapsWordsToTheColumnsItHas) {
  EXPECT_THAT(wrap_words("You won in 0:01.72, 1 room entered", 12),
              ::testing::ElementsAre("You won in", "0:01.72, 1", "room entered"));
  EXPECT_THAT(wrap_words("Slow", 80), ::testing::ElementsAre("Slow"));
  EXPECT_THAT(wrap_words("averyveryverylongword", 5), ::testing::ElementsAre("avery"));
  EXPECT_THAT(wrap_words("", 5), ::testing::IsEmpty());
}

}  // namespace
}  // namespace qm
