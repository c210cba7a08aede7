#include "hosts/sdl/key_mapping.h"

#include <string>

#include "services/key_codes.h"

namespace qm {
namespace {

KeyDownOutcome press(std::string key_string) {
  return {KeyDownAction::press, KeyPress{std::move(key_string)}};
}

KeyDownOutcome arrow(char scan_code) {
  return press(extended_key(scan_code));
}

bool is_modifier(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

// Keys whose character the desktop sends as text input (which carries the case and layout).
bool types_text(SDL_Keycode sym, Uint16 mod) {
  if (sym >= SDLK_SPACE && sym < SDLK_SCANCODE_MASK && sym != SDLK_DELETE) return true;
  switch (sym) {
    case SDLK_KP_DIVIDE:
    case SDLK_KP_MULTIPLY:
    case SDLK_KP_MINUS:
    case SDLK_KP_PLUS:
      return true;
    case SDLK_KP_0:
    case SDLK_KP_1:
    case SDLK_KP_2:
    case SDLK_KP_3:
    case SDLK_KP_4:
    case SDLK_KP_5:
    case SDLK_KP_6:
    case SDLK_KP_7:
    case SDLK_KP_8:
    case SDLK_KP_9:
    case SDLK_KP_PERIOD:
      return (mod & KMOD_NUM) != 0;
    default:
      return false;
  }
}

}  // namespace

KeyDownOutcome map_key_down(const KeyDown& key) {
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;

  // Window commands: a held key must not flip the screen or fill the directory.
  if (key.sym == SDLK_F11 || (enter && alt)) {
    return {key.repeat ? KeyDownAction::none : KeyDownAction::toggle_fullscreen, {}};
  }
  if (key.sym == SDLK_F12)
    return {key.repeat ? KeyDownAction::none : KeyDownAction::screenshot, {}};

  // A modifier alone ends a wait for a key but gives no key string; a held one does not
  // end wait after wait.
  if (is_modifier(key.sym)) return key.repeat ? KeyDownOutcome{} : press("");

  const bool numlock = (key.mod & KMOD_NUM) != 0;
  switch (key.sym) {
    case SDLK_UP:
      return arrow(kScanUp);
    case SDLK_DOWN:
      return arrow(kScanDown);
    case SDLK_LEFT:
      return arrow(kScanLeft);
    case SDLK_RIGHT:
      return arrow(kScanRight);
    case SDLK_KP_8:
      if (!numlock) return arrow(kScanUp);
      break;
    case SDLK_KP_2:
      if (!numlock) return arrow(kScanDown);
      break;
    case SDLK_KP_4:
      if (!numlock) return arrow(kScanLeft);
      break;
    case SDLK_KP_6:
      if (!numlock) return arrow(kScanRight);
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return press(character_key(kEnterCharacter));
    case SDLK_ESCAPE:
      return press(character_key(kEscapeCharacter));
    case SDLK_BACKSPACE:
      return press(character_key(kBackspaceCharacter));
    case SDLK_TAB:
      return press(character_key(kTabCharacter));
    default:
      break;
  }

  if (types_text(key.sym, key.mod)) {
    // With Ctrl held the desktop sends no text: Ctrl+C is the break key, any other such
    // key is a key without a key string.
    if (ctrl) return key.sym == SDLK_c ? press(character_key(kBreakCharacter)) : press("");
    return {};
  }
  // Function keys, Home, Delete, ... : keys without a character.
  return press("");
}

KeyDownOutcome KeyTranslator::key_down(const KeyDown& key) {
  if (is_modifier(key.sym)) {
    if (!key.repeat) held_modifier_ = key.sym;
    return {};
  }
  held_modifier_ = SDLK_UNKNOWN;
  return map_key_down(key);
}

std::optional<KeyPress> KeyTranslator::key_up(SDL_Keycode sym) {
  if (sym == SDLK_UNKNOWN || sym != held_modifier_) return std::nullopt;
  held_modifier_ = SDLK_UNKNOWN;
  return KeyPress{};
}

std::vector<KeyPress> map_text_input(std::string_view utf8) {
  std::vector<KeyPress> presses;
  for (const char ch : utf8) {
    const auto code = static_cast<unsigned char>(ch);
    // Bytes of characters outside ASCII are all 0x80 and above, so skipping them drops
    // exactly those characters.
    if (code >= 0x20 && code < 0x7F) presses.push_back(KeyPress{std::string(1, ch)});
  }
  return presses;
}

}  // namespace qm
