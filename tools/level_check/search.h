// The level check's search: every state the tank can reach from a new game, found by running
// the game's own passes room by room, and a way to the win. This is all the rest of the
// check sees of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
  bool wear_limit = false;        // not proven for the wear: rooms worn as far as they could be win
  bool memory_limit = false;      // stopped at the memory bound
  std::vector<SearchStep> steps;  // won: the first pass's state, then one a pass
  int win_direction = 0;          // the arrow of the winning pass, after the last step
  std::set<int> rooms_reached;
  std::array<bool, 5> key_taken{};  // by key set, anywhere in the search
  std::array<bool, 5> door_opened{};
  std::int64_t states = 0;           // states of the rooms' looks reached
  std::int64_t states_searched = 0;  // of those, the ones this search made passes from
  int looks_searched = 0;            // looks searched in this search, rather than kept
  std::set<int> rooms_searched;      // the rooms of those looks
  std::int64_t table_bytes = 0;      // the state tables' size at the end
  std::int64_t screens_drawn = 0;
  std::int64_t brushing_states = 0;
  bool searched_brushing = false;
  bool searched_wear = false;  // the wear could be seen, and was searched
};

// The rooms' looks a search found, for the next search to take what it can; opaque.
class SearchMemory;
using SearchMemoryPtr = std::shared_ptr<SearchMemory>;
SearchMemoryPtr new_search_memory();
// Another memory holding the same looks. Searches only add to a look what holds for it
// wherever it lies, so the two may be used apart (one search at a time).
SearchMemoryPtr copy_search_memory(const SearchMemoryPtr& memory);

// Searches from booted, a game at its first pass with every orb gone, over the data
// directory's files. memory, when given, holds looks of earlier searches over the same
// pictures, and is left holding this search's.
SearchFound search_labyrinth(const LevelCheckOptions& options, HostFiles& files, Game& booted,
                             const SearchMemoryPtr& memory = nullptr);

}  // namespace qm::level_check
