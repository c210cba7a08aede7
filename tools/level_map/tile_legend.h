// One character per tile code, as the text maps of the labyrinth write them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qm {

struct TileLegendEntry {
  std::int16_t code;
  char symbol;
  const char* name;
};

inline constexpr std::array<TileLegendEntry, 19> kTileLegend = {{
    {0, '.', "Empty"},     {1, '#', "SqWall01"},  {2, 'g', "DoorG"},     {3, 'm', "DoorM"},
    {4, 'p', "DoorP"},     {5, 'y', "DoorY"},     {6, 'P', "Key01"},     {7, 'G', "Key02"},
    {8, 'M', "Key03"},     {9, 'Y', "Key04"},     {10, 'o', "OrbStart"}, {11, '%', "SqWall02"},
    {12, '&', "SqWall03"}, {13, '*', "SqWall04"}, {14, '-', "HWall01"},  {15, '|', "VWall01"},
    {16, '=', "HWall02"},  {17, '!', "VWall02"},  {18, 'E', "Exit"},
}};

// The symbol of a code 0..18; nullopt for any other value.
inline std::optional<char> tile_symbol(std::int16_t code) {
  if (code < 0 || code > 18) return std::nullopt;
  return kTileLegend[static_cast<std::size_t>(code)].symbol;
}

inline std::optional<std::int16_t> tile_code(char symbol) {
  for (const auto& entry : kTileLegend)
    if (entry.symbol == symbol) return entry.code;
  return std::nullopt;
}

}  // namespace qm
