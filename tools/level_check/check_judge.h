// The fast level check judged by the plain search on one labyrinth: the verdict, the rooms
// reached and the keys taken and doors opened must be the same.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <set>
#include <string>

#include "level_check/incremental_check.h"
#include "level_check/level_check.h"
#include "level_check/reference_search.h"
#include "level_map/level_map.h"

namespace qm::level_check {

struct JudgeOptions {
  int threads = 1;  // of the fast check
  ReferenceOptions reference;
  // A labyrinth whose fast check searched more states than this is not judged (the plain
  // search would take long).
  std::int64_t most_fast_states = INT64_MAX;
};

struct Judged {
  LevelCheckResult fast;
  std::array<bool, 5> fast_keys{};
  std::array<bool, 5> fast_doors{};
  ReferenceFound reference;
  // Empty when the two agree, or when the plain search stopped at its limit (then judged is
  // false); else what differs, in one line. The verdicts must be the same; what is reached
  // too, unless the fast check searched rooms worn as far as they could be, whose reach must
  // then hold the plain search's.
  std::string disagreement;
  bool judged = false;
  bool unproven = false;  // the fast check said "not proven" for the wear: honest, not judged
  double fast_seconds = 0;
  double reference_seconds = 0;
};

// pictures: the 28 sprite files (a levels.001 among them is replaced by levels).
Judged judge_labyrinth(const LabyrinthFiles& pictures, const LevelCodes& levels,
                       const JudgeOptions& options = {});

}  // namespace qm::level_check
