// Puts read the picture decoded once at load; what reaches the raster must be exactly what
// the planar layout says, pixel by pixel, for every action, width and place on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "planar.h"
#include "screen_helpers.h"
#include "services/screen.h"

namespace qm {
namespace {

struct PutCase {
  int width;
  int height;
  int action;  // 0 Or, 1 And, 2 inverted copy, 3 Copy, 4 Xor
  enum Place { TopLeft, Inside, RightEdge, BottomRight } place;
};

std::string case_name(const ::testing::TestParamInfo<PutCase>& info) {
  static const char* const kActions[] = {"Or", "And", "Invert", "Copy", "Xor"};
  static const char* const kPlaces[] = {"TopLeft", "Inside", "RightEdge", "BottomRight"};
  const PutCase& c = info.param;
  return std::string(kActions[c.action]) + "_" + std::to_string(c.width) + "x" +
         std::to_string(c.height) + "_" + kPlaces[c.place];
}

int combine(int action, int old, int pic) {
  switch (action) {
    case 0:
      return old | pic;
    case 1:
      return old & pic;
    case 2:
      return ~pic & 15;
    case 3:
      return pic;
    default:
      return old ^ pic;
  }
}

class PutSpriteTest : public ::testing::TestWithParam<PutCase> {
 protected:
  void SetUp() override {
    screen.set_screen_mode(12);
    // Every colour under the picture and around it, so a byte touched wrongly shows.
    std::mt19937 random(7);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) screen.plot_point(x, y, static_cast<int>(random() % 16));
  }
  Screen screen;
};

TEST_P(PutSpriteTest, GivesThePixelsOfThePlanarLayout) {
  const PutCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.width * 131 + c.height));
  std::vector<std::uint8_t> colours(static_cast<std::size_t>(c.width) * c.height);
  for (auto& colour : colours) colour = static_cast<std::uint8_t>(random() % 16);
  // Padding bits set: they must never reach the screen.
  const IntArray words = testing::planar_words(c.width, c.height, colours, true);
  const Sprite picture{IntArray(words)};
  // Inside: at an odd column, short of the edge where the picture is wide enough to reach it.
  const int inside_x = std::min(37, 640 - c.width);
  const int x = c.place == PutCase::TopLeft  ? 0
                : c.place == PutCase::Inside ? inside_x
                                             : 640 - c.width;
  const int y = c.place == PutCase::BottomRight ? 480 - c.height
                : c.place == PutCase::TopLeft   ? 0
                                                : 91;

  const std::vector<std::uint8_t> before = screen.raster().pixels;
  screen.put_sprite(x, y, picture, static_cast<SpriteAction>(c.action));

  std::vector<std::uint8_t> expected = before;
  for (int r = 0; r < c.height; ++r)
    for (int j = 0; j < c.width; ++j) {
      auto& pixel = expected[static_cast<std::size_t>(y + r) * 640 + x + j];
      pixel = static_cast<std::uint8_t>(combine(c.action, pixel, picture_pixel(words, j, r)));
    }
  const std::vector<std::uint8_t>& got = screen.raster().pixels;
  ASSERT_EQ(got.size(), expected.size());
  int wrong = 0;
  for (std::size_t i = 0; i < got.size() && wrong < 5; ++i) {
    if (got[i] != expected[i]) {
      ADD_FAILURE() << "pixel (" << i % 640 << ", " << i / 640 << ") is " << int(got[i]) << ", not "
                    << int(expected[i]);
      ++wrong;
    }
  }
  EXPECT_EQ(screen.graphics_x(), x);
  EXPECT_EQ(screen.graphics_y(), y);
}

TEST_P(PutSpriteTest, OnePixelOffTheScreenDrawsNothing) {
  const PutCase& c = GetParam();
  const Sprite picture{testing::solid_words(c.width, c.height, 9)};
  const std::vector<std::uint8_t> before = screen.raster().pixels;
  const auto action = static_cast<SpriteAction>(c.action);
  testing::expect_error([&] { screen.put_sprite(641 - c.width, 0, picture, action); }, 5,
                        ErrorSite::PutSprite);
  testing::expect_error([&] { screen.put_sprite(0, 481 - c.height, picture, action); }, 5,
                        ErrorSite::PutSprite);
  testing::expect_error([&] { screen.put_sprite(-1, 0, picture, action); }, 5,
                        ErrorSite::PutSprite);
  EXPECT_EQ(screen.raster().pixels, before);
}

std::vector<PutCase> put_cases() {
  std::vector<PutCase> cases;
  // Around every block size the puts use (8 and 16 bytes), the game's own sizes (41, 50)
  // and the whole screen's width.
  const int widths[] = {1,  3,  7,  8,  9,  15, 16, 17, 24,  31,  32, 33,
                        41, 47, 48, 49, 50, 63, 64, 65, 100, 639, 640};
  for (int width : widths)
    for (int action : {0, 1, 2, 3, 4})
      for (auto place :
           {PutCase::TopLeft, PutCase::Inside, PutCase::RightEdge, PutCase::BottomRight})
        cases.push_back({width, width == 41 ? 41 : 1 + width % 13, action, place});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Widths, PutSpriteTest, ::testing::ValuesIn(put_cases()), case_name);

}  // namespace
}  // namespace qm
