// What happens in the game that a host may sound: raised by the game where its rule
// happens, heard by the host's SoundSink. The game never waits on a sink and reads nothing
// back, so a host with sound and one without play the same game.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qm {

enum class SoundEvent {
  KeyTaken,     // set: the key set 1..4
  DoorOpened,   // set: the key set 1..4
  OrbStrike,    // the orb reached the tank's cell; strength down by 13
  RoomEntered,  // a room drawn, before its wait for a key (the first room too)
  Win,          // the exit reached
  Loss,         // strength gone; the lose screen follows
  GameSaved,    // both save files written
  FatalReport,  // the fatal error report shown
};

// The names the headless report writes, in the order of SoundEvent.
inline constexpr std::array<std::string_view, 8> kSoundEventNames = {
    "key_taken", "door_opened", "orb_strike", "room_entered",
    "win",       "loss",        "game_saved", "fatal_report",
};
inline constexpr std::size_t kSoundEventCount = kSoundEventNames.size();
static_assert(static_cast<std::size_t>(SoundEvent::FatalReport) + 1 == kSoundEventCount,
              "every event has a name");

inline std::string_view sound_event_name(SoundEvent event) {
  return kSoundEventNames[static_cast<std::size_t>(event)];
}

struct GameSound {
  SoundEvent event = SoundEvent::RoomEntered;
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
