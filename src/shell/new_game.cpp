/*
 * Enters the game loop for good, either through start_new_game, which first sets the new-game
 * values, or through set_up_game directly.
 */
#include "game/game.h"
#include "labyrinth/frame.h"
#include "play/game_loop.h"
#include "shell/start_up.h"

namespace qm {

void start_new_game(Game& game) {
  set_new_game_values(game.state);
  set_up_game(game);
}

void set_up_game(Game& game) {
  set_game_start_values(game.state);
  game.svc.screen.set_screen_mode(12);
  game.svc.screen.clear_screen();
  draw_frame(game);
  run_game_loop(game);
}

}  // namespace qm
