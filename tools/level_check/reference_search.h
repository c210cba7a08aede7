// The plain search, the judge of the fast one: the whole game after every pass (its state
// record, the room's grid, every pixel and the text of the screen, the random seed), with
// every key the game acts on tried at every pass and none, breadth first, through the game's
// own passes and room entries, with the orbs out as the fast search plays. No state stands
// for another: two are one only when all of that is equal. It is slow and needs much memory
// (about 2 kB a state), so it judges small labyrinths.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "services/host_files.h"

namespace qm::level_check {

struct ReferenceOptions {
  // The search stops, without a verdict, once it holds this many states.
  std::int64_t max_states = 2'000'000;
  // S, G and g are tried too: they change no place the tank can reach in a game without orbs,
  // but what they draw (the debug readouts) is seen by the tank's probes. Each makes the
  // states many times more.
  bool every_key = true;
  // The fields every pass writes before anything reads them (the tank's place at the pass
  // start, its cell, the key read, the command) tell states apart too. Off, they are set to
  // one value in every state: a test checks that the verdicts agree either way.
  bool keep_written_fields = false;
};

struct ReferenceFound {
  bool won = false;
  bool limit_hit = false;
  std::string error;  // the game could not start
  // The fewest passes to the win, and one such way, pass by pass: the key pressed at its
  // start as a headless script names it ("" none), and whether it ends in a room's wait.
  std::int64_t win_passes = 0;
  struct Pass {
    std::string key;
    bool enters_room = false;
  };
  std::vector<Pass> win_way;
  std::set<int> rooms_reached;
  std::array<bool, 5> key_taken{};  // by key set
  std::array<bool, 5> door_opened{};
  std::int64_t states = 0;
};

// Searches the labyrinth of files (levels.001 and the 28 pictures) from a new game.
ReferenceFound reference_search(HostFiles& files, const ReferenceOptions& options = {});

// The way found as a script of the headless run: the clock, a new game, then the keys pass by
// pass (a key at every room's wait), and a key for the win screen.
std::string reference_script(const ReferenceFound& found);

}  // namespace qm::level_check
