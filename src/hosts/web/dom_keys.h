// How the browser's keyboard events become the game's key presses, through the key table the
// hosts share. The browser's KeyboardEvent.key already carries the layout, the case and the
// keypad's Num Lock; a key the game gets no key string from stays the browser's (F5, F11,
// Ctrl+R, ...). Pure functions over event fields, so they are tested outside a browser.
#pragma once

#include <string_view>
#include <vector>

#include "hosts/common/host_keys.h"
#include "services/platform.h"

namespace qm {

struct DomKeyEvent {
  std::string_view key;   // KeyboardEvent.key: "a", "A", "ArrowUp", "Shift", "F5", ...
  std::string_view code;  // KeyboardEvent.code: "KeyA", "ShiftLeft", ... (tells keys apart)
  bool alt = false;
  bool ctrl = false;
  bool meta = false;
  bool repeat = false;
};

// A keydown event in the shared table's terms.
HostKeyDown host_key_of_dom(const DomKeyEvent& event);

struct DomKeyResult {
  std::vector<KeyPress> presses;
  bool browser_default = true;      // leave the key to the browser (no preventDefault)
  bool request_fullscreen = false;  // Alt+Enter: the page goes fullscreen
  bool toggle_mute = false;         // F9: the sound off or on
};

// The keyboard events of a page in order.
class DomKeyboard {
 public:
  DomKeyResult key_down(const DomKeyEvent& event);
  DomKeyResult key_up(const DomKeyEvent& event);
  void focus_lost() { keys_.focus_lost(); }

 private:
  HostKeyTranslator keys_;
};

}  // namespace qm
