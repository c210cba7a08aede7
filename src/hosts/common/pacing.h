// When passes of the game loop start in the window and the page. Passes run at a fixed rate
// on absolute deadlines, so the rate does not drift with the time a pass takes; a slow pass
// takes two periods. A stall (window dragged, machine suspended) restarts the schedule instead of
// running a burst of catch-up passes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qm {

using PaceClock = std::chrono::steady_clock;

// 50 passes a second: the tank's 4-pixel steps cross a room's 600 pixels in 3 seconds,
// and a period of two hundredths keeps a recording's clock on its step.
inline constexpr int kPassesPerSecond = 50;
inline constexpr PaceClock::duration kPassPeriod =
    std::chrono::duration_cast<PaceClock::duration>(std::chrono::seconds(1)) / kPassesPerSecond;
// Late by more than this, the schedule starts again from now.
inline constexpr PaceClock::duration kStallLimit = std::chrono::milliseconds(100);

class PassPacer {
 public:
  explicit PassPacer(PaceClock::duration period = kPassPeriod,
                     PaceClock::duration stall_limit = kStallLimit)
      : period_(period), stall_limit_(stall_limit) {}

  struct Slot {
    PaceClock::time_point due;  // a moment already past means at once
    bool restarted = false;     // the schedule began again here (first pass, wait, stall)
  };
  // When the pass about to start is due. slow: this pass is followed by twice the gap.
  Slot schedule(PaceClock::time_point now, bool slow);

  // After a wait for a key: the next pass is due at once, and the schedule goes on from it.
  void restart() { next_.reset(); }

  PaceClock::duration period() const { return period_; }

 private:
  PaceClock::duration period_;
  PaceClock::duration stall_limit_;
  std::optional<PaceClock::time_point> next_;
};

// The time of day a pass reads: the wall clock at the moment the pass was due, in
// hundredths. Anchored once per schedule, so passes due whole periods apart read times
// exactly that many periods apart (a period of 20 ms is two hundredths).
class DayClock {
 public:
  void anchor(PaceClock::time_point at, std::int64_t micros_since_midnight) {
    anchor_ = at;
    anchor_micros_ = micros_since_midnight;
  }
  std::int64_t hundredths_at(PaceClock::time_point when) const;

 private:
  PaceClock::time_point anchor_{};
  std::int64_t anchor_micros_ = 0;
};

// The local time of day from the system clock, in microseconds since midnight.
std::int64_t local_micros_since_midnight();

}  // namespace qm
