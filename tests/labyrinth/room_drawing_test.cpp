#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "labyrinth/room_drawing.h"
#include "labyrinth/room_grid.h"
#include "support/case_names.h"
#include "support/world.h"

namespace qm::test {
namespace {

constexpr int kBackdrop = 9;           // what the screen shows where nothing is drawn
constexpr std::int16_t kNothing = 99;  // a code that draws nothing

// Columns count from 1 and are 50 pixels apart: column 1 starts at x 20, column 12 at x 570.
int cell_x(int column) {
  return 20 + 50 * (column - 1);
}
// Rows count from 1 too: row 1 starts at y 15, row 9 at y 415, so the last cell ends at y 464.
int cell_y(int row) {
  return 15 + 50 * (row - 1);
}

class DrawRoom : public testing::Test {
 protected:
  // Tests that loop over cases call this again to get a fresh screen, grid and key set. It does
  // not touch robostat or the orb position, so a case that depends on those has to write them
  // itself.
  void SetUp() override {
    world.platform.end_as_script();
    world.fill_slots(Pictures::Fixture);
    world.game.svc.screen.set_screen_mode(12);
    world.game.svc.screen.fill_box(0, 0, 639, 479, kBackdrop);
    GameState& s = world.game.state;
    s.room = 55;
    s.orb_heading = 5;
    // In state 1 both keys and doors are drawn and neither is taken out of the grid, so tests that
    // are not about keys see plain pictures.
    for (int i = 1; i <= 4; ++i) s.key_state[i] = 1;
    fill_grid(kNothing);
  }

  void fill_grid(std::int16_t code) {
    for (int row = 1; row <= kGridRows; ++row)
      for (int column = 1; column <= kGridColumns; ++column) world.game.grid.at(row, column) = code;
  }

  bool cell_shows(int row, int column, SpriteId id) const {
    // One pixel in from each side: black boxes of empty neighbours reach one pixel over.
    return world.shows(cell_x(column), cell_y(row), fixture_picture(id), 1);
  }
  // Compares the full 50 x 50 pixels with no margin, so it holds just for cells without an Empty
  // neighbour, whose black box would reach one pixel in.
  bool cell_untouched(int row, int column) const {
    return world.all(cell_x(column), cell_y(row), cell_x(column) + 49, cell_y(row) + 49, kBackdrop);
  }
  bool cell_black(int row, int column) const {
    return world.all(cell_x(column), cell_y(row), cell_x(column) + 49, cell_y(row) + 49, 0);
  }

  World world;
};

TEST_F(DrawRoom, EveryCodeGetsItsPicture) {
  struct Case {
    std::int16_t code;
    std::optional<SpriteId> picture;  // nullopt: nothing put
  };
  // The last four codes stand for no picture and include both ends of the 16-bit range, so a
  // lookup that used a code as an index without checking it would show up here.
  const std::vector<Case> cases = {
      {Empty, std::nullopt},
      {SqWall01, SpriteId::Sqwall01},
      {DoorG, SpriteId::DoorG},
      {DoorM, SpriteId::DoorM},
      {DoorP, SpriteId::DoorP},
      {DoorY, SpriteId::DoorY},
      {Key01, SpriteId::Key01},
      {Key02, SpriteId::Key02},
      {Key03, SpriteId::Key03},
      {Key04, SpriteId::Key04},
      {OrbStart, SpriteId::Tbot02},
      {SqWall02, SpriteId::Sqwall02},
      {SqWall03, SpriteId::Sqwall03},
      {SqWall04, SpriteId::Sqwall04},
      {HWall01, SpriteId::Hwall01},
      {VWall01, SpriteId::Vwall01},
      {HWall02, SpriteId::Hwall02},
      {VWall02, SpriteId::Vwall02},
      {Exit, SpriteId::Exit01},
      {-1, std::nullopt},
      {19, std::nullopt},
      {32767, std::nullopt},
      {-32768, std::nullopt},
  };
  // Every other cell of the odd rows, so that the pictures do not touch.
  auto place = [](std::size_t i) { return std::pair{1 + 2 * int(i / 6), 1 + 2 * int(i % 6)}; };
  // Six codes go on a row: index 7 lands in cell (3, 3) and the last one, 22, in cell (7, 9),
  // which keeps all of them inside the 9 x 12 grid.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [row, column] = place(i);
    world.game.grid.at(row, column) = cases[i].code;
  }

