#include "services/sprite.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qm {

namespace {

// No screen is larger; a picture beyond it can never be put, so it is not decoded.
constexpr int kLargestWidth = 640;
constexpr int kLargestHeight = 480;

// A plane's byte spread over eight pixels: bit 7 - j of the byte as bit 0 of byte j, so one
// table read and a shift give that plane's bit of all eight pixels.
constexpr std::array<std::uint64_t, 256> kSpread = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned j = 0; j < 8; ++j)
      if ((v >> (7 - j)) & 1) table[v] |= std::uint64_t{1} << (8 * j);
  return table;
}();

int word_at(const IntArray& words, std::size_t byte) {
  return words.byte(byte) | (words.byte(byte + 1) << 8);
}

}  // namespace

int picture_pixel(const IntArray& words, int j, int r) {
  const std::size_t row_bytes = (static_cast<std::size_t>(word_at(words, 0)) + 7) / 8;
  const std::size_t first =
      4 + static_cast<std::size_t>(r) * 4 * row_bytes + static_cast<std::size_t>(j) / 8;
  const int bit = 7 - j % 8;
  int colour = 0;
  for (int k = 0; k < 4; ++k) colour |= ((words.byte(first + k * row_bytes) >> bit) & 1) << k;
  return colour;
}

void Sprite::decode() {
  width_ = word_at(words_, 0);
  height_ = word_at(words_, 2);
  pixels_.clear();
  if (width_ > kLargestWidth || height_ > kLargestHeight) return;
  const std::size_t row_bytes = (static_cast<std::size_t>(width_) + 7) / 8;
  pixels_.resize(static_cast<std::size_t>(width_) * height_);
  std::uint8_t* out = pixels_.data();
  // Eight pixels at a time from the four planes' bytes: a game's start-up decodes every
  // picture, and a tool starts many games.
  for (int r = 0; r < height_; ++r) {
    const std::size_t row_start = 4 + static_cast<std::size_t>(r) * 4 * row_bytes;
    for (std::size_t b = 0; b < row_bytes; ++b) {
      std::uint64_t colours = 0;
      for (std::size_t k = 0; k < 4; ++k)
        colours |= kSpread[words_.byte(row_start + b + k * row_bytes)] << k;
      const int pixels = std::min(8, width_ - static_cast<int>(b) * 8);
      if (pixels == 8 && std::endian::native == std::endian::little) {
        std::memcpy(out, &colours, 8);
        out += 8;
        continue;
      }
      for (int j = 0; j < pixels; ++j) *out++ = static_cast<std::uint8_t>(colours >> (8 * j));
    }
  }
}

}  // namespace qm
