// A picture: an integer array in the planar layout (width, height, then for each pixel row
// four plane rows of ceil(width / 8) bytes), plus an 8-bit copy decoded once for fast puts.
// The array stays the truth; call decode() after the array has changed.
#pragma once

#include <cstdint>
#include <vector>

#include "services/int_array.h"

namespace qm {

// The colour index 0..15 of pixel (j, r) of the picture held in words, read from its planes.
// Bytes past the end of the array read as 0.
int picture_pixel(const IntArray& words, int j, int r);

class Sprite {
 public:
  Sprite() = default;
  explicit Sprite(IntArray words) : words_(std::move(words)) { decode(); }

  IntArray& words() { return words_; }
  const IntArray& words() const { return words_; }

  // Rebuilds the decoded copy from the array.
  void decode();

  int width() const { return width_; }    // the picture's width field, 0..65535
  int height() const { return height_; }  // the picture's height field, 0..65535
  // Decoded pixels, width() * height() colour indices; empty when the picture is larger
  // than any screen (such a picture can never be put).
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  IntArray words_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace qm
