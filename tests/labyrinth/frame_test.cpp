#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "labyrinth/frame.h"
#include "support/world.h"

namespace qm::test {
namespace {

constexpr int kFrameBackdrop = 9;

class DrawFrame : public testing::Test {
 protected:
  void SetUp() override {
    world.platform.end_as_script();
    world.fill_slots(Pictures::Fixture);
    world.game.svc.screen.set_screen_mode(12);
    world.game.svc.screen.fill_box(0, 0, 639, 479, kFrameBackdrop);
    for (int i = 1; i <= 4; ++i) world.game.state.key_state[i] = 1;
  }
  World world;
};

// Where the frame's tiles lie: the top and bottom rows, the left column, the right column
// but its last place, and the two extra places of the right column.
std::set<std::pair<int, int>> tile_places() {
  std::set<std::pair<int, int>> places;
  for (int x = 1; x <= 601; x += 20) places.insert({x, 1}), places.insert({x, 465});
  for (int y = 1; y <= 451; y += 15) places.insert({1, y});
  for (int y = 1; y <= 436; y += 15) places.insert({620, y});
  places.insert({620, 465});
  places.insert({620, 450});
  return places;
}

TEST_F(DrawFrame, TilesEveryPlaceAnOddNumberOfTimes) {
  // A tile whose only lit pixel is its corner, and a status picture too small to hide any:
  // each lit corner is a place put an odd number of times.
  Picture marker = solid_picture(20, 15, 0);
  marker.at(0, 0) = 15;
  world.set_picture(SpriteId::Border01, marker);
  world.set_picture(SpriteId::Energy01, solid_picture(1, 1, 0));

  draw_frame(world.game);

  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (world.pixel(x, y) == 15) lit.insert({x, y});
  EXPECT_EQ(lit, tile_places());
  EXPECT_EQ(lit.size(), 124u);  // 62 + 61 + 3 puts, (1, 1) among them three times
}

TEST_F(DrawFrame, BlacksOutAllButTheOuterEdgeAndXorsTheTiles) {
  draw_frame(world.game);
  const Picture tile = fixture_picture(SpriteId::Border01);

  EXPECT_EQ(world.pixel(0, 0), kFrameBackdrop);
  EXPECT_EQ(world.pixel(0, 300), kFrameBackdrop);
  EXPECT_EQ(world.pixel(300, 0), kFrameBackdrop);
  EXPECT_TRUE(world.all(21, 16, 619, 449, 0));  // inside the frame
  // (1, 1) is put three times: it shows, whole.
  EXPECT_TRUE(world.shows(1, 1, tile));
  // Column x 620 is under the last top tile and the first right tile: two puts, black.
  EXPECT_TRUE(world.all(620, 1, 620, 15, 0));
  // The bottom right corner: only the extra tile (620, 465).
  EXPECT_EQ(world.pixel(639, 479), tile.at(19, 14));
  EXPECT_EQ(world.pixel(630, 472), tile.at(10, 7));
  // (620, 450) is put, (620, 451) is not: y 451..464 of the right column is that one tile.
  EXPECT_EQ(world.pixel(630, 457), tile.at(10, 7));
}

TEST_F(DrawFrame, PutsTheStatusPictureAndBlackKeySlots) {
  draw_frame(world.game);
  EXPECT_TRUE(world.shows(220, 463, fixture_picture(SpriteId::Energy01)));
  for (int i = 1; i <= 4; ++i) {
    const int x = 483 + 20 * i;
    SCOPED_TRACE(testing::Message() << "slot " << i);
    EXPECT_TRUE(world.all(x, 467, x + 13, 476, 0));
    EXPECT_NE(world.pixel(x - 1, 470), 0);  // tile between the slots
    EXPECT_NE(world.pixel(x, 466), 0);
    EXPECT_NE(world.pixel(x, 477), 0);
  }
}

// The key outline inside a slot of 14 x 10 pixels.
constexpr const char* kKeyIcon[10] = {
    "..............",  //
    "....######....",  //
    "....#....#....",  //
    "....######....",  //
    ".......#......",  //
    ".......#......",  //
    ".....###......",  //
    ".......#......",  //
    ".....###......",  //
    "..............",
};

TEST_F(DrawFrame, KeyIconsForCarriedAndUsedKeys) {
  struct Case {
    float states[4];
  };
  const int colours[5] = {0, 10, 11, 13, 14};
  for (const Case& c : {Case{{1, 1, 1, 1}}, Case{{2, 1, 3, 1}}, Case{{1, 2, 1, 3}},
                        Case{{3, 3, 2, 2}}, Case{{0, 4, 1, 1}}}) {
    SetUp();
    for (int i = 1; i <= 4; ++i) world.game.state.key_state[i] = c.states[i - 1];
    draw_frame(world.game);
    for (int i = 1; i <= 4; ++i) {
      const bool icon = c.states[i - 1] > 1;
      const int slot_x = 483 + 20 * i;
      SCOPED_TRACE(testing::Message() << "set " << i << " state " << c.states[i - 1]);
      for (int r = 0; r < 10; ++r)
        for (int j = 0; j < 14; ++j) {
          const int expected = icon && kKeyIcon[r][j] == '#' ? colours[i] : 0;
          ASSERT_EQ(world.pixel(slot_x + j, 467 + r), expected) << j << "," << r;
        }
    }
  }
}

class StrengthBar : public DrawFrame {};

TEST_F(StrengthBar, WidthAndColourFollowStrength) {
  struct Case {
    float strength;
    int x1, x2, colour;
    float event;
  };
  for (const Case& c :
       {Case{123, 286, 409, 10, 0}, Case{32, 286, 318, 10, 0}, Case{31, 286, 317, 10, 0},
        Case{30, 286, 316, 12, 0}, Case{19, 286, 305, 12, 0}, Case{1, 286, 287, 12, 0},
        Case{0, 286, 286, 12, 3}, Case{-7, 279, 286, 12, 3}, Case{2.5f, 286, 288, 12, 0},
        Case{3.5f, 286, 290, 12, 0}}) {
    SetUp();
    world.game.svc.screen.fill_box(0, 0, 639, 479, 0);
    world.game.state.strength = c.strength;
    world.game.state.game_event = 0;
    draw_strength_bar(world.game);
    SCOPED_TRACE(testing::Message() << "strength " << c.strength);
    EXPECT_TRUE(world.all(c.x1, 467, c.x2, 473, c.colour));
    EXPECT_EQ(world.count(0, 0, 639, 479, c.colour), (c.x2 - c.x1 + 1) * 7);
    EXPECT_EQ(world.game.state.game_event, c.event);
  }
}

TEST_F(StrengthBar, OnlyPaintsNeverBlanks) {
  world.game.state.strength = 110;
  draw_strength_bar(world.game);
  world.game.state.strength = 97;
  draw_strength_bar(world.game);
  EXPECT_TRUE(world.all(286, 467, 396, 473, 10));
}

TEST_F(StrengthBar, KeepsAnEventAlreadyRaised) {
  world.game.state.strength = 50;
  world.game.state.game_event = 1;
  draw_strength_bar(world.game);
  EXPECT_EQ(world.game.state.game_event, 1);
}

TEST_F(StrengthBar, DebugReadout) {
  world.game.svc.screen.clear_screen();
  world.game.state.strength = 123;
  world.game.state.show_debug = 1;
  draw_strength_bar(world.game);
  EXPECT_EQ(world.text_row(1), std::string(64, ' ') + "strength: 123");
  EXPECT_EQ(world.game.svc.screen.cursor_row(), 2);
  EXPECT_EQ(world.game.svc.screen.cursor_column(), 1);

  world.game.svc.screen.clear_screen();
  world.game.state.strength = -7;
  draw_strength_bar(world.game);
  EXPECT_EQ(world.text_row(1), std::string(64, ' ') + "strength:-7");

  world.game.svc.screen.clear_screen();
  world.game.state.show_debug = 0;
  draw_strength_bar(world.game);
  EXPECT_EQ(world.text_row(1), "");
}

}  // namespace
}  // namespace qm::test
