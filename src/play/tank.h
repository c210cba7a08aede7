#pragma once

#include <array>

namespace qm {
struct Game;

// Probes one pixel outside the tank's 41 x 41 square: corners and side middles.
struct ProbePoint {
  float dx;
  float dy;
};
inline constexpr std::array<ProbePoint, 8> kProbePoints = {{
    {-1, -1},
    {-1, 20},
    {-1, 41},
    {20, -1},
    {20, 41},
    {41, -1},
    {41, 20},
    {41, 41},
}};

// What the tank meets in the cell ahead, then the eight colour probes.
void check_tank_move(Game& game);
}  // namespace qm
