#include "hosts/web/dom_keys.h"

#include <array>
#include <functional>
#include <string>
#include <utility>

namespace qm {
namespace {

// The number of UTF-8 characters in text.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

HostKey named_key(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, HostKey>, 23> kNames{{
      {"ArrowUp", HostKey::Up},
      {"ArrowDown", HostKey::Down},
      {"ArrowLeft", HostKey::Left},
      {"ArrowRight", HostKey::Right},
      {"Enter", HostKey::Enter},
      {"Escape", HostKey::Escape},
      {"Backspace", HostKey::Backspace},
      {"Tab", HostKey::Tab},
      {"F11", HostKey::Fullscreen},
      {"F12", HostKey::Screenshot},
      {"F9", HostKey::Mute},
      {"Shift", HostKey::Modifier},
      {"Control", HostKey::Modifier},
      {"Alt", HostKey::Modifier},
      {"AltGraph", HostKey::Modifier},
      {"Meta", HostKey::Modifier},
      {"OS", HostKey::Modifier},
      {"Super", HostKey::Modifier},
      {"Hyper", HostKey::Modifier},
      {"Fn", HostKey::Modifier},
      {"CapsLock", HostKey::Modifier},
      {"NumLock", HostKey::Modifier},
      {"ScrollLock", HostKey::Modifier},
  }};
  for (const auto& [name, host_key] : kNames) {
    if (name == key) return host_key;
  }
  return characters(key) == 1 ? HostKey::Character : HostKey::Other;
}

std::int64_t physical(const DomKeyEvent& event) {
  return static_cast<std::int64_t>(
      std::hash<std::string_view>{}(event.code.empty() ? event.key : event.code));
}

}  // namespace

HostKeyDown host_key_of_dom(const DomKeyEvent& event) {
  HostKeyDown down;
  down.key = named_key(event.key);
  if (down.key == HostKey::Character && event.key.size() == 1) {
    char c = event.key[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    down.character = c;
  }
  // AltGr arrives as Ctrl+Alt on some systems; the character it types is text, as on a
  // desktop.
  const bool alt_graph = down.key == HostKey::Character && event.ctrl && event.alt;
  down.alt = event.alt && !alt_graph;
  down.ctrl = event.ctrl && !alt_graph;
  down.repeat = event.repeat;
  return down;
}

DomKeyResult DomKeyboard::key_down(const DomKeyEvent& event) {
  DomKeyResult result;
  // The system key's shortcuts belong to the browser and the desktop.
  if (event.meta) return result;
  const HostKeyDown key = host_key_of_dom(event);
  const KeyDownOutcome outcome = keys_.key_down(key, physical(event));
  switch (outcome.action) {
    case KeyDownAction::Press:
      result.presses.push_back(outcome.press);
      // A key without a key string still ends a wait, and the browser keeps it: F5 reloads.
      result.browser_default = outcome.press.key_string.empty();
      break;
    case KeyDownAction::ToggleFullscreen:
      // F11 is the browser's own fullscreen; Alt+Enter the page asks for.
      if (key.key == HostKey::Enter) {
        result.request_fullscreen = true;
        result.browser_default = false;
      }
      break;
    case KeyDownAction::Screenshot:  // F12: the browser's developer tools
    case KeyDownAction::ShowHelp:    // F1: the page has its Keys panel
    case KeyDownAction::VolumeUp:    // the page has its slider; Ctrl+plus zooms
    case KeyDownAction::VolumeDown:
      break;
    case KeyDownAction::ToggleMute:
      result.toggle_mute = true;
      result.browser_default = false;
      break;
    case KeyDownAction::None:
      if (key.key == HostKey::Character && !key.ctrl) {
        result.presses = map_text_input(event.key);
        result.browser_default = result.presses.empty();
      }
      break;
  }
  return result;
}

DomKeyResult DomKeyboard::key_up(const DomKeyEvent& event) {
  DomKeyResult result;
  if (auto press = keys_.key_up(physical(event))) result.presses.push_back(*press);
  return result;
}

}  // namespace qm
