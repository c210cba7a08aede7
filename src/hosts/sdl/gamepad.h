// A gamepad as the keyboard: the d-pad and the left stick give the arrow keys, A space,
// X "S", Start "P" and Back "Q", as the same key strings the keyboard gives, so they record
// and replay like keys. Pure functions over event fields, tested without a controller.
#pragma once

#include <SDL.h>

#include <optional>

#include "services/platform.h"

namespace qm {

// The key of a button press; nothing for a button without one.
std::optional<KeyPress> map_gamepad_button(SDL_GameControllerButton button);

// One controller's left stick: an arrow each time the stick is pushed into a direction,
// with some play between pushed and released so a stick held near the edge does not chatter.
class StickTranslator {
 public:
  // Pushed past this (of 32767) is a direction; back under kReleased it is let go.
  static constexpr int kPushed = 16000;
  static constexpr int kReleased = 8000;

  std::optional<KeyPress> axis_moved(SDL_GameControllerAxis axis, int value);

 private:
  int x_ = 0;  // -1 left, 0, 1 right
  int y_ = 0;  // -1 up, 0, 1 down
};

}  // namespace qm
