// The level check: whether a data directory's labyrinth can be won from a new game, found by
// driving the game's own operations over every state the tank can reach, and the route it
// finds written as a script of the headless run and replayed in the real game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct LevelCheckOptions {
  std::filesystem::path dir = ".";  // the data directory: 28 sprite files and levels.001
  // Where to write the winning script; the route is replayed only when one is asked for.
  std::optional<std::filesystem::path> script_out;
  std::int64_t clock = 12LL * 60 * 60 * 100;  // time of day of the replay, in hundredths
  // The search stops, with no verdict, once it has made passes from this many states; by
  // default only the memory bound stops it.
  std::int64_t max_states = std::numeric_limits<std::int64_t>::max();
  // The search stops, with no verdict, once what it holds (its tables, the rooms' screens and
  // what the threads keep for a wave) passes this many bytes: a labyrinth too large for the
  // machine ends in a verdict that says so, not in a process out of memory.
  std::int64_t max_memory = 2'000'000'000;
  // Drawn rooms kept at once (two screens of 300 KB each); rooms beyond it are drawn again
  // when they are needed. The search takes its rooms one at a time: more keep memory for
  // few draws saved (48 drew 2,432 rooms where 4 drew 2,522, on 100 rooms with doors).
  int screens_kept = 4;
  // Threads that search rooms; 0: as many as the CPUs this process may run on, at most 8.
  int threads = 0;
  // For tests: after every pass compare the screen with the room as drawn, make every room
  // change found on the spare game again as a whole pass on the room's own, and make the
  // passes of every facing kept as one state; any difference throws. One thread.
  bool verify_screens = false;
  // For tests: skip the replay tuning and keep only the first replay's outcome.
  bool replay_once = false;
  // For tests: false keeps states that differ in facing alone apart.
  bool merge_facings = true;
  // For tests: the search goes on past the first win, so that what it reaches is all the
  // tank can reach.
  bool explore_all = false;
  // Called by the first worker now and then with the states searched so far, and the rooms
  // whose looks it has searched (with one thread, all of them).
  std::function<void(std::int64_t states, int rooms)> progress;
};

// What happened at one point of the route.
struct RouteEvent {
  enum class Kind { Key, Door, Exit };
  Kind kind = Kind::Key;
  std::int16_t code = 0;  // the tile code taken, opened or reached
  int key_set = 0;        // 1..4 for keys and doors
  int room = 0;
  std::int64_t pass = 0;  // the pass in which it happened, counted from 1
};

// A key set the search never took the key of, or never opened the door of.
struct UnreachedItem {
  std::int16_t code = 0;
  int key_set = 0;
  std::vector<int> rooms;  // where cells of that code lie
};

struct ReplayOutcome {
  bool won = false;
  std::string ended;                 // "win", "lose", "fatal", "" while it still ran at the end
  std::int64_t passes = 0;           // passes of the replay
  float strength = 0;                // at the end
  std::int64_t clock = 0;            // the clock set at the start
  std::vector<std::string> changes;  // clock lines and waits added to the route as found
  int runs = 0;                      // replays made
  std::string failure;               // why no replay won, when none did
};

struct LevelCheckResult {
  enum class Status { Winnable, NotWinnable, BadInput, SearchLimit };
  Status status = Status::BadInput;
  std::string error;  // bad input: what is wrong

  // The route (winnable).
  std::int64_t passes = 0;
  std::vector<int> route_rooms;  // distinct rooms along the route, in the order first entered
  std::vector<RouteEvent> route_events;
  // The route lets the tank's picture lie over drawn pixels, which the real game wears away;
  // only the replay can tell whether it still holds.
  bool route_brushes_pixels = false;

  // Not winnable: what the search never did.
  std::vector<UnreachedItem> keys_never_taken;
  std::vector<UnreachedItem> doors_never_opened;
  bool exit_reached = false;
  std::vector<int> exit_rooms;  // rooms holding an Exit cell

  std::vector<int> rooms_reachable;
  std::vector<int> rooms_never_reached;

  std::int64_t states_searched = 0;
  std::int64_t screens_drawn = 0;    // rooms drawn for the search, redraws after eviction included
  std::int64_t brushing_states = 0;  // states whose tank picture lies over drawn pixels
  bool searched_brushing = false;    // the strict search found nothing and brushing was let in
  // The tank could wear away pixels a probe reads, and rooms worn as far as they could be were
  // searched: what they reach (rooms, keys, doors) is all the game may reach, and maybe more.
  bool searched_wear = false;
  bool stopped_by_wear = false;  // not proven: rooms worn as far as they could be are won
  // Not proven: the search stopped at max_memory, which it echoes; the states it had then are
  // states_searched.
  bool stopped_by_memory = false;
  std::int64_t max_memory = 0;
  double seconds = 0;

  std::string script;  // the written script (with script_out)
  std::optional<ReplayOutcome> replay;
};

LevelCheckResult check_levels(const LevelCheckOptions& options);

// The verdict line, then the summary lines, each ending in a line end.
std::string level_check_text(const LevelCheckResult& result);

// 0 winnable (and, with a script, the replay won), 1 not, 2 bad input.
int level_check_exit_status(const LevelCheckResult& result);

}  // namespace qm
