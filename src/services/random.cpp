#include "services/random.h"

#include <cstring>

namespace qm {

float Clock::seconds_since_midnight() {
  return static_cast<float>(platform_.time_of_day_hundredths()) / 100.0f;
}

float RandomGenerator::random_unit() {
  seed_ = static_cast<std::uint32_t>((std::uint64_t{seed_} * 16598013u + 12820163u) & 0xFFFFFFu);
  return static_cast<float>(seed_) / 16777216.0f;
}

void RandomGenerator::seed_random(double value) {
  // Bytes 4..5 and 6..7 of the little-endian image are bits 32..47 and 48..63.
  // memcpy rather than std::bit_cast, which the browser build's library lacks.
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  const auto a = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  const auto b = static_cast<std::uint32_t>((bits >> 48) & 0xFFFF);
  seed_ = ((a ^ b) << 8) | (seed_ & 0xFF);
}

}  // namespace qm
