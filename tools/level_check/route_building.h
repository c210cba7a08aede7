// The search's winning way as the check reports it: the route's rooms and events, then the
// route replayed in the real game and its script written.
#pragma once

#include "level_check/level_check.h"
#include "level_check/level_check_internal.h"
#include "level_check/search.h"

namespace qm::level_check {

// The route of a winning search, its rooms and events noted in result.
Route build_route(const SearchFound& found, LevelCheckResult& result);

// Replays the route in the data directory and writes the script that won (or the last
// tried) to options.script_out, noting the replay in result.
void replay_and_write(const Route& route, const LevelCheckOptions& options,
                      LevelCheckResult& result);

}  // namespace qm::level_check
