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
      {"ArrowUp", HostKey::up},       {"ArrowDown", HostKey::down},
      {"ArrowLeft", HostKey::left},   {"ArrowRight", HostKey::right},
      {"Enter", HostKey::enter},      {"Escape", HostKey::escape},
      {"Backspace", HostKey::backspace}, {"Tab", HostKey::tab},
      {"F11", HostKey::fullscreen},   {"F12", HostKey::screenshot},
      {"F9", HostKey::mute},
      {"Shift", HostKey::modifier},   {"Control", HostKey::modifier},
      {"Alt", HostKey::modifier},     {"AltGraph", HostKey::modifier},
      {"Meta", HostKey::modifier},    {"OS", HostKey::modifier},
      {"Super", HostKey::modifier},   {"Hyper", HostKey::modifier},
      {"Fn", HostKey::modifier},      {"CapsLock", HostKey::modifier},
      {"NumLock", HostKey::modifier}, {"ScrollLock", HostKey::modifier},
  }};
  for (const auto& [name, host_key] : kNames) {
    if (name == key) return host_key;
  }
  return characters(key) == 1 ? HostKey::character : HostKey::other;
}

std::int64_t physical(const DomKeyEvent& event) {
  return static_cast<std::int64_t>(
      std::hash<std::string_view>{}(event.code.empty() ? event.key : event.code));
}

}  // namespace

HostKeyDown host_key_of_dom(const DomKeyEvent& event) {
  HostKeyDown down;
  down.key = named_key(event.key);
  if (down.key == HostKey::character && event.key.size() == 1) {
    char c = event.key[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    down.character = c;
  }
  // AltGr arrives as Ctrl+Alt on some systems; the character it types is text, as on a
  // desktop.
  const bool alt_graph = down.key == HostKey::character && event.ctrl && event.alt;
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
    case KeyDownAction::press:
      result.presses.push_back(outcome.press);
      // A key without a key string still ends a wait, and the browser keeps it: F5 reloads.
      result.browser_default = outcome.press.key_string.empty();
      break;
    case KeyDownAction::toggle_fullscreen:
      // F11 is the browser's own fullscreen; Alt+Enter the page asks for.
      if (key.key == HostKey::enter) {
        result.request_fullscreen = true;
        result.browser_default = false;
      }
      break;
    case KeyDownAction::screenshot:  // F12: the browser's developer tools
    case KeyDownAction::show_help:   // F1: the page has its Keys panel
      break;
    case KeyDownAction::toggle_mute:
      result.toggle_mute = true;
      result.browser_default = false;
      break;
    case KeyDownAction::none:
      if (key.key == HostKey::character && !key.ctrl) {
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
