// How SDL's key and text events become the game's key presses, through the key table the
// hosts share. Printable characters come from text input, so they keep their case and the
// desktop's layout; the keys without a character come from key-down events. Pure functions
// over event fields, so they are tested without a window.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "hosts/common/host_keys.h"
#include "services/platform.h"

namespace qm {

struct KeyDown {
  SDL_Keycode sym = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  bool repeat = false;
};

// An SDL key-down event in the shared table's terms.
HostKeyDown host_key_of(const KeyDown& key);

// One key-down event on its own. A modifier key gives an empty press here.
inline KeyDownOutcome map_key_down(const KeyDown& key) {
  return map_host_key_down(host_key_of(key));
}

// F1's help: every key of the game and the window, in plain lines.
const char* key_help_text();

// The key events of a window in order (see HostKeyTranslator).
class KeyTranslator {
 public:
  KeyDownOutcome key_down(const KeyDown& key) { return keys_.key_down(host_key_of(key), key.sym); }
  std::optional<KeyPress> key_up(SDL_Keycode sym) {
    if (sym == SDLK_UNKNOWN) return std::nullopt;
    return keys_.key_up(sym);
  }
  std::vector<KeyPress> text_input(std::string_view utf8) { return map_text_input(utf8); }
  void focus_lost() { keys_.focus_lost(); }

 private:
  HostKeyTranslator keys_;
};

}  // namespace qm
