// The search's states: how a state is told apart from another, by its 64-bit key.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qm::level_check {

// A state as the search tells states apart. The facing is not part of it, only what the
// facing makes the next pass look at and whether its picture lies over drawn pixels; the
// node keeps the facing of the pass that made it.
struct State {
  int config = 0;
  bool brushing = false;  // the tank's picture lies over drawn pixels
  bool bar = false;       // the first pass's strength bar has been drawn
  std::uint32_t sig = 0;
  int x = 0;
  int y = 0;
};

inline constexpr int kLargestX = 1024;
inline constexpr int kLargestY = 512;

inline std::uint64_t state_key(const State& s) {
  return (static_cast<std::uint64_t>(s.brushing) << 63) |
         (static_cast<std::uint64_t>(s.config + 1) << 40) |
         (static_cast<std::uint64_t>(s.bar) << 39) | (static_cast<std::uint64_t>(s.sig) << 19) |
         (static_cast<std::uint64_t>(s.x) << 9) | static_cast<std::uint64_t>(s.y);
}

inline State state_of_key(std::uint64_t key) {
  State s;
  s.config = static_cast<int>((key >> 40) & 0x7FFFFF) - 1;
  s.brushing = (key >> 63) != 0;
  s.bar = ((key >> 39) & 1) != 0;
  s.sig = static_cast<std::uint32_t>((key >> 19) & 0xFFFFF);
  s.x = static_cast<int>((key >> 9) & 1023);
  s.y = static_cast<int>(key & 511);
  return s;
}

// The tank's position as the search holds it: whole, and on a screen.
inline int whole_position(float value, int limit) {
  if (!(value >= 0 && value < static_cast<float>(limit)) || value != std::floor(value))
    throw std::runtime_error("the tank stood at a position off the screen");
  return static_cast<int>(value);
}

}  // namespace qm::level_check
