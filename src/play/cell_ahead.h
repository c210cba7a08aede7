// The grid cell one step ahead of a moving picture, shared by the tank and the orb.
#pragma once

#include <cstdint>
#include <optional>

#include "game/room_grid.h"

namespace qm {

// From (row, column) one cell towards heading (1 north, 2 south, 3 west, 4 east; anything
// else stays), then the one-cell clamp at the grid's edges.
inline Cell cell_ahead(Cell cell, float heading) {
  if (heading == 1) cell.row = cell.row - 1;
  if (heading == 2) cell.row = cell.row + 1;
  if (heading == 3) cell.column = cell.column - 1;
  if (heading == 4) cell.column = cell.column + 1;
  if (cell.row == 0) cell.row = 1;
  if (cell.row == 10) cell.row = 9;
  if (cell.column == 0) cell.column = 1;
  if (cell.column == 13) cell.column = 12;
  return cell;
}

// The code of a cell, or nothing for a cell the clamp could not bring into the grid (only a
// restored position far outside the play area gets there); such a cell holds no code.
inline std::optional<std::int16_t> grid_code(const RoomGrid& grid, Cell cell) {
  if (!(cell.row >= 1 && cell.row <= kGridRows && cell.column >= 1 &&
        cell.column <= kGridColumns)) {
    return std::nullopt;
  }
  return grid.at(static_cast<int>(cell.row), static_cast<int>(cell.column));
}

}  // namespace qm
