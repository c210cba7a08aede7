/*
 * Checks the path from a place in the labyrinth to its data: which cell a pixel point belongs to,
 * which record of the levels file holds a cell, and how the records of the current room end up in
 * the grid. The loading tests write a levels file into the world's directory, set the room, call
 * load_room_grid and compare cells. Missing, short and too small files must read as Empty cells,
 * while room numbers that give no valid record must end the program with a reported error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "labyrinth/room_grid.h"
#include "support/case_names.h"
#include "support/world.h"

namespace qm::test {
namespace {

// Takes a pixel position and the cell expected for it. Row and column are floats and may lie
// outside the grid, since the conversion does not clamp.
struct PointCase {
  float x, y;
  float row, column;
};

void PrintTo(const PointCase& c, std::ostream* os) {
  *os << number_text(c.x) + "_" + number_text(c.y);
}

class CellOfPoint : public testing::TestWithParam<PointCase> {};

TEST_P(CellOfPoint, RoundsToNearestWithTiesToEven) {
  const PointCase& c = GetParam();
  const Cell cell = cell_of_point(c.x, c.y);
  EXPECT_EQ(cell.row, c.row) << "x " << c.x << " y " << c.y;
  EXPECT_EQ(cell.column, c.column) << "x " << c.x << " y " << c.y;
}

// The rounding is nearbyint's in the default mode, sign of a zero included, over every
// quarter pixel on and around the screen.
TEST(CellOfPointTest, RoundsAsNearbyintDoesEverywhere) {
  // Quarters are exact in a float, so the sum does not drift and the ties are hit exactly, such as
  // v 10, where 25 / 50 is 0.5.
  for (float v = -200.0f; v <= 1200.0f; v += 0.25f) {
    const Cell cell = cell_of_point(v, v);
    const float row = std::nearbyint((v + 15.0f) / 50.0f);
    const float column = std::nearbyint((v + 20.0f) / 50.0f);
    ASSERT_EQ(cell.row, row) << v;
    ASSERT_EQ(cell.column, column) << v;
    // The comparisons above take -0 and 0 as equal, so the sign needs its own check: v -40 gives
    // -0.5, which rounds to -0.
    ASSERT_EQ(std::signbit(cell.row), std::signbit(row)) << v;
    ASSERT_EQ(std::signbit(cell.column), std::signbit(column)) << v;
  }
  // Far off the screen the result must still be the rounded quotient. A float this large cannot
  // hold each whole number, so the expected value is computed with the same float arithmetic.
  for (float v : {1e9f, -1e9f, 3.0e7f}) {
    EXPECT_EQ(cell_of_point(v, v).row, std::nearbyint((v + 15.0f) / 50.0f)) << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Points, CellOfPoint,
                         testing::Values(PointCase{75, 70, 2, 2},     // the new-game tank
                                         PointCase{55, 35, 1, 2},     // 1, 1.5 -> 2
                                         PointCase{105, 60, 2, 2},    // 1.5 -> 2, 2.5 -> 2
                                         PointCase{155, 110, 2, 4},   // 2.5 -> 2, 3.5 -> 4
                                         PointCase{20, 10, 0, 1},     // 0.5 -> 0
                                         PointCase{5, 15, 1, 0},      // 0.6 -> 1, 0.5 -> 0
                                         PointCase{54, 159, 3, 1},    // 3.48 -> 3, 1.48 -> 1
                                         PointCase{56, 161, 4, 2},    // 3.52 -> 4, 1.52 -> 2
                                         PointCase{574, 415, 9, 12},  // the far cell
                                         PointCase{605, 435, 9, 12},  // 9 exactly, 12.5 -> 12
                                         PointCase{655, 460, 10,
                                                   14},  // 9.5 -> 10, 13.5 -> 14: not clamped
                                         PointCase{-20, -15, 0, 0},
                                         PointCase{-45, -40, 0, 0}));  // -0.5 -> -0 (ties to even)

// Records count from 1 and run through the columns first, then rows, then rooms: (room - 1) * 108
// + (row - 1) * 12 + column. Cell (2, 1) of room 55 is 5832 + 12 + 1 = 5845. The byte offset
// counts from 0, hence the 1 taken off before multiplying by the record length.
TEST(RoomRecordNumber, CountsRoomsOf108RowByRow) {
  struct Case {
    int room, row, column;
    std::int64_t record;
  };
  for (const Case& c :
       {Case{1, 1, 1, 1}, Case{1, 1, 12, 12}, Case{1, 2, 1, 13}, Case{1, 9, 12, 108},
        Case{2, 1, 1, 109}, Case{55, 1, 1, 5833}, Case{55, 2, 1, 5845}, Case{55, 9, 12, 5940},
        Case{100, 1, 1, 10693}, Case{100, 9, 12, 10800}}) {
    EXPECT_EQ(room_record_number(c.room, c.row, c.column), c.record)
        << "room " << c.room << " cell " << c.row << "," << c.column;
  }
  // The first byte of cell (9, 12) of room 55.
  EXPECT_EQ((room_record_number(55, 9, 12) - 1) * kLevelRecordLength, 760192);
}

class LoadRoomGrid : public testing::Test {
 protected:
  void SetUp() override {
    world.platform.end_as_script();
    world.fill_slots(Pictures::Fixture);
  }

  // Every cell of rooms 54 to 56 holds its own value, so that any misplaced record shows.
  static std::int16_t value(int room, int row, int column) {
    // Cell (2, 3) of room 55 gets 5000 + 40 + 3 = 5043. A step of 20 per row is more than the 12
    // columns, and a room's rows add at most 192, so no two cells share a value; the largest,
    // 6192, fits 16 bits.
    return static_cast<std::int16_t>((room - 50) * 1000 + row * 20 + column);
  }
  // Rooms 54 and 56 surround the room under test, so a read that is off by one room finds wrong
  // values instead of empty cells.
  void write_three_rooms(LevelsFile& levels) {
    for (int room = 54; room <= 56; ++room)
      for (int row = 1; row <= kGridRows; ++row)
        for (int column = 1; column <= kGridColumns; ++column)
          levels.cell(room, row, column, value(room, row, column));
  }

  World world;
};

// Swapped rows and columns would show as well: cell (1, 2) must hold 5022, whereas cell (2, 1)
// holds 5041.
TEST_F(LoadRoomGrid, ReadsTheRoomsRecordsInFileOrder) {
  LevelsFile levels;
  write_three_rooms(levels);
  levels.write(world.dir() / kLevelsFile);
  world.game.state.room = 55;

  load_room_grid(world.game);

  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column)
      ASSERT_EQ(world.game.grid.at(row, column), value(55, row, column))
          << "cell " << row << "," << column;
  EXPECT_EQ(world.game.state.room, 55);
}

TEST_F(LoadRoomGrid, KeepsCodesThatMeanNothing) {
  LevelsFile levels;
  // The loader must pass codes through unchecked and with their sign, both ends of the 16-bit
  // range included. Cell (1, 3) is not set here and reads as Empty.
  levels.cell(55, 1, 1, -1).cell(55, 1, 2, 32767).cell(55, 5, 6, -32768).cell(55, 9, 12, 19);
  levels.cell(55, 9, 11, Exit);
  levels.write(world.dir() / kLevelsFile);
  world.game.state.room = 55;

  load_room_grid(world.game);

  EXPECT_EQ(world.game.grid.at(1, 1), -1);
  EXPECT_EQ(world.game.grid.at(1, 2), 32767);
  EXPECT_EQ(world.game.grid.at(5, 6), -32768);
  EXPECT_EQ(world.game.grid.at(9, 12), 19);
  EXPECT_EQ(world.game.grid.at(9, 11), Exit);
  EXPECT_EQ(world.game.grid.at(1, 3), Empty);
}

TEST_F(LoadRoomGrid, OverwritesTheWholeGridAndClosesTheFile) {
  LevelsFile levels;
  write_three_rooms(levels);
  levels.write(world.dir() / kLevelsFile);
  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column) world.game.grid.at(row, column) = 7;

  // Room 56 fills the grid with its own values and room 1 was not written to, so the second load
  // must replace all 108 cells with Empty.
  world.game.state.room = 56;
  load_room_grid(world.game);
  world.game.state.room = 1;
  load_room_grid(world.game);  // file number 1 is free again, or this would fail

  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column)
      ASSERT_EQ(world.game.grid.at(row, column), Empty);
}

TEST_F(LoadRoomGrid, MissingFileGivesEmptyRoomsAndIsCreated) {
  // A wall left from before, so that a load which kept the old grid when the file is missing would
  // fail.
  world.game.grid.at(3, 3) = SqWall01;
  world.game.state.room = 55;

  load_room_grid(world.game);

  EXPECT_EQ(world.game.grid.at(3, 3), Empty);
  EXPECT_TRUE(std::filesystem::exists(world.dir() / kLevelsFile));
  EXPECT_EQ(std::filesystem::file_size(world.dir() / kLevelsFile), 0u);
}

TEST_F(LoadRoomGrid, ShortFileReadsZerosPastItsEnd) {
  LevelsFile levels;
  write_three_rooms(levels);
  levels.write(world.dir() / kLevelsFile);
  // Cut the file after the low byte of cell (1, 1) of room 55.
  std::filesystem::resize_file(world.dir() / kLevelsFile,
                               (room_record_number(55, 1, 1) - 1) * kLevelRecordLength + 1);
  world.game.state.room = 55;

  load_room_grid(world.game);

  // The low byte is stored first, so it is the half that survives the cut: 5021 is 0x139D, and
  // with a high byte of zero the cell reads 0x9D, or 157.
  EXPECT_EQ(world.game.grid.at(1, 1), value(55, 1, 1) & 0xFF);
  EXPECT_EQ(world.game.grid.at(1, 2), Empty);
  EXPECT_EQ(world.game.grid.at(9, 12), Empty);
}

TEST_F(LoadRoomGrid, DebugReadoutPrintsTheRoomAtRowTwo) {
  world.game.svc.screen.set_screen_mode(12);
  world.game.state.room = 55;
  world.game.state.show_debug = 1;
  load_room_grid(world.game);
  // The leading space is the place of the sign that a positive number leaves blank. The print ends
  // its line, which puts the cursor on row 3.
  EXPECT_EQ(world.text_row(2), " 55");
  EXPECT_EQ(world.game.svc.screen.cursor_row(), 3);

  // Without clearing, the first readout would still be on row 2 and hide whether the second load
  // printed.
  world.game.svc.screen.clear_screen();
  world.game.state.show_debug = 0;
  load_room_grid(world.game);
  EXPECT_EQ(world.text_row(2), "");
}

// A record number below 1 is one error and a number that does not fit 32 bits another. Room -5
// gives -6 * 108 + 1 = -647, which is merely bad; room 2e7 gives about 2.16e9, above the limit of
// 2147483647, so it must be caught as an overflow rather than wrap to some valid record.
TEST_F(LoadRoomGrid, RoomOutsideTheMapNeverReadsAWrongRecord) {
  struct Case {
    float room;
    int error;
  };
  // Room 0 starts at record -107; room 2e7 at a record beyond any 32-bit number.
  for (const Case& c : {Case{0, err::bad_record_number}, Case{-5, err::bad_record_number},
                        Case{2e7f, err::overflow}, Case{-2e7f, err::overflow}}) {
    SCOPED_TRACE(testing::Message() << "room " << c.room);
    world.game.state.room = c.room;
    world.platform.set_keys({"x"});  // for the report's final wait
    const ProgramEnded ended = world.run([&] { load_room_grid(world.game); });
    EXPECT_EQ(ended.why, Ending::Fatal);
    // An assertion that returns at once, because the next line reads through the pointer.
    ASSERT_NE(world.game.svc.shown_error(), nullptr);
    EXPECT_EQ(world.game.svc.shown_error()->number, c.error);
  }
}

TEST_F(LoadRoomGrid, RoomsPastTheMapReadPastTheHundredthRoom) {
  // Room 101 lies past the end of a 100-room file: all Empty, and no failure.
  LevelsFile levels;
  write_three_rooms(levels);
  levels.write(world.dir() / kLevelsFile);
  // Room 101 starts at record 10801, right after the last of room 100. The wall shows that the
  // cell was really overwritten.
  world.game.grid.at(1, 1) = SqWall01;
  world.game.state.room = 101;
  load_room_grid(world.game);
  EXPECT_EQ(world.game.grid.at(1, 1), Empty);
}

}  // namespace
}  // namespace qm::test
