// The cell ahead of the tank (keys, doors, the exit) and the colour probes.
#include <gtest/gtest.h>

#include "labyrinth/room_drawing.h"
#include "level_map/tile_legend.h"
#include "play/game_loop.h"
#include "play/tank.h"
#include "play/tank_pictures.h"
#include "support/case_names.h"
#include "support/world.h"

namespace qm::test {
namespace {

// The boxes of empty neighbours drawn later overlap a cell's last column and row by one
// pixel, so pictures are checked on 49 x 49 pixels.
// The tank stands in cell (2, 2); the cell east of it, (2, 3), is what it meets facing east;
// a wall in (3, 2) lies just below a tank stepped south to y 74.
std::vector<std::string> room_with(char east_of_tank, char below_tank = '#') {
  std::vector<std::string> rows(9, std::string(12, '.'));
  rows[1][2] = east_of_tank;
  rows[2][1] = below_tank;
  return rows;
}

class TankTest : public ::testing::Test {
 protected:
  void SetUp() override { w.set_up_new_game(); }

  // The tank has stepped south from (75, 70) to (75, 74) while it still faced east.
  void step_south_facing_east(const std::vector<std::string>& rows) {
    w.set_grid(rows);
    draw_room(w.game);
    s.prev_tank_x = 75;
    s.prev_tank_y = 70;
    s.tank_x = 75;
    s.tank_y = 74;
    s.tank_facing = 4;
  }

  World w{Pictures::Solid};
  GameState& s = w.game.state;
};

struct KeyCase {
  char symbol;
  int key_set;
  bool probes_after_redraw;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.symbol << " set " << c.key_set;
}

class KeyTaken : public TankTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTaken, EmptiesTheCellRedrawsWithTheIconAndOnlyKey04StillProbes) {
  const KeyCase c = GetParam();
  step_south_facing_east(room_with(c.symbol));
  ASSERT_TRUE(w.all(120, 65, 168, 113, colour::key));

  check_tank_move(w.game);

  EXPECT_EQ(w.game.grid.at(2, 3), Empty);
  for (int set = 1; set <= 4; ++set) EXPECT_EQ(s.key_state[set], set == c.key_set ? 2 : 1);
  // The redraw: the key is gone from the screen, the wall stays, and the key slot of the set
  // shows its icon in the set's colour while the others stay black.
  EXPECT_EQ(w.count(120, 65, 169, 114, colour::key), 0);
  EXPECT_TRUE(w.all(70, 115, 118, 163, colour::wall));
  const int icon_colours[] = {0, 10, 11, 13, 14};
  for (int set = 1; set <= 4; ++set) {
    const int icon_x = 507 + 20 * (set - 1);
    EXPECT_EQ(w.pixel(icon_x, 468), set == c.key_set ? icon_colours[set] : 0) << "slot " << set;
  }
  // The wall below the stepped tank touches probe 5: only Key04 lets it undo the step.
  EXPECT_EQ(s.tank_y, c.probes_after_redraw ? 70 : 74);
  EXPECT_EQ(s.tank_x, 75);
}

INSTANTIATE_TEST_SUITE_P(EachKey, KeyTaken,
                         ::testing::Values(KeyCase{'P', 3, false}, KeyCase{'G', 1, false},
                                           KeyCase{'M', 2, false}, KeyCase{'Y', 4, true}));

TEST_F(TankTest, AKeyWhoseDoorIsOpenIsTakenAgain) {
  s.key_state[3] = 3;
  step_south_facing_east(room_with('P', '.'));
  check_tank_move(w.game);
  EXPECT_EQ(s.key_state[3], 2);
  EXPECT_EQ(w.game.grid.at(2, 3), Empty);
}

struct DoorCase {
  char symbol;
  int key_set;
};

void PrintTo(const DoorCase& c, std::ostream* os) {
  *os << c.symbol << " set " << c.key_set;
}

class Door : public TankTest, public ::testing::WithParamInterface<DoorCase> {};

TEST_P(Door, OpensWithItsKeyCarriedAndTheStepStands) {
  const DoorCase c = GetParam();
  s.key_state[c.key_set] = 2;
  step_south_facing_east(room_with(c.symbol));

  check_tank_move(w.game);

  EXPECT_EQ(s.key_state[c.key_set], 3);
  EXPECT_EQ(w.game.grid.at(2, 3), Empty);
  EXPECT_EQ(w.count(120, 65, 169, 114, colour::door), 0);
  EXPECT_EQ(s.tank_y, 74) << "no probes after a door opens";
}

TEST_P(Door, StaysShutWithoutItsKeyAndTheProbesRun) {
  const DoorCase c = GetParam();
  // Every other set's key is carried: only the door's own set opens it.
  for (int set = 1; set <= 4; ++set) s.key_state[set] = set == c.key_set ? 1 : 2;
  step_south_facing_east(room_with(c.symbol));

  check_tank_move(w.game);

  EXPECT_EQ(s.key_state[c.key_set], 1);
  EXPECT_EQ(w.game.grid.at(2, 3), tile_code(c.symbol).value());
  EXPECT_TRUE(w.all(120, 65, 168, 113, colour::door));
  EXPECT_EQ(s.tank_y, 70) << "the wall below undoes the step";
}

INSTANTIATE_TEST_SUITE_P(EachDoor, Door,
                         ::testing::Values(DoorCase{'g', 1}, DoorCase{'m', 2}, DoorCase{'p', 3},
                                           DoorCase{'y', 4}));

TEST_F(TankTest, TheExitEmptiesItsCellAndShowsTheWinScreen) {
  step_south_facing_east(room_with('E', '.'));
  w.platform.set_keys({"x"});
  try {
    check_tank_move(w.game);
    FAIL() << "the exit must end the program";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.why, Ending::Win);
    EXPECT_EQ(ended.status, 0);
  }
  EXPECT_EQ(w.game.grid.at(2, 3), Empty);
  EXPECT_EQ(w.platform.waits, 1) << "the win screen waits for one key";
}

