// The clock and the random generator.
#pragma once

#include <cstdint>

#include "services/platform.h"

namespace qm {

class Clock {
 public:
  explicit Clock(Platform& platform) : platform_(platform) {}
  // Time of day to the hundredth, as a single-precision number of seconds.
  float seconds_since_midnight();

 private:
  Platform& platform_;
};

class RandomGenerator {
 public:
  static constexpr std::uint32_t kStartSeed = 327680;

  // seed = (seed * 16598013 + 12820163) mod 2^24; the seed / 2^24.
  float random_unit();
  // Bits 8..23 of the seed become the xor of the words at bytes 4..5 and 6..7 of value.
  void seed_random(double value);
  std::uint32_t seed() const { return seed_; }

 private:
  std::uint32_t seed_ = kStartSeed;
};

}  // namespace qm
