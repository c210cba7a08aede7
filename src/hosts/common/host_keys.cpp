#include "hosts/common/host_keys.h"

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

}  // namespace

KeyDownOutcome map_host_key_down(const HostKeyDown& key) {
  // Window commands: a held key must not flip the screen or fill the directory.
  const auto command = [&](KeyDownAction action) {
    return KeyDownOutcome{key.repeat ? KeyDownAction::none : action, {}};
  };
  switch (key.key) {
    case HostKey::fullscreen:
      return command(KeyDownAction::toggle_fullscreen);
    case HostKey::screenshot:
      return command(KeyDownAction::screenshot);
    case HostKey::mute:
      return command(KeyDownAction::toggle_mute);
    case HostKey::help:
      return command(KeyDownAction::show_help);
    case HostKey::enter:
      return key.alt ? command(KeyDownAction::toggle_fullscreen)
                     : press(character_key(kEnterCharacter));
    case HostKey::modifier:
      // A modifier alone ends a wait for a key but gives no key string; a held one does not
      // end wait after wait.
      return key.repeat ? KeyDownOutcome{} : press("");
    case HostKey::up:
      return arrow(kScanUp);
    case HostKey::down:
      return arrow(kScanDown);
    case HostKey::left:
      return arrow(kScanLeft);
    case HostKey::right:
      return arrow(kScanRight);
    case HostKey::escape:
      return press(character_key(kEscapeCharacter));
    case HostKey::backspace:
      return press(character_key(kBackspaceCharacter));
    case HostKey::tab:
      return press(character_key(kTabCharacter));
    case HostKey::character:
      // With Ctrl held no text comes: Ctrl+C is the break key, any other such key is a key
      // without a key string.
      if (key.ctrl) return key.character == 'c' ? press(character_key(kBreakCharacter)) : press("");
      return {};
    case HostKey::other:
      break;
  }
  return press("");
}

KeyDownOutcome HostKeyTranslator::key_down(const HostKeyDown& key, std::int64_t physical) {
  if (key.key == HostKey::modifier) {
    if (!key.repeat) held_modifier_ = physical;
    return {};
  }
  held_modifier_.reset();
  return map_host_key_down(key);
}

std::optional<KeyPress> HostKeyTranslator::key_up(std::int64_t physical) {
  if (!held_modifier_ || *held_modifier_ != physical) return std::nullopt;
  held_modifier_.reset();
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
