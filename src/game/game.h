// Everything a running game shares: the services, the state record, the current room's
// grid, the orb table and the picture slots. Lives for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "game/game_state.h"
#include "game/room_grid.h"
#include "game/sprite_catalogue.h"
#include "services/services.h"

namespace qm {

inline constexpr int kRobostatEntries = 108;
inline constexpr std::int16_t kOrbAlive = 0;  // a robostat entry
inline constexpr std::int16_t kOrbGone = 9;

struct Game {
  explicit Game(Services& services) : svc(services) {}

  Services& svc;
  GameState state;
  RoomGrid grid;
  IntArray robostat;  // 1..108: 0 orb alive, 9 destroyed
  SpriteCatalogue sprites;
  std::string save_directory;  // where the saved pair lives; empty: the current directory

  const Sprite& sprite(SpriteId id) const { return sprites[id]; }
};

}  // namespace qm
