#pragma once

namespace qm {
struct Game;
// What the tank meets in the cell ahead, then the eight colour probes.
void check_tank_move(Game& game);
}  // namespace qm
