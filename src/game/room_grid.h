// Rooms: numbering, the room file's records, the grid of the current room, tile codes.
#pragma once

#include <cstdint>

#include "services/int_array.h"

namespace qm {

enum TileCode : std::int16_t {
  Empty = 0,
  SqWall01 = 1,
  DoorG = 2,
  DoorM = 3,
  DoorP = 4,
  DoorY = 5,
  Key01 = 6,
  Key02 = 7,
  Key03 = 8,
  Key04 = 9,
  OrbStart = 10,
  SqWall02 = 11,
  SqWall03 = 12,
  SqWall04 = 13,
  HWall01 = 14,
  VWall01 = 15,
  HWall02 = 16,
  VWall02 = 17,
  Exit = 18,
};

inline constexpr int kGridRows = 9;
inline constexpr int kGridColumns = 12;
inline constexpr int kCellsPerRoom = kGridRows * kGridColumns;
inline constexpr int kRoomCount = 100;
inline constexpr int kLevelRecordLength = 128;
inline constexpr const char* kLevelsFile = "levels.001";

// The current room: 9 x 12 codes addressed (row, column) from (1, 1); any 16-bit value.
class RoomGrid {
 public:
  RoomGrid() = default;
  explicit RoomGrid(IntArray cells) : cells_(std::move(cells)) {}
  std::int16_t& at(int row, int column) { return cells_.at((row - 1) * kGridColumns + column); }
  std::int16_t at(int row, int column) const {
    return cells_.at((row - 1) * kGridColumns + column);
  }
  bool operator==(const RoomGrid&) const = default;

 private:
  IntArray cells_{1, kCellsPerRoom};
};

// The record of cell (row, column) of room r: (r - 1) * 108 + (row - 1) * 12 + column.
std::int64_t room_record_number(int room, int row, int column);

struct Cell {
  float row;
  float column;
};
// The cell under a picture's top-left corner, ties to even, not clamped.
Cell cell_of_point(float x, float y);

}  // namespace qm
