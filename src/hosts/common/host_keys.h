// What a key-down event means to the game, shared by every host that has a real keyboard (the
// window and the page). Each host names its keys in these terms (SDL key
// codes, the browser's KeyboardEvent.key) and gets the same key strings and window commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "services/platform.h"

namespace qm {

// A key as the table knows it. character: a key that types a printable character, which
// arrives as text (SDL's text input, the browser's key value) and keeps its case there.
enum class HostKey {
  Other,  // a key without a character: F2, Home, Delete, ...
  Character,
  Up,
  Down,
  Left,
  Right,
  Enter,
  Escape,
  Backspace,
  Tab,
  Fullscreen,  // F11
  Screenshot,  // F12
  Mute,        // F9
  Help,        // F1
  VolumeUp,    // Ctrl+plus
  VolumeDown,  // Ctrl+minus
  Modifier,    // Shift, Ctrl, Alt, the system key, the lock keys
};

struct HostKeyDown {
  HostKey key = HostKey::Other;
  // For HostKey::character: the key's character as typed without Shift, if it is ASCII.
  char character = 0;
  bool alt = false;
  bool ctrl = false;
  bool repeat = false;
};

// What a key-down event means. Window commands never reach the game.
enum class KeyDownAction {
  None,              // a key whose character arrives as text, or one we ignore
  Press,             // deliver `press` to the keyboard
  ToggleFullscreen,  // F11, Alt+Enter
  Screenshot,        // F12
  ToggleMute,        // F9
  ShowHelp,          // F1: the window's key help
  VolumeUp,          // Ctrl+plus, held or not
  VolumeDown,        // Ctrl+minus
};

struct KeyDownOutcome {
  KeyDownAction action = KeyDownAction::None;
  KeyPress press;
};

// One key-down event on its own. A modifier key gives an empty press here.
KeyDownOutcome map_host_key_down(const HostKeyDown& key);

// One press per printable ASCII character of typed text (UTF-8); characters outside ASCII
// are keys the game does not know and are dropped.
std::vector<KeyPress> map_text_input(std::string_view utf8);

// The key events of a keyboard in order. A modifier key counts as a key press only when it
// is released without another key pressed meanwhile, so Alt+Enter, Ctrl+C and Shift+A give
// no extra press that would end a wait for a key. physical tells keys apart (left and right
// Shift are two keys); any number the host keeps for a key.
class HostKeyTranslator {
 public:
  KeyDownOutcome key_down(const HostKeyDown& key, std::int64_t physical);
  std::optional<KeyPress> key_up(std::int64_t physical);
  // Alt+Tab away: the held modifier was no key press for the game.
  void focus_lost() { held_modifier_.reset(); }

 private:
  std::optional<std::int64_t> held_modifier_;
};

}  // namespace qm
