#include "hosts/sdl/key_mapping.h"

namespace qm {
namespace {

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
  // SDL sets SDLK_SCANCODE_MASK in the code of a key that has no character, so character keys lie
  // below it. Delete is 0x7F and would otherwise fall in the range.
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
      // Without Num Lock these keys type nothing. named_key has settled 8, 2, 4 and 6 before this
      // point, so a keypad 5 then ends as Other.
      return (mod & KMOD_NUM) != 0;
    default:
      return false;
  }
}

HostKey named_key(SDL_Keycode sym, Uint16 mod) {
  const bool numlock = (mod & KMOD_NUM) != 0;
  if ((mod & KMOD_CTRL) != 0) {
    // Plus is Shift+= on many layouts; Ctrl+= is taken for it too.
    if (sym == SDLK_PLUS || sym == SDLK_EQUALS || sym == SDLK_KP_PLUS) return HostKey::VolumeUp;
    if (sym == SDLK_MINUS || sym == SDLK_KP_MINUS) return HostKey::VolumeDown;
  }
  switch (sym) {
    case SDLK_UP:
      return HostKey::Up;
    case SDLK_DOWN:
      return HostKey::Down;
    case SDLK_LEFT:
      return HostKey::Left;
    case SDLK_RIGHT:
      return HostKey::Right;
    // Without Num Lock the keypad's 8, 2, 4 and 6 are arrows.
    case SDLK_KP_8:
      return numlock ? HostKey::Character : HostKey::Up;
    case SDLK_KP_2:
      return numlock ? HostKey::Character : HostKey::Down;
    case SDLK_KP_4:
      return numlock ? HostKey::Character : HostKey::Left;
    case SDLK_KP_6:
      return numlock ? HostKey::Character : HostKey::Right;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return HostKey::Enter;
    case SDLK_ESCAPE:
      return HostKey::Escape;
    case SDLK_BACKSPACE:
      return HostKey::Backspace;
    case SDLK_TAB:
      return HostKey::Tab;
    case SDLK_F11:
      return HostKey::Fullscreen;
    case SDLK_F12:
      return HostKey::Screenshot;
    case SDLK_F9:
      return HostKey::Mute;
    case SDLK_F1:
      return HostKey::Help;
    default:
      break;
  }
  if (is_modifier(sym)) return HostKey::Modifier;
  return types_text(sym, mod) ? HostKey::Character : HostKey::Other;
}

}  // namespace

// Columns by spaces: a message box shows a tab as a control glyph.
const char* key_help_text() {
  return "In play:\n"
         "  Arrow keys        drive (the tank keeps going)\n"
         "  Space             stop\n"
         "  P                 pause (any key goes on)\n"
         "  S                 slow speed on and off\n"
         "  G / g             hide / show the readouts\n"
         "  Q                 quit, with an offer to save\n"
         "\n"
         "On the menu: 1 new game, 2 restore the saved game, 3 the story, 4 quit.\n"
         "\n"
         "The window:\n"
         "  F1                these keys\n"
         "  F9                sound off and on\n"
         "  Ctrl+plus/minus   sound louder / softer\n"
         "  F11, Alt+Enter    fullscreen\n"
         "  F12               screenshot\n"
         "\n"
         "A gamepad: d-pad or left stick drive, A stops, X slow speed, Start pauses, Back quits.\n"
         "\n"
         "F1, Escape or Return closes this; the game waits meanwhile.";
}

HostKeyDown host_key_of(const KeyDown& key) {
  HostKeyDown down;
  down.key = named_key(key.sym, key.mod);
  // Only ASCII goes into the char. Keypad plus, whose code lies far above 0x80, is still a
  // Character but leaves down.character at its default.
  if (down.key == HostKey::Character && key.sym < 0x80) down.character = static_cast<char>(key.sym);
  down.alt = (key.mod & KMOD_ALT) != 0;
  down.ctrl = (key.mod & KMOD_CTRL) != 0;
  down.repeat = key.repeat;
  return down;
}

}  // namespace qm
