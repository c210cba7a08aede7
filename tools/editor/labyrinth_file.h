// The labyrinth as the editor holds it: 10 800 codes, each a tile of 0..18, read from a levels
// file or its text map and written back as both, byte for byte as qmz writes them. Anything
// else (a file cut short, codes that are no tile, a picture) is refused with one line that
// says why, so an editor never takes in what it cannot save again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

using LabyrinthCodes = std::vector<std::int16_t>;  // room by room, row by row, from room 1

bool labyrinth_of_file(const std::uint8_t* data, std::size_t size, LabyrinthCodes& codes,
                       std::string& error);
bool labyrinth_of_text(std::string_view text, LabyrinthCodes& codes, std::string& error);

// levels.001 as qmz levels build writes it, and the text map of qmz levels dump.
std::vector<std::uint8_t> levels_file_of(const LabyrinthCodes& codes);
std::string level_map_of(const LabyrinthCodes& codes);

}  // namespace qm
