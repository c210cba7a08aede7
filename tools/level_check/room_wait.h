// A game caught at a room's wait for a key, as a run of a script reached it, so that other
// runs of scripts that begin the same way go on from there instead of playing it all again.
//
// Every room's wait is met at the same place in the game's code (the room loop, after the
// room is drawn) with nothing of the play held in its calls, and the game opens files only
// while it loads a room, pictures or a save. So at such a wait the game is what its data
// holds: put that data into a game at another room's wait, and the script read on from the
// same line, and it plays on exactly as the run it came from would have.
#pragma once

#include <bitset>
#include <memory>
#include <utility>

#include "game/game.h"
#include "hosts/headless/headless_platform.h"
#include "services/services.h"

namespace qm::level_check {

struct RoomWait {
  GameState state;
  RoomGrid grid;
  IntArray robostat;
  Screen screen;
  Keyboard::State keyboard;
  RandomGenerator random;
  HeadlessPlatform::Position script;
  std::bitset<kRoomCount + 1> rooms;  // the rooms the run had been in

  // Whether two are the same game at the same point of the same script.
  bool operator==(const RoomWait& other) const;
};

std::shared_ptr<const RoomWait> catch_room_wait(const Game& game, const HeadlessPlatform& headless,
                                                const std::bitset<kRoomCount + 1>& rooms);

// Puts the caught game into game, which must stand at a room's wait itself, and headless
// (whose script must begin with the lines the caught run had read) at its place.
void go_on_from(const RoomWait& wait, Game& game, HeadlessPlatform& headless);

// Tells a run whether the wait it meets is a room's: the game sounds the room's entry just
// before it waits.
class RoomEntryEar final : public SoundSink {
 public:
  void game_sound(const GameSound& sound) override {
    heard_entry_ = sound.event == SoundEvent::RoomEntered;
  }
  // Whether the entry was the last thing heard since the last call.
  bool take_entry() { return std::exchange(heard_entry_, false); }

 private:
  bool heard_entry_ = false;
};

}  // namespace qm::level_check
