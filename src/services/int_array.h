// The game's integer arrays: signed 16-bit elements with an inclusive lower bound, whose
// byte image (low byte first) is what memory-image files load into and save from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

class IntArray {
 public:
  IntArray() = default;
  // All elements 0. Raises 7 "Out of memory" when the host cannot give the memory.
  IntArray(int lower_bound, int upper_bound);

  int lower_bound() const { return lower_; }
  int upper_bound() const { return lower_ + static_cast<int>(words_.size()) - 1; }
  std::size_t size() const { return words_.size(); }
  std::size_t byte_size() const { return words_.size() * 2; }

  // Element i, counted from the lower bound; i must lie within the bounds.
  std::int16_t& at(int i) { return words_[static_cast<std::size_t>(i - lower_)]; }
  std::int16_t at(int i) const { return words_[static_cast<std::size_t>(i - lower_)]; }

  // Byte n of the byte image (0 = low byte of the first element); 0 past the end.
  std::uint8_t byte(std::size_t n) const;
  void set_byte(std::size_t n, std::uint8_t value);

 private:
  int lower_ = 1;
  std::vector<std::int16_t> words_;
};

// allocate_int_array: a new zero-filled array with bounds lower..upper.
IntArray allocate_int_array(int lower_bound, int upper_bound);

}  // namespace qm
