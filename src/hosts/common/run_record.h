// What every host counts of a run, for the report: where the run stands, the passes started
// and the sound events heard.
#pragma once

#include <cstdint>

#include "services/sound_events.h"

namespace qm {

// Where the run stands: about to start a pass, waiting for a key press, or ended.
enum class RunAt { Pass, Wait, Ended };

// A sound event and the pass it happened in: the passes started before it, so 0 before
// the first pass, and an event of a room's entry or an end screen counts the pass before.
struct HeardSound {
  std::int64_t pass = 0;
  GameSound sound;

  bool operator==(const HeardSound&) const = default;
};

struct RunProgress {
  RunAt at = RunAt::Pass;
  std::int64_t passes = 0;  // passes of the per-move loop started since the program began
};

}  // namespace qm
