#include "game/room_grid.h"

#include <cmath>

namespace qm {

std::int64_t room_record_number(int room, int row, int column) {
  return (static_cast<std::int64_t>(room) - 1) * kCellsPerRoom +
         static_cast<std::int64_t>(row - 1) * kGridColumns + column;
}

namespace {

// Nearest, halves to even, as nearbyint does in the default rounding, but without its call:
// adding 1.5 * 2^23 leaves a float no fraction bits, so the addition itself rounds.
float round_to_even(float value) {
  constexpr float kShift = 12582912.0f;
  if (!(std::fabs(value) < 4194304.0f)) return std::nearbyint(value);  // NaN too
  return std::copysign((value + kShift) - kShift, value);  // -0.3 gives -0, as nearbyint
}

}  // namespace

Cell cell_of_point(float x, float y) {
  // Single precision throughout.
  const float row = (y + 15.0f) / 50.0f;
  const float column = (x + 20.0f) / 50.0f;
  return Cell{round_to_even(row), round_to_even(column)};
}

}  // namespace qm
