// A level check's verdict as the editor page reads it: a plain object (the route of a winning
// script is drawn from its replay), and a replay's, with the route traced in the real game
// over the data folder the check ran on.
#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

#include "level_check/level_check.h"
#include "level_check/route_replay.h"

namespace qm {

emscripten::val verdict_object(const LevelCheckResult& result);

// A replay of route as the page reads it: its outcome, the script to watch, and where the tank
// goes when the real game plays that script, orbs and all (when no replay won, the route as
// the check found it, with the orbs left out).
emscripten::val replay_object(const RouteReplayResult& replay, const std::string& route,
                              const std::string& data_folder);

// Puts levels.001 into the data folder; false when it cannot be written.
bool put_levels_file(const std::vector<std::uint8_t>& bytes, const std::string& data_folder);

}  // namespace qm
