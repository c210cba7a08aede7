#include "services/int_array.h"

#include <new>

#include "services/run_time_error.h"

namespace qm {

IntArray::IntArray(int lower_bound, int upper_bound) : lower_(lower_bound) {
  if (upper_bound < lower_bound) raise(err::illegal_function_call, ErrorSite::AllocateIntArray);
  try {
    words_.assign(static_cast<std::size_t>(upper_bound - lower_bound) + 1, 0);
  } catch (const std::bad_alloc&) {
    raise(err::out_of_memory, ErrorSite::AllocateIntArray);
  }
}

std::uint8_t IntArray::byte(std::size_t n) const {
  if (n / 2 >= words_.size()) return 0;
  auto word = static_cast<std::uint16_t>(words_[n / 2]);
  return static_cast<std::uint8_t>(n % 2 == 0 ? word & 0xFF : word >> 8);
}

void IntArray::set_byte(std::size_t n, std::uint8_t value) {
  if (n / 2 >= words_.size()) return;
  auto word = static_cast<std::uint16_t>(words_[n / 2]);
  word = n % 2 == 0 ? static_cast<std::uint16_t>((word & 0xFF00) | value)
                    : static_cast<std::uint16_t>((word & 0x00FF) | (value << 8));
  words_[n / 2] = static_cast<std::int16_t>(word);
}

IntArray allocate_int_array(int lower_bound, int upper_bound) {
  return IntArray(lower_bound, upper_bound);
}

}  // namespace qm
