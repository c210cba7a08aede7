#include "hosts/common/host_keys.h"

#include <string>

#include "services/key_codes.h"

namespace qm {
namespace {

KeyDownOutcome press(std::string key_string) {
  return {KeyDownAction::Press, KeyPress{std::move(key_string)}};
}

KeyDownOutcome arrow(char scan_code) {
  return press(extended_key(scan_code));
}

}  // namespace

KeyDownOutcome map_host_key_down(const HostKeyDown& key) {
  // Window commands: a held key must not flip the screen or fill the directory.
  const auto command = [&](KeyDownAction action) {
    return KeyDownOutcome{key.repeat ? KeyDownAction::None : action, {}};
  };
  switch (key.key) {
    case HostKey::Fullscreen:
      return command(KeyDownAction::ToggleFullscreen);
    case HostKey::Screenshot:
      return command(KeyDownAction::Screenshot);
    case HostKey::Mute:
      return command(KeyDownAction::ToggleMute);
    case HostKey::Help:
      return command(KeyDownAction::ShowHelp);
    // Held, the volume goes on changing, as a desktop's volume keys do.
    case HostKey::VolumeUp:
      return {KeyDownAction::VolumeUp, {}};
    case HostKey::VolumeDown:
      return {KeyDownAction::VolumeDown, {}};
    case HostKey::Enter:
      return key.alt ? command(KeyDownAction::ToggleFullscreen)
                     : press(character_key(kEnterCharacter));
    case HostKey::Modifier:
      // A modifier alone ends a wait for a key but gives no key string; a held one does not
      // end wait after wait.
      return key.repeat ? KeyDownOutcome{} : press("");
    case HostKey::Up:
      return arrow(kScanUp);
    case HostKey::Down:
      return arrow(kScanDown);
    case HostKey::Left:
      return arrow(kScanLeft);
    case HostKey::Right:
      return arrow(kScanRight);
    case HostKey::Escape:
      return press(character_key(kEscapeCharacter));
    case HostKey::Backspace:
      return press(character_key(kBackspaceCharacter));
    case HostKey::Tab:
      return press(character_key(kTabCharacter));
    case HostKey::Character:
      // With Ctrl held no text comes: Ctrl+C is the break key, any other such key is a key
      // without a key string.
      if (key.ctrl) return key.character == 'c' ? press(character_key(kBreakCharacter)) : press("");
      return {};
    case HostKey::Other:
      break;
  }
  return press("");
}

KeyDownOutcome HostKeyTranslator::key_down(const HostKeyDown& key, std::int64_t physical) {
  if (key.key == HostKey::Modifier) {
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
