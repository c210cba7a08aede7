// The orb's step: the first step west, the chase, the bounds, the turn back and the hit.
#include <gtest/gtest.h>

#include "labyrinth/room_drawing.h"
#include "play/orb.h"
#include "support/case_names.h"
#include "support/world.h"

namespace qm::test {
namespace {

// Nine rows of twelve '.' cells. The vector counts from 0 while grid cells count from 1, so
// rows[4][5] is cell (5, 6).
std::vector<std::string> empty_room() {
  return std::vector<std::string>(9, std::string(12, '.'));
}

class OrbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.set_up_new_game();
    w.set_grid(empty_room());
    w.game.svc.screen.clear_screen();
  }

  // An orb on the screen at (x, y) going heading; the tank where the orb will be after its
  // move, so the chase turns nowhere, and in no cell, so nothing is hit.
  void place_orb(float x, float y, float heading) {
    s.orb_x = x;
    s.orb_y = y;
    s.orb_heading = heading;
    s.orb_state = 11;
    w.game.svc.screen.put_sprite(x, y, w.game.sprite(SpriteId::Tbot02), SpriteAction::Or);
    // A heading of 5 or more is taken as west (3), the way a fresh orb sets off. The tank is then
    // shifted by one step of 4 pixels: heading 4 from x 270 puts it at 274, level with the moved
    // orb. With no difference in x or y, neither a low nor a high draw turns the orb, so most
    // tests need not choose the time.
    const float h = heading >= 5 ? 3 : heading;
    s.tank_x = x + (h == 3 ? -4 : h == 4 ? 4 : 0);
    s.tank_y = y + (h == 1 ? -4 : h == 2 ? 4 : 0);
    s.tank_row = 0;
    s.tank_col = 0;
  }

  World w{Pictures::Solid};
  GameState& s = w.game.state;
};

TEST_F(OrbTest, AFreshOrbSetsOffWestFromTheCellWhereTheRoomPlacedIt) {
  std::vector<std::string> rows = empty_room();
  rows[4][5] = 'o';  // cell (5, 6) at (270, 215)
  w.set_grid(rows);
  s.orb_heading = 5;
  draw_room(w.game);
  ASSERT_EQ(s.orb_x, 270);
  ASSERT_EQ(s.orb_y, 215);
  s.tank_x = 266;  // level with the orb after its step: no turn
  s.tank_y = 215;

  move_orb(w.game);

  EXPECT_EQ(s.orb_heading, 3);
  EXPECT_EQ(s.orb_state, 11);
  EXPECT_EQ(s.orb_x, 266);
  EXPECT_EQ(s.orb_y, 215);
  EXPECT_TRUE(w.all(266, 215, 306, 255, colour::orb));
  // Pictures are 41 pixels wide: the old one covered x 270 to 310 and the new one covers 266 to
  // 306, so 307 to 310 is the strip that only an erase can blacken.
  EXPECT_TRUE(w.all(307, 215, 310, 255, 0)) << "the copy put by the room drawing is erased";
  // The cell comes from the position by rounding: row round((215 + 15) / 50) = 5 and column
  // round((266 + 20) / 50) = 6.
  EXPECT_EQ(s.orb_row, 5);
  EXPECT_EQ(s.orb_col, 6);
}

// The draw runs from 0 to 8 and falls into three ranges: 0 to 3 may turn the orb north or west, 4
// to 6 keeps the heading, 7 to 8 may turn it south or east. Where both turns of a range apply, the
// vertical one wins.
struct ChaseCase {
  const char* name;
  int low, high;           // the draw d
  float tank_dx, tank_dy;  // the tank relative to the orb after its step
  float heading;
};

void PrintTo(const ChaseCase& c, std::ostream* os) {
  *os << c.name;
}

class Chase : public OrbTest, public ::testing::WithParamInterface<ChaseCase> {};

