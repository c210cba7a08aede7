// The 16 colours the raster's indices stand for, as red, green and blue. The game never
// changes its palette, so one fixed table serves the window, shots and the picture tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qm {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int kColourCount = 16;

// The classic 16-colour display: index bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity;
// colour 6 is brown rather than dark yellow.
inline constexpr std::array<Rgb, kColourCount> kPalette{{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 bright white
}};

// The index of an exact palette colour, or -1.
int palette_index(Rgb colour);

// "#AA5500".
std::string rgb_hex(Rgb colour);

}  // namespace qm
