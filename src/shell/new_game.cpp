#include "labyrinth/frame.h"
#include "play/game_loop.h"
#include "game/game.h"
#include "shell/start_up.h"

namespace qm {

void start_new_game(Game& game) {
  GameState& s = game.state;
  s.room = 55;
  s.tank_y = 70;
  s.tank_x = 75;
  for (int i = 1; i <= 4; ++i) s.key_state[i] = 1;
  s.strength = 123;
  set_up_game(game);
}

void set_up_game(Game& game) {
  GameState& s = game.state;
  s.speed_mode = 1;
  s.tank_facing = 9;
  s.show_debug = 0;
  s.ext_prefix = std::string(1, '\0');
  s.orb_heading = 5;
  s.game_event = 0;
  // The down arrow, as poll_key gives it: the game starts as if it had been pressed.
  s.move_command = s.ext_prefix + static_cast<char>(kScanDown);
  game.svc.screen.set_screen_mode(12);
  game.svc.screen.clear_screen();
  draw_frame(game);
  run_game_loop(game);
}

}  // namespace qm