TEST_P(Chase, TurnsTowardsTheTankByTheDraw) {
  const ChaseCase c = GetParam();
  place_orb(270, 215, 4);  // east, to 274
  // Replaces the tank position that place_orb set. The offset counts from x 274, where the orb
  // stands after its step, because the chase compares positions after the move.
  s.tank_x = 274 + c.tank_dx;
  s.tank_y = 215 + c.tank_dy;
  w.choose_time_for_draw(c.low, c.high);
  move_orb(w.game);
  EXPECT_EQ(s.orb_heading, c.heading);
}

INSTANTIATE_TEST_SUITE_P(
    ByDraw, Chase,
    ::testing::Values(ChaseCase{"low_west", 0, 3, -100, 0, 3},
                      ChaseCase{"low_north_wins_over_west", 0, 3, -100, -100, 1},
                      ChaseCase{"low_ignores_east_and_south", 0, 3, 100, 100, 4},
                      ChaseCase{"middle_keeps_heading", 4, 6, -100, -100, 4},
                      ChaseCase{"high_south_wins_over_east", 7, 8, 100, 100, 2},
                      ChaseCase{"high_east_from_west", 7, 8, 100, 0, 4},
                      ChaseCase{"high_ignores_west_and_north", 7, 8, -100, -100, 4},
                      ChaseCase{"equal_corners_no_turn_low", 0, 3, 0, 0, 4},
                      ChaseCase{"equal_corners_no_turn_high", 7, 8, 0, 0, 4},
                      // The draws at the edges of the three ranges, each placed so that the
                      // range beside it would turn the orb.
                      ChaseCase{"draw_3_turns_north", 3, 3, -100, -100, 1},
                      ChaseCase{"draw_4_keeps_heading", 4, 4, -100, -100, 4},
                      ChaseCase{"draw_6_keeps_heading", 6, 6, 100, 100, 4},
                      ChaseCase{"draw_7_turns_south", 7, 7, 100, 100, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrbTest, EachStepReseedsFromTheClockAndDrawsOnce) {
  for (std::int64_t time : {0, 4321099, 8639999}) {
    place_orb(270, 215, 4);
    w.platform.hundredths = time;
    // The expected seed comes from a copy, reseeded from the clock and advanced by one draw; a
    // second draw in move_orb, or none, would show as a different seed.
    RandomGenerator expected = w.game.svc.random;
    expected.seed_random(static_cast<double>(w.game.svc.clock.seconds_since_midnight()));
    expected.random_unit();
    move_orb(w.game);
    EXPECT_EQ(w.game.svc.random.seed(), expected.seed()) << time;
    w.game.svc.screen.clear_screen();
  }
}

// The limits are 40 and 580 for x, 35 and 405 for y, and a position on a limit is allowed. A step
// beyond one is answered by a single move of 4 back, not by a jump to the limit: from y 415 the
// orb goes to 411, still outside. From (20, 15) the x bound turns the orb east, but the y bound
// has the last word and leaves heading 2.
struct BoundCase {
  const char* name;
  float x, y, heading;
  float new_x, new_y, new_heading;
};

void PrintTo(const BoundCase& c, std::ostream* os) {
  *os << c.name;
}

class Bounds : public OrbTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(Bounds, CorrectOnceAndSetTheHeadingAway) {
  const BoundCase c = GetParam();
  place_orb(c.x, c.y, c.heading);
  move_orb(w.game);
  EXPECT_EQ(s.orb_x, c.new_x);
  EXPECT_EQ(s.orb_y, c.new_y);
  EXPECT_EQ(s.orb_heading, c.new_heading);
  EXPECT_TRUE(w.all(static_cast<int>(c.new_x), static_cast<int>(c.new_y),
                    static_cast<int>(c.new_x) + 40, static_cast<int>(c.new_y) + 40, colour::orb));
}

INSTANTIATE_TEST_SUITE_P(AtEachBound, Bounds,
                         ::testing::Values(BoundCase{"east", 580, 215, 4, 580, 215, 3},
                                           BoundCase{"inside_east", 576, 215, 4, 580, 215, 4},
                                           BoundCase{"west_start_column", 20, 215, 5, 20, 215, 4},
                                           BoundCase{"west", 40, 215, 3, 40, 215, 4},
                                           BoundCase{"at_west", 44, 215, 3, 40, 215, 3},
                                           BoundCase{"north_start_row", 270, 15, 3, 266, 19, 2},
                                           BoundCase{"south_start_row", 270, 415, 3, 266, 411, 1},
                                           BoundCase{"south", 270, 405, 2, 270, 405, 1},
                                           BoundCase{"at_south", 270, 401, 2, 270, 405, 2},
                                           BoundCase{"north", 270, 35, 1, 270, 35, 2},
                                           BoundCase{"at_north", 270, 39, 1, 270, 35, 1},
                                           BoundCase{"corner_y_bound_decides", 20, 15, 5, 20, 19,
                                                     2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TurnCase {
  float heading;
  int row, column;  // the cell ahead of the orb's cell after its step
  float turned;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << "heading_" + number_text(c.heading);
}

class TurnBack : public OrbTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnBack, BeforeANonEmptyCellAhead) {
  const TurnCase c = GetParam();
  w.game.grid.at(c.row, c.column) = SqWall01;
  place_orb(270, 215, c.heading);  // cell (5, 6) before and after the step
  move_orb(w.game);
  EXPECT_EQ(s.orb_heading, c.turned);
  EXPECT_EQ(s.orb_state, 11);
}

// Headings 1 to 4 put the wall at (4, 5), (6, 5), (4, 5) and (4, 7), which touch cell (5, 6) only
// at a corner and must have no effect.
TEST_P(TurnBack, NotForACellBesideItsPath) {
  const TurnCase c = GetParam();
  // The cell diagonally beyond the one ahead lies beside the path.
  const int row = c.row == 5 ? 4 : c.row, column = c.column == 6 ? 5 : c.column;
  w.game.grid.at(row, column) = SqWall01;
  place_orb(270, 215, c.heading);
  move_orb(w.game);
  EXPECT_EQ(s.orb_heading, c.heading);
}

// Each case pairs a heading with the neighbour of cell (5, 6) on that side and with the opposite
// heading: 1 and 2 swap, as do 3 and 4.
INSTANTIATE_TEST_SUITE_P(EachHeading, TurnBack,
                         ::testing::Values(TurnCase{1, 4, 6, 2}, TurnCase{2, 6, 6, 1},
                                           TurnCase{3, 5, 5, 4}, TurnCase{4, 5, 7, 3}));

// The cell west of the orb takes raw codes, a negative one and the largest 16-bit value among
// them, so the turn depends on the cell being non-empty and not on a known tile.
class TurnBackCode : public OrbTest, public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(TurnBackCode, AnyCodeButEmptyTurnsIt) {
  const std::int16_t code = GetParam();
  w.game.grid.at(5, 5) = code;
  place_orb(270, 215, 3);
  move_orb(w.game);
  EXPECT_EQ(s.orb_heading, code == Empty ? 3 : 4) << "code " << code;
}

INSTANTIATE_TEST_SUITE_P(Codes, TurnBackCode,
                         ::testing::Values<std::int16_t>(0, 1, 2, 6, 9, 10, 17, 18, 19, -1, 32767));

TEST_F(OrbTest, ItTurnsBackBeforeItsOwnStartCell) {
  std::vector<std::string> rows = empty_room();
  rows[4][5] = 'o';  // (5, 6); the orb one cell east of it, going west
  w.set_grid(rows);
  place_orb(324, 215, 3);  // to 320: cell round(340 / 50) = 7, ahead column 6
  move_orb(w.game);
  EXPECT_EQ(s.orb_heading, 4);
}

TEST_F(OrbTest, InTheTopRowTheCellAheadNorthIsItsOwnCell) {
  // From y 39 north to 35: row round(50 / 50) = 1, column 6; row 0 ahead becomes row 1.
  place_orb(270, 39, 1);
  move_orb(w.game);
  EXPECT_EQ(s.orb_heading, 1);

  // The orb's own cell now holds a wall. The bound is not what turns the orb here, as y 35 is
  // still allowed.
  w.game.grid.at(1, 6) = SqWall01;
  w.game.svc.screen.clear_screen();
  place_orb(270, 39, 1);
  move_orb(w.game);
  EXPECT_EQ(s.orb_heading, 2);
}

TEST_F(OrbTest, AHitBlacksOutTheSquareTakesThirteenAndDestroysTheOrbForGood) {
  s.room = 37;
  s.strength = 123;
  place_orb(262, 215, 4);  // to (266, 215), cell (5, 6)
  s.tank_row = 5;
  s.tank_col = 6;
  s.tank_x = 230;
  s.tank_facing = 3;
  w.game.svc.screen.put_sprite(230, 215, w.game.sprite(SpriteId::Tankw), SpriteAction::Or);
  w.game.svc.screen.plot_point(266, 256, 9);           // just below the square
  w.game.svc.screen.plot_point(307, 230, 9);           // just right of it
  w.game.svc.screen.fill_box(286, 467, 409, 473, 10);  // a long strength bar

  move_orb(w.game);

  EXPECT_EQ(s.strength, 110);
  EXPECT_EQ(s.orb_y, 0);
  EXPECT_EQ(s.orb_state, 99);
  EXPECT_EQ(s.orb_heading, 6);
  for (int room = 1; room <= kRobostatEntries; ++room)
    EXPECT_EQ(w.game.robostat.at(room), room == 37 ? 9 : 0) << room;
  EXPECT_TRUE(w.all(266, 215, 306, 255, 0)) << "41 x 41 black over the orb and the tank";
  // The tank covers x 230 to 270. The check stops at 261 because from x 262 on the orb's first
  // picture and the tank's were combined by Or.
  EXPECT_TRUE(w.all(230, 215, 261, 255, colour::tankw)) << "the tank outside it stays";
  EXPECT_EQ(w.pixel(266, 256), 9);
  EXPECT_EQ(w.pixel(307, 230), 9);
  // The picture is 200 x 17 from (220, 463), so finding it in one colour throughout shows that the
  // bar of colour 10 was painted over and not just shortened.
  EXPECT_TRUE(w.all(220, 463, 419, 479, colour::status)) << "the status picture, bar gone";
}

TEST_F(OrbTest, NoHitInAnotherCellNorBeforeTheTanksFirstStep) {
  place_orb(270, 215, 3);
  // place_orb left the tank at the very position the orb moves to, yet there is no hit: the cells
  // decide, and column 7 is not the orb's column 6.
  s.tank_row = 5;
  s.tank_col = 7;
  move_orb(w.game);
  EXPECT_EQ(s.orb_state, 11);
  place_orb(20, 15, 3);  // cell (1, 1); the tank's cell is still 0, 0
  s.tank_row = 0;
  s.tank_col = 0;
  move_orb(w.game);
  EXPECT_EQ(s.orb_state, 11);
  EXPECT_EQ(s.strength, 123);
}

TEST_F(OrbTest, EraseOrbTakesThePictureOffOnlyWhileActive) {
  for (float state : {0.0f, 99.0f}) {
    place_orb(270, 215, 3);
    s.orb_state = state;
    erase_orb(w.game);
    EXPECT_TRUE(w.all(270, 215, 310, 255, colour::orb)) << state;
    w.game.svc.screen.clear_screen();
  }
  place_orb(270, 215, 3);
  erase_orb(w.game);
  EXPECT_TRUE(w.all(270, 215, 310, 255, 0));
}

TEST_F(OrbTest, TheDebugReadoutPrintsTheDrawAndPlotsADotOnTheOrb) {
  s.show_debug = 1;
  place_orb(270, 215, 3);
  // A draw of 5 lies in the range that keeps the heading. The dot sits at the orb's position plus
  // (20, 15), the same offset that the cell rounding uses.
  w.choose_time_for_draw(5, 5);
  move_orb(w.game);
  EXPECT_EQ(w.game.svc.screen.text_rows().at(0).substr(9, 3), " 5 ");
  EXPECT_EQ(w.pixel(266 + 20, 215 + 15), 10);
}

}  // namespace
}  // namespace qm::test
