#include "services/sprite.h"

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
  for (int r = 0; r < height_; ++r) {
    const std::size_t row_start = 4 + static_cast<std::size_t>(r) * 4 * row_bytes;
    for (int j = 0; j < width_; ++j) {
      const std::size_t byte = row_start + static_cast<std::size_t>(j) / 8;
      const int bit = 7 - j % 8;
      int colour = 0;
      for (int k = 0; k < 4; ++k) colour |= ((words_.byte(byte + k * row_bytes) >> bit) & 1) << k;
      *out++ = static_cast<std::uint8_t>(colour);
    }
  }
}

}  // namespace qm