  draw_room(world.game);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [row, column] = place(i);
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << row << "," << column);
    if (c.code == Empty) {
      EXPECT_TRUE(
          world.all(cell_x(column) - 1, cell_y(row) - 1, cell_x(column) + 50, cell_y(row) + 50, 0));
    } else if (c.code == OrbStart) {
      // The picture is compared whole here, edge pixels included, while cell_shows leaves out a
      // rim of one pixel.
      EXPECT_TRUE(world.shows(cell_x(column), cell_y(row), fixture_picture(SpriteId::Tbot02)));
    } else if (c.picture) {
      EXPECT_TRUE(cell_shows(row, column, *c.picture));
    } else {
      EXPECT_TRUE(cell_untouched(row, column));
    }
    EXPECT_EQ(world.game.grid.at(row, column), c.code) << "state 1 empties nothing";
  }
  EXPECT_TRUE(cell_untouched(2, 4));  // a kNothing cell
}

TEST_F(DrawRoom, PutsTheStatusPictureBeforeTheCells) {
  fill_grid(Empty);
  draw_room(world.game);

  // The bottom row's black boxes reach down to y 465 over the top of the status picture.
  const Picture status = fixture_picture(SpriteId::Energy01);
  // The boxes of row 9 end at y 465 and the picture starts at y 463, so its rows 0 to 2 must be
  // black. If the picture were put after the cells, those three rows would show it instead.
  for (int r = 0; r < status.height; ++r)
    for (int j = 0; j < status.width; ++j)
      ASSERT_EQ(world.pixel(220 + j, 463 + r), r < 3 ? 0 : status.at(j, r)) << j << "," << r;
}

TEST_F(DrawRoom, EmptyRoomIsBlackAndHasNoOrb) {
  // The orb position starts at that of cell (2, 3), so the zeros found afterwards must have been
  // written by the drawing.
  fill_grid(Empty);
  world.game.state.orb_x = 120;
  world.game.state.orb_y = 65;
  draw_room(world.game);
  // The check stops at y 462 because the status picture begins on the next line.
  EXPECT_TRUE(world.all(19, 14, 620, 462, 0));
  EXPECT_EQ(world.game.state.orb_x, 0);
  EXPECT_EQ(world.game.state.orb_y, 0);
}

TEST_F(DrawRoom, EmptyCellBoxIsOnePixelLargerThanTheCell) {
  struct Case {
    int row, column, x1, y1, x2, y2;
  };
  // The corners follow from the cell's own: cell (5, 7) starts at (320, 215), so its box runs from
  // (319, 214) to (370, 265), which is 52 pixels each way.
  for (const Case& c : {Case{1, 1, 19, 14, 70, 65}, Case{9, 12, 569, 414, 620, 465},
                        Case{5, 7, 319, 214, 370, 265}}) {
    SetUp();
    world.game.grid.at(c.row, c.column) = Empty;
    draw_room(world.game);
    SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.column);
    EXPECT_TRUE(world.all(c.x1, c.y1, c.x2, c.y2, 0));
    // The count covers the whole screen, so it relies on the backdrop being repainted for each
    // case and on a status picture without black pixels.
    EXPECT_EQ(world.count(0, 0, 639, 479, 0), 52 * 52) << "black only inside the box";
  }
}

