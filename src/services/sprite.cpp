#include "services/sprite.h"

#include <algorithm>

namespace qm {

namespace {

// No screen is larger; a picture beyond it can never be put, so it is not decoded.
constexpr int kLargestWidth = 640;
constexpr int kLargestHeight = 480;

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
  // Each plane's byte read once for its eight pixels: a game's start-up decodes every picture.
  for (int r = 0; r < height_; ++r) {
    const std::size_t row_start = 4 + static_cast<std::size_t>(r) * 4 * row_bytes;
    for (std::size_t b = 0; b < row_bytes; ++b) {
      std::uint8_t plane[4];
      for (std::size_t k = 0; k < 4; ++k) plane[k] = words_.byte(row_start + b + k * row_bytes);
      const int pixels = std::min(8, width_ - static_cast<int>(b) * 8);
      for (int j = 0; j < pixels; ++j) {
        const int bit = 7 - j;
        int colour = 0;
        for (int k = 0; k < 4; ++k) colour |= ((plane[k] >> bit) & 1) << k;
        *out++ = static_cast<std::uint8_t>(colour);
      }
    }
  }
}

}  // namespace qm
