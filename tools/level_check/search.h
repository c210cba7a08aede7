// The level check's search: every state the tank can reach from a new game, found by running
// the game's own passes, and the shortest way to the win. This is all the rest of the check
// sees of it.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "game/game.h"
#include "level_check/level_check.h"
#include "services/host_files.h"

namespace qm::level_check {

// A state on the winning way, and the pass that led to it.
struct SearchStep {
  int room = 0;
  std::array<float, 5> keys{};
  int x = 0;
  int y = 0;
  int facing = 0;
  int direction = 0;               // the arrow of the pass that made it; 0 a room change
  bool brushing = false;           // the tank's picture lies over drawn pixels
  std::vector<RouteEvent> events;  // keys taken and doors opened by that pass (pass unset)
};

struct SearchFound {
  bool won = false;
  bool limit_hit = false;
  std::vector<SearchStep> steps;  // won: the first pass's state, then one a pass
  int win_direction = 0;          // the arrow of the winning pass, after the last step
  std::set<int> rooms_reached;
  std::array<bool, 5> key_taken{};  // by key set, anywhere in the search
  std::array<bool, 5> door_opened{};
  std::int64_t states = 0;
  std::int64_t table_bytes = 0;  // the state tables' size at the end
  std::int64_t screens_drawn = 0;
  std::int64_t brushing_states = 0;
  bool searched_brushing = false;
};

// Searches from booted, a game at its first pass with every orb gone, over the data
// directory's files.
SearchFound search_labyrinth(const LevelCheckOptions& options, HostFiles& files, Game& booted);

}  // namespace qm::level_check
