// The labyrinth as one text map, and the room file "levels.001" as the codes the game reads
// from it. The map is laid out as the labyrinth is: each band of ten rooms side by side, so
// corridors can be followed from room to room (docs/levels.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "labyrinth/room_grid.h"

namespace qm {

inline constexpr int kMapColumns = 10;  // rooms across the map, and bands down it
inline constexpr std::size_t kLevelRecords = static_cast<std::size_t>(kRoomCount) * kCellsPerRoom;
inline constexpr std::uint64_t kLevelsFileBytes = kLevelRecords * kLevelRecordLength;

// Map characters beside those of the tile legend.
inline constexpr char kOtherCodeSymbol = '?';  // a code outside 0..18; a "value" line gives it
inline constexpr char kNoRecordSymbol = '~';   // the file ends before this cell's record

// What a levels file holds as far as the game can tell: the file's length and the code (bytes
// 0 and 1) of every record in it. Bytes 2 to 127 of a record are never read and not kept.
// A record cut short by the end of the file keeps the bytes it has; a missing high byte reads
// as 0, as the game reads it.
struct LevelCodes {
  std::uint64_t length = 0;
  std::vector<std::int16_t> codes;  // ceil(length / 128) records

  friend bool operator==(const LevelCodes&, const LevelCodes&) = default;
};

// The record index (from 0) of cell (row, column) of a room, all counted from 1.
inline std::size_t level_record_index(int room, int row, int column) {
  return static_cast<std::size_t>(room - 1) * kCellsPerRoom +
         static_cast<std::size_t>(row - 1) * kGridColumns + static_cast<std::size_t>(column - 1);
}

// A full file of 10 800 records, all Empty.
LevelCodes empty_levels();

LevelCodes level_codes_of_file(const std::uint8_t* data, std::size_t size);

// The file's bytes: each record's code, low byte first, then 126 zero bytes; cut to the length.
// Refuses codes that do not agree with the length (see parse_level_map).
bool levels_file_bytes(const LevelCodes& levels, std::vector<std::uint8_t>& bytes,
                       std::string& error);

// The text map of any levels file: a legend, then the ten bands of rooms; a "length" line when
// the file is not 1 382 400 bytes long; "value" lines for codes outside 0..18; "extra" lines
// for records past room 100.
std::string level_map_text(const LevelCodes& levels);

// The inverse of level_map_text. Errors name the line and, where there is one, the room, row
// and column.
bool parse_level_map(std::string_view text, LevelCodes& levels, std::string& error);

}  // namespace qm
