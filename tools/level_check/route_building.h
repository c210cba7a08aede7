// The search's winning way as the check reports it: the route's rooms and events, then the
// route replayed in the real game and its script written.
#pragma once

#include "level_check/level_check.h"
#include "level_check/search.h"

namespace qm::level_check {

// Fills the route's part of result from a winning search; with a script asked for, replays
// the route and writes the script that won (or the last tried).
void build_route(const SearchFound& found, const LevelCheckOptions& options,
                 LevelCheckResult& result);

}  // namespace qm::level_check
