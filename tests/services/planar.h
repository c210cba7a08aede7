// Pictures in the planar layout, written straight from colour indices for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "services/int_array.h"

namespace qm::testing {

// width, height, then per pixel row four plane rows of ceil(width / 8) bytes. padding_bits
// fills the unused low bits of each plane row's last byte, which must never reach the screen.
inline IntArray planar_words(int width, int height, const std::vector<std::uint8_t>& pixels,
                             bool padding_bits = false) {
  const int row_bytes = (width + 7) / 8;
  const std::size_t bytes = 4 + static_cast<std::size_t>(height) * 4 * row_bytes;
  IntArray words(1, static_cast<int>((bytes + 1) / 2));
  words.set_byte(0, static_cast<std::uint8_t>(width & 0xFF));
  words.set_byte(1, static_cast<std::uint8_t>(width >> 8));
  words.set_byte(2, static_cast<std::uint8_t>(height & 0xFF));
  words.set_byte(3, static_cast<std::uint8_t>(height >> 8));
  for (int r = 0; r < height; ++r) {
    for (int k = 0; k < 4; ++k) {
      const std::size_t start = 4 + static_cast<std::size_t>(r * 4 + k) * row_bytes;
      for (int b = 0; b < row_bytes; ++b) {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int j = b * 8 + bit;
          bool on = j < width ? ((pixels[static_cast<std::size_t>(r * width + j)] >> k) & 1) != 0
                              : padding_bits;
          if (on) byte = static_cast<std::uint8_t>(byte | (0x80 >> bit));
        }
        words.set_byte(start + static_cast<std::size_t>(b), byte);
      }
    }
  }
  return words;
}

inline IntArray solid_words(int width, int height, std::uint8_t colour) {
  return planar_words(width, height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, colour));
}

}  // namespace qm::testing
