#pragma once

namespace qm {
struct Game;
// Moves the game into the neighbouring room when the tank crosses an edge of the play area.
void check_room_edges(Game& game);
}  // namespace qm