TEST_F(TankTest, FacingNineChecksTheTanksOwnCell) {
  std::vector<std::string> rows(9, std::string(12, '.'));
  rows[1][1] = 'G';  // Key02 under the tank
  w.set_grid(rows);
  s.tank_facing = 9;
  s.prev_tank_x = 75;
  s.prev_tank_y = 70;
  s.tank_y = 74;
  check_tank_move(w.game);
  EXPECT_EQ(s.key_state[1], 2);
  EXPECT_EQ(w.game.grid.at(2, 2), Empty);
}

TEST_F(TankTest, TheCellAheadIsClampedAtTheGridEdges) {
  // Row 1 facing north and column 12 facing east look at their own row and column.
  std::vector<std::string> rows(9, std::string(12, '.'));
  rows[0][0] = 'G';
  rows[8][11] = 'M';
  w.set_grid(rows);
  w.game.svc.screen.clear_screen();
  s.tank_x = 20;  // column round(40 / 50) = 1
  s.tank_y = 15;  // row round(30 / 50) = 1
  s.prev_tank_x = 20;
  s.prev_tank_y = 15;
  s.tank_facing = 1;
  check_tank_move(w.game);
  EXPECT_EQ(s.key_state[1], 2);

  w.game.svc.screen.clear_screen();
  s.tank_x = 575;  // column round(595 / 50) = 12
  s.tank_y = 415;  // row round(430 / 50) = 9
  s.tank_facing = 4;
  check_tank_move(w.game);
  EXPECT_EQ(s.key_state[2], 2);
}

TEST_F(TankTest, TheCellIsStoredBeforeThePushBackWithTiesToEven) {
  w.game.svc.screen.clear_screen();
  s.prev_tank_x = 151;
  s.prev_tank_y = 110;
  s.tank_x = 155;  // (155 + 20) / 50 = 3.5: column 4
  s.tank_y = 110;  // (110 + 15) / 50 = 2.5: row 2
  s.tank_facing = 4;
  w.game.svc.screen.plot_point(155 + 41, 110 + 20, 7);
  check_tank_move(w.game);
  EXPECT_EQ(s.tank_col, 4);
  EXPECT_EQ(s.tank_row, 2);
  EXPECT_EQ(s.tank_x, 151) << "pushed back, the stored cell kept";
}

struct Probe {
  int dx;
  int dy;
};

void PrintTo(const Probe& c, std::ostream* os) {
  *os << "dx_" + std::to_string(c.dx) + "_dy_" + std::to_string(c.dy);
}

