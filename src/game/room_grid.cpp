#include "game/room_grid.h"

#include <cmath>

namespace qm {

std::int64_t room_record_number(int room, int row, int column) {
  return (static_cast<std::int64_t>(room) - 1) * kCellsPerRoom +
         static_cast<std::int64_t>(row - 1) * kGridColumns + column;
}

Cell cell_of_point(float x, float y) {
  // Single precision throughout; nearbyint rounds halves to even.
  const float row = (y + 15.0f) / 50.0f;
  const float column = (x + 20.0f) / 50.0f;
  return Cell{std::nearbyint(row), std::nearbyint(column)};
}

}  // namespace qm
