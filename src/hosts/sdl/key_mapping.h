// How SDL's key and text events become the game's key presses. Printable characters come
// from text input, so they keep their case and the desktop's layout; the keys without a
// character come from key-down events. Pure functions over event fields, so they are tested
// without a window.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "services/platform.h"

namespace qm {

struct KeyDown {
  SDL_Keycode sym = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  bool repeat = false;
};

// What a key-down event means. Window commands never reach the game.
enum class KeyDownAction {
  none,               // a key whose character arrives as text input, or one we ignore
  press,              // deliver `press` to the keyboard
  toggle_fullscreen,  // F11, Alt+Enter
  screenshot,         // F12
};

struct KeyDownOutcome {
  KeyDownAction action = KeyDownAction::none;
  KeyPress press;
};

// One key-down event on its own. A modifier key gives an empty press here.
KeyDownOutcome map_key_down(const KeyDown& key);

// One press per printable ASCII character of a text input event (UTF-8); characters outside
// ASCII are keys the game does not know and are dropped.
std::vector<KeyPress> map_text_input(std::string_view utf8);

// The key events of a window in order. A modifier key counts as a key press only when it
// is released without another key pressed meanwhile, so Alt+Enter, Ctrl+C and Shift+A give
// no extra press that would end a wait for a key.
class KeyTranslator {
 public:
  KeyDownOutcome key_down(const KeyDown& key);
  std::optional<KeyPress> key_up(SDL_Keycode sym);
  std::vector<KeyPress> text_input(std::string_view utf8) { return map_text_input(utf8); }
  // Alt+Tab away: the held modifier was no key press for the game.
  void focus_lost() { held_modifier_ = SDLK_UNKNOWN; }

 private:
  SDL_Keycode held_modifier_ = SDLK_UNKNOWN;
};

}  // namespace qm