// Key set of every key and door code, and whether it is a door.
struct KeyDoorCase {
  std::int16_t code;
  // Index into key_state, from 1 to 4.
  int key_set;
  bool door;
  SpriteId picture;
  float state;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyDoorCase.
void PrintTo(const KeyDoorCase& c, std::ostream* os) {
  *os << "code" + std::to_string(c.code) + "_state" + number_text(c.state);
}

std::vector<KeyDoorCase> key_door_cases() {
  // Key numbers do not follow set numbers: Key01 belongs to set 3, together with DoorP. The state
  // 0 in each row is a filler that the loop below replaces.
  const KeyDoorCase codes[] = {
      {DoorG, 1, true, SpriteId::DoorG, 0},  {DoorM, 2, true, SpriteId::DoorM, 0},
      {DoorP, 3, true, SpriteId::DoorP, 0},  {DoorY, 4, true, SpriteId::DoorY, 0},
      {Key01, 3, false, SpriteId::Key01, 0}, {Key02, 1, false, SpriteId::Key02, 0},
      {Key03, 2, false, SpriteId::Key03, 0}, {Key04, 4, false, SpriteId::Key04, 0},
  };
  std::vector<KeyDoorCase> cases;
  // The loop variable is a copy, so its state can be changed while the table stays const. Eight
  // codes with five states each give 40 cases.
  for (KeyDoorCase c : codes) {
    for (float state : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
      c.state = state;
      cases.push_back(c);
    }
  }
  return cases;
}

class KeyAndDoorRules : public DrawRoom, public testing::WithParamInterface<KeyDoorCase> {};

TEST_P(KeyAndDoorRules, DrawOrTakeOutOfTheGrid) {
  const KeyDoorCase& c = GetParam();
  // Doors show below 3 and leave the grid at 3; keys show at 1 and leave the grid at 2.
  const bool drawn = c.door ? c.state < 3 : c.state == 1;
  const bool emptied = c.door ? c.state == 3 : c.state == 2;
  // The other sets stay at 2, where doors show and keys would leave the grid: a wrong
  // pairing of codes with sets shows up.
  for (int i = 1; i <= 4; ++i) world.game.state.key_state[i] = 2;
  world.game.state.key_state[c.key_set] = c.state;
  world.game.grid.at(5, 6) = c.code;

  draw_room(world.game);

  if (drawn) {
    EXPECT_TRUE(cell_shows(5, 6, c.picture));
  } else {
    EXPECT_TRUE(cell_untouched(5, 6)) << "a cell emptied on the way is not blacked out";
  }
  EXPECT_EQ(world.game.grid.at(5, 6), emptied ? std::int16_t{Empty} : c.code);

  // The next drawing sees the cell as the grid holds it.
  world.game.svc.screen.fill_box(0, 0, 639, 479, kBackdrop);
  draw_room(world.game);
  // The cell turned Empty during the first drawing, and it is the second that paints its black
  // box.
  if (emptied) {
    EXPECT_TRUE(cell_black(5, 6));
  } else if (drawn) {
    EXPECT_TRUE(cell_shows(5, 6, c.picture));
  } else {
    EXPECT_TRUE(cell_untouched(5, 6));
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, KeyAndDoorRules, testing::ValuesIn(key_door_cases()),
                         [](const testing::TestParamInfo<KeyDoorCase>& info) {
                           // Test names may hold just letters, digits and underscores, so the
                           // state is cast to int: a float would print as 2.000000.
                           return "code" + std::to_string(info.param.code) + "_state" +
                                  std::to_string(static_cast<int>(info.param.state));
                         });

// Both cells show the orb, but the position kept is that of the later one in row order: cell (7,
// 10) is at x 20 + 450 = 470 and y 15 + 300 = 315.
TEST_F(DrawRoom, OrbIsPlacedAtTheLastOrbStart) {
  world.game.grid.at(2, 3) = OrbStart;
  world.game.grid.at(7, 10) = OrbStart;
  world.game.robostat.at(54) = 9;  // another room's orb is gone; not this one's

  draw_room(world.game);

  EXPECT_TRUE(world.shows(cell_x(3), cell_y(2), fixture_picture(SpriteId::Tbot02)));
  EXPECT_TRUE(world.shows(cell_x(10), cell_y(7), fixture_picture(SpriteId::Tbot02)));
  EXPECT_EQ(world.game.state.orb_x, 470);
  EXPECT_EQ(world.game.state.orb_y, 315);
  EXPECT_EQ(world.game.grid.at(2, 3), OrbStart);
  EXPECT_EQ(world.game.grid.at(7, 10), OrbStart);
}

TEST_F(DrawRoom, NoOrbOnceDestroyedOrWhileStriking) {
  struct Case {
    float room;
    int robostat_index;
    std::int16_t entry;
    float heading;
  };
  // An entry other than 0, or a heading of 6 or 7, keeps the orb away. Room 55.5 is a tie that
  // rounds to the even 56, so it is entry 56 that counts.
  for (const Case& c : {Case{55, 55, 9, 5}, Case{55, 55, 1, 5}, Case{55, 55, 0, 6},
                        Case{55, 55, 0, 7}, Case{55.5f, 56, 9, 5}}) {
    SetUp();
    SCOPED_TRACE(testing::Message()
                 << "room " << c.room << " entry " << c.entry << " heading " << c.heading);
    world.game.state.room = c.room;
    world.game.state.orb_heading = c.heading;
    // Written for each case, zeros included, because SetUp leaves the entry of the case before in
    // place.
    world.game.robostat.at(c.robostat_index) = c.entry;
    world.game.grid.at(4, 4) = OrbStart;
    // This is the position of cell (4, 4), as if the orb had been placed there, so a drawing that
    // merely skipped the orb would leave it behind.
    world.game.state.orb_x = 170;
    world.game.state.orb_y = 165;

    draw_room(world.game);

    EXPECT_TRUE(cell_untouched(4, 4));
    EXPECT_EQ(world.game.state.orb_y, 0);
    EXPECT_EQ(world.game.state.orb_x, 0);
    EXPECT_EQ(world.game.grid.at(4, 4), OrbStart);
  }
}

TEST_F(DrawRoom, OrbTableIsNeverReadOutsideItsBounds) {
  world.game.grid.at(1, 1) = OrbStart;
  // 0.5 rounds to 0, ties to even.
  for (float room : {0.0f, 0.5f, 108.51f, 109.0f, -3.0f, 1e9f, 1e20f, -1e20f}) {
    world.game.svc.screen.set_screen_mode(12);
    world.platform.set_keys({"x"});  // for the report's final wait
    world.game.state.room = room;
    const ProgramEnded ended = world.run([&] { draw_room(world.game); });
    SCOPED_TRACE(testing::Message() << "room " << room);
    EXPECT_EQ(ended.why, Ending::Fatal);
    ASSERT_NE(world.game.svc.shown_error(), nullptr);
    EXPECT_EQ(world.game.svc.shown_error()->number, err::illegal_function_call);
  }
}

TEST_F(DrawRoom, RoomsPastTheMapStillUseTheirTableEntry) {
  world.game.grid.at(1, 1) = OrbStart;
  for (float room : {108.0f, 108.5f, 1.5f}) {  // 108.5 rounds to 108, 1.5 to 2
    world.game.state.room = room;
    // Cleared so that each room has to place the orb anew; y 15 is the top of row 1.
    world.game.state.orb_y = 0;
    draw_room(world.game);
    EXPECT_EQ(world.game.state.orb_y, 15) << "room " << room;
  }
  // Shows which entry room 1.5 reads: were it rounded down to 1, the orb would still be placed and
  // orb_y would stay 15.
  world.game.robostat.at(2) = 9;
  world.game.state.room = 1.5f;
  draw_room(world.game);
  EXPECT_EQ(world.game.state.orb_y, 0);
}

}  // namespace
}  // namespace qm::test
