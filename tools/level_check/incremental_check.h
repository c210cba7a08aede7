// The level check over a labyrinth in memory, for an editor whose verdict follows every edit:
// no files, no replay, one thread by default (a page has no shared memory), a state limit and
// progress. Each check takes what the one before it left, and searches again only when the
// edit can have changed what it found. The verdict (winnable or not, and what is never
// reached) is always the one a check from scratch gives; a winnable labyrinth's route is one
// that wins, though a check from scratch may find a shorter one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "level_check/level_check.h"

namespace qm {

// A labyrinth as the game reads it: the room file and the 28 sprite files, by their names in
// the data directory ("levels.001", "tankn.001", ..., "menu01.123"), as bytes.
struct LabyrinthFiles {
  std::map<std::string, std::vector<std::uint8_t>> files;

  // The data directory's 29 files read into memory; false and a one-line error when one of
  // them cannot be read.
  static bool read_directory(const std::string& dir, LabyrinthFiles& out, std::string& error);
};

// How far a check has got, for a page to show.
struct CheckProgress {
  std::int64_t states = 0;  // states searched so far in this check
  int rooms_searched = 0;   // rooms whose moves were searched in this check
  int rooms_reused = 0;     // rooms whose moves were taken from the check before
};

struct IncrementalCheckOptions {
  // The search stops, with the status search_limit, once it holds this many states, or this
  // many bytes (LevelCheckOptions::max_memory).
  std::int64_t max_states = LevelCheckOptions{}.max_states;
  std::int64_t max_memory = LevelCheckOptions{}.max_memory;
  // Threads that search rooms; 0: as many as the CPUs this process may run on, at most 8.
  int threads = 1;
  // Drawn rooms kept at once, as in LevelCheckOptions.
  int screens_kept = LevelCheckOptions{}.screens_kept;
  // Time of day the route's script sets, in hundredths.
  std::int64_t clock = 12LL * 60 * 60 * 100;
  // Called on the checking thread now and then while it searches, and once at the end.
  std::function<void(const CheckProgress&)> progress;
};

// What a check leaves for the next one; opaque.
class CheckMemory;

struct IncrementalCheckResult {
  // The verdict, and with it the route (winnable: its passes, rooms and events, and in
  // script the route as a headless script, not replayed) or what is never reached (keys,
  // doors, the exit, rooms). Bad input gives status bad_input and a one-line error.
  LevelCheckResult verdict;
  CheckProgress progress;  // the counts at the end
  std::shared_ptr<const CheckMemory> memory;
};

// Checks labyrinth. previous, when given, is the result of an earlier check (of this
// labyrinth before an edit, or of any other); it is only read.
IncrementalCheckResult check_labyrinth(const LabyrinthFiles& labyrinth,
                                       const IncrementalCheckResult* previous,
                                       const IncrementalCheckOptions& options = {});

}  // namespace qm
