#include "game/game_state.h"

#include <cmath>

#include "services/key_codes.h"

namespace qm {

int to_index(float value) {
  // nearbyint follows the default rounding mode: to nearest, ties to even.
  return static_cast<int>(std::nearbyint(value));
}

void set_new_game_values(GameState& s) {
  s.room = 55;
  s.tank_y = 70;
  s.tank_x = 75;
  for (int i = 1; i <= 4; ++i) s.key_state[i] = kKeyNotFound;
  s.strength = 123;
}

void set_game_start_values(GameState& s) {
  s.speed_mode = kSpeedNormal;
  s.tank_facing = kNotMoved;
  s.show_debug = 0;
  s.ext_prefix = std::string(1, '\0');
  s.orb_heading = kOrbIdle;
  s.game_event = kEventNone;
  // The down arrow, as poll_key gives it: the game starts as if it had been pressed.
  s.move_command = s.ext_prefix + static_cast<char>(kScanDown);
}

}  // namespace qm
