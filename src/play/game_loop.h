#pragma once

#include "game/game_state.h"

namespace qm {
struct Game;
[[noreturn]] void run_game_loop(Game& game);
void enter_room(Game& game);
// One pass of the per-move loop; true when the room has changed.
bool move_pass(Game& game);
void handle_command(Game& game);
void step_tank(Game& game, Direction direction);
void clear_play_area(Game& game);
void remove_orb(Game& game);
}  // namespace qm
