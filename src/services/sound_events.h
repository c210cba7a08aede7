// What happens in the game that a host may sound: raised by the game where its rule
// happens, heard by the host's SoundSink. The game never waits on a sink and reads nothing
// back, so a host with sound and one without play the same game.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qm {

enum class SoundEvent {
  key_taken,     // set: the key set 1..4
  door_opened,   // set: the key set 1..4
  orb_strike,    // the orb reached the tank's cell; strength down by 13
  room_entered,  // a room drawn, before its wait for a key (the first room too)
  win,           // the exit reached
  loss,          // strength gone; the lose screen follows
  game_saved,    // both save files written
  fatal_report,  // the fatal error report shown
};

// The names the headless report writes, in the order of SoundEvent.
inline constexpr std::array<std::string_view, 8> kSoundEventNames = {
    "key_taken", "door_opened", "orb_strike", "room_entered",
    "win",       "loss",        "game_saved", "fatal_report",
};
inline constexpr std::size_t kSoundEventCount = kSoundEventNames.size();
static_assert(static_cast<std::size_t>(SoundEvent::fatal_report) + 1 == kSoundEventCount,
              "every event has a name");

inline std::string_view sound_event_name(SoundEvent event) {
  return kSoundEventNames[static_cast<std::size_t>(event)];
}

struct GameSound {
  SoundEvent event = SoundEvent::room_entered;
  int set = 0;  // the key set of a key or door, else 0

  bool operator==(const GameSound&) const = default;
};

// Implemented by the hosts beside their Platform. Called on the game's thread, at the
// moment the rule happens; must return at once.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void game_sound(const GameSound& sound) = 0;
};

}  // namespace qm
