// A level check's route replayed in the real game, orbs and all, over a labyrinth in memory,
// as qmz levels check replays it: the route's script played, and where an orb spoils it,
// tuned room by room with clock lines, stops and presses. A replay takes what the one before
// it left, and gives that one's answer again when the script is the same and no room any of
// its runs was in has changed.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>

#include "level_check/incremental_check.h"
#include "level_check/level_check.h"

namespace qm {

struct RouteReplayOptions {
  // Only the script as given is played: no tuning.
  bool once = false;
  // Called after every run with the runs made so far.
  std::function<void(int runs)> progress;
};

// What a replay leaves for the next one; opaque.
class ReplayMemory;

struct RouteReplayResult {
  // won, how the last run ended, the runs made, what was added to the route, and when no run
  // won, why: among others a script that is no route as the check writes it, or one that
  // does not win even with the orbs left out.
  ReplayOutcome outcome;
  // The script that won; else the last one played (the route as given when none could be).
  std::string script;
  bool reused = false;  // the replay before stood, and nothing was played
  std::shared_ptr<const ReplayMemory> memory;
};

// Replays route_script, a winning route as check_labyrinth (or qmz levels check before its
// replay) writes it, over labyrinth. previous, when given, is an earlier replay; it is only
// read.
RouteReplayResult replay_route_script(const LabyrinthFiles& labyrinth,
                                      const std::string& route_script,
                                      const RouteReplayResult* previous,
                                      const RouteReplayOptions& options = {});

// The verdict as qmz levels check gives it after its replay: the replay noted, and the script
// the replayed one. A route whose replay does not win leaves the labyrinth winnable in the
// search, but not proven (level_check_exit_status 1).
void note_replay(const RouteReplayResult& replay, LevelCheckResult& verdict);

}  // namespace qm
