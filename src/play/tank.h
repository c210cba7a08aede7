#pragma once

namespace qm {
struct Game;
// What the tank meets in the cell ahead, then the eight colour probes.
void check_tank_move(Game& game);
// Puts the picture of the current facing with Xor; nothing for facing 9.
void erase_tank(Game& game);
}  // namespace qm
