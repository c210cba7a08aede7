/*
 * Turns a labyrinth's levels file or text map into a list of tile codes, and such a list back into
 * either form. Both ways in end in the same check, which lets through only a full-length labyrinth
 * made of known tiles, and the caller's codes are replaced only once it passes. Both ways out
 * first bring the list to a whole labyrinth's record count.
 */
#include "editor/labyrinth_file.h"

#include <cstring>

#include "level_map/level_map.h"

namespace qm {

namespace {

// Works from the right, so an insertion never shifts the places still to come: 1382400 becomes
// "1382 400", then "1 382 400". Stopping above 0 avoids a leading space.
std::string with_groups(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, " ");
  return digits;
}

bool take(const LevelCodes& levels, LabyrinthCodes& codes, std::string& error) {
  if (levels.length != kLevelsFileBytes) {
    error = "it is " + with_groups(levels.length) + " bytes long; a labyrinth's levels.001 is " +
            with_groups(kLevelsFileBytes);
    return false;
  }
  for (std::size_t i = 0; i < levels.codes.size(); ++i) {
    const std::int16_t code = levels.codes[i];
    if (code >= 0 && code <= 18) continue;
    // Rooms, rows and columns are told from 1. With 108 cells to a room and 12 to a row, index 115
    // is room 2, row 1, column 8.
    const int room = static_cast<int>(i / kCellsPerRoom) + 1;
    const int cell = static_cast<int>(i % kCellsPerRoom);
    error = "room " + std::to_string(room) + ", row " + std::to_string(cell / kGridColumns + 1) +
            ", column " + std::to_string(cell % kGridColumns + 1) + " holds " +
            std::to_string(code) + ", which is no tile (0 to 18)";
    return false;
  }
  codes = levels.codes;
  return true;
}

}  // namespace

bool labyrinth_of_file(const std::uint8_t* data, std::size_t size, LabyrinthCodes& codes,
                       std::string& error) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size is tested first, so memcmp never reads past a shorter file.
  if (size >= sizeof kPng && std::memcmp(data, kPng, sizeof kPng) == 0) {
    error = "it is a PNG picture, not a labyrinth";
    return false;
  }
  return take(level_codes_of_file(data, size), codes, error);
}

bool labyrinth_of_text(std::string_view text, LabyrinthCodes& codes, std::string& error) {
  LevelCodes levels;
  if (!parse_level_map(text, levels, error)) return false;
  return take(levels, codes, error);
}

std::vector<std::uint8_t> levels_file_of(const LabyrinthCodes& codes) {
  LevelCodes levels;
  levels.length = kLevelsFileBytes;
  levels.codes = codes;
  // A short list is filled up with code 0 and a longer one is cut.
  levels.codes.resize(kLevelRecords, 0);
  std::vector<std::uint8_t> bytes;
  std::string error;
  levels_file_bytes(levels, bytes, error);  // a whole file of tiles always agrees with its length
  return bytes;
}

std::string level_map_of(const LabyrinthCodes& codes) {
  LevelCodes levels;
  levels.length = kLevelsFileBytes;
  levels.codes = codes;
  levels.codes.resize(kLevelRecords, 0);
  return level_map_text(levels);
}

}  // namespace qm