class ProbePoints : public TankTest, public ::testing::WithParamInterface<Probe> {};

TEST_P(ProbePoints, OneNonBlackPixelAtAnyProbeUndoesTheStep) {
  const Probe p = GetParam();
  w.game.svc.screen.clear_screen();
  s.prev_tank_x = 296;
  s.prev_tank_y = 196;
  s.tank_x = 300;
  s.tank_y = 200;
  s.tank_facing = 4;
  w.game.svc.screen.plot_point(300 + p.dx, 200 + p.dy, 1);
  check_tank_move(w.game);
  EXPECT_EQ(s.tank_x, 296);
  EXPECT_EQ(s.tank_y, 196);
}

INSTANTIATE_TEST_SUITE_P(EachOfTheEight, ProbePoints,
                         ::testing::Values(Probe{-1, -1}, Probe{-1, 20}, Probe{-1, 41},
                                           Probe{20, -1}, Probe{20, 41}, Probe{41, -1},
                                           Probe{41, 20}, Probe{41, 41}));

TEST_F(TankTest, PixelsBetweenTheProbesAndInsideTheSquareDoNotStopTheTank) {
  w.game.svc.screen.clear_screen();
  s.prev_tank_x = 296;
  s.prev_tank_y = 200;
  s.tank_x = 300;
  s.tank_y = 200;
  s.tank_facing = 4;
  for (auto [dx, dy] : {std::pair{-1, 10},
                        {10, -1},
                        {41, 30},
                        {30, 41},
                        {-2, -1},
                        {42, 41},
                        {0, 0},
                        {40, 40},
                        {20, 20}})
    w.game.svc.screen.plot_point(300 + dx, 200 + dy, 15);
  check_tank_move(w.game);
  EXPECT_EQ(s.tank_x, 300);
}

TEST_F(TankTest, AStepIntoAWallIsUndoneAndTheTankDrawnWhereItStood) {
  std::vector<std::string> rows(9, std::string(12, '.'));
  rows[1][3] = '#';  // cell (2, 4) from x 170
  w.set_grid(rows);
  draw_room(w.game);
  s.tank_x = 125;  // probes at x 166: black
  s.tank_y = 70;
  s.tank_facing = 4;
  erase_tank(w.game);  // draws it
  s.prev_tank_x = s.tank_x;
  s.prev_tank_y = s.tank_y;

  step_tank(w.game, Direction::East);  // to 129: probes at 170 see the wall

  EXPECT_EQ(s.tank_x, 125);
  EXPECT_EQ(s.tank_facing, 4);
  EXPECT_TRUE(w.all(125, 70, 165, 110, colour::tanke));
  EXPECT_TRUE(w.all(170, 65, 218, 113, colour::wall));
}

TEST_F(TankTest, EraseTankPutsThePictureOfTheFacingWithXorAndNothingForNine) {
  const std::pair<float, int> facings[] = {
      {1, colour::tankn}, {2, colour::tanks}, {3, colour::tankw}, {4, colour::tanke}};
  w.game.svc.screen.clear_screen();
  s.tank_x = 300;
  s.tank_y = 200;
  for (auto [facing, picture_colour] : facings) {
    s.tank_facing = facing;
    erase_tank(w.game);
    EXPECT_TRUE(w.all(300, 200, 340, 240, picture_colour)) << "facing " << facing;
    erase_tank(w.game);
    EXPECT_TRUE(w.all(300, 200, 340, 240, 0)) << "facing " << facing;
  }
  s.tank_facing = 9;
  erase_tank(w.game);
  EXPECT_TRUE(w.all(300, 200, 340, 240, 0));
}

TEST_F(TankTest, ARestoredPositionFarOffTheGridReadsNoCellAndIsHeldByTheProbes) {
  w.set_grid(std::vector<std::string>(9, std::string(12, '.')));
  s.prev_tank_x = 75;
  s.prev_tank_y = 70;
  s.tank_x = -4000;
  s.tank_y = 9000;
  s.tank_facing = 9;
  check_tank_move(w.game);  // off the screen every probe reads -1
  EXPECT_EQ(s.tank_x, 75);
  EXPECT_EQ(s.tank_y, 70);
}

}  // namespace
}  // namespace qm::test
