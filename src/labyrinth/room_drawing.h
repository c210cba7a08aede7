#pragma once

namespace qm {
struct Game;
// Paints the current grid, applies the key and door rules, places the orb.
void draw_room(Game& game);
}  // namespace qm
