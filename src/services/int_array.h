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

  // Byte n of the byte image (0 = low byte of the first element); 0 past the end. Inline:
  // decoding a picture and loading a file go through them byte by byte.
  std::uint8_t byte(std::size_t n) const {
    if (n / 2 >= words_.size()) return 0;
    auto word = static_cast<std::uint16_t>(words_[n / 2]);
    return static_cast<std::uint8_t>(n % 2 == 0 ? word & 0xFF : word >> 8);
  }
  void set_byte(std::size_t n, std::uint8_t value) {
    if (n / 2 >= words_.size()) return;
    auto word = static_cast<std::uint16_t>(words_[n / 2]);
    word = n % 2 == 0 ? static_cast<std::uint16_t>((word & 0xFF00) | value)
                      : static_cast<std::uint16_t>((word & 0x00FF) | (value << 8));
    words_[n / 2] = static_cast<std::int16_t>(word);
  }
  // Bytes n.. of the byte image from data, as set_byte would set them one by one.
  void set_bytes(std::size_t n, const std::uint8_t* data, std::size_t count) {
    std::size_t i = 0;
    if (n % 2 == 1 && count > 0) set_byte(n, data[i++]);
    for (; i + 1 < count && (n + i) / 2 < words_.size(); i += 2)
      words_[(n + i) / 2] = static_cast<std::int16_t>(data[i] | (data[i + 1] << 8));
    for (; i < count; ++i) set_byte(n + i, data[i]);
  }

  bool operator==(const IntArray&) const = default;

 private:
  int lower_ = 1;
  std::vector<std::int16_t> words_;
};

// allocate_int_array: a new zero-filled array with bounds lower..upper.
IntArray allocate_int_array(int lower_bound, int upper_bound);

}  // namespace qm
