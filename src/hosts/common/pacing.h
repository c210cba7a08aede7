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
  // When the next pass is due; none at the start and after a restart.
  std::optional<PaceClock::time_point> next_due() const { return next_; }

  PaceClock::duration period() const { return period_; }

 private:
  PaceClock::duration period_;
  PaceClock::duration stall_limit_;
  std::optional<PaceClock::time_point> next_;
};

// While the game stands still, the window runs its passes in batches instead of waking for
// each: standing still is passes that change no pixel, make no sound, take no key and read
// no clock (a room without an orb), and each of them leaves the game as the one before did.
// After kStillPasses of them the window sleeps until an event or the end of a hold, then
// runs the passes due meanwhile back to back, each as at its own due time and without the
// keys that came after it; so every pass reads the time and takes the keys it would have,
// and none of them has anything to show late.
inline constexpr int kStillPasses = 25;
inline constexpr PaceClock::duration kStillHold = std::chrono::milliseconds(100);

class StillBatch {
 public:
  explicit StillBatch(int still_passes = kStillPasses, PaceClock::duration hold = kStillHold,
                      PaceClock::duration stall_limit = kStallLimit)
      : still_passes_(still_passes), hold_(hold), stall_limit_(stall_limit) {}

  // The pass before did something (drew a change, sounded, took a key, read the clock).
  void pass_ran(bool eventful) { still_ = eventful ? 0 : still_ + 1; }
  // A wait for a key, keys waiting, a played-back script, a close being asked: passes at
  // their pace. The passes owed from a sleep stay owed.
  void reset() { still_ = 0; }
  bool holding() const { return still_ >= still_passes_; }
  // The longest the window sleeps before the pass due at due.
  PaceClock::time_point hold_until(PaceClock::time_point due) const { return due + hold_; }
  // The sleep ended at this moment, by an event or at the hold's end.
  void woke(PaceClock::time_point at) { woke_ = at; }
  // The pass due at due came while the window slept: it runs at once, as at due. Not after
  // a stall (the machine suspended), which the pacer restarts from instead.
  bool owed(PaceClock::time_point due) const {
    return woke_ && due < *woke_ && *woke_ - due <= hold_ + stall_limit_;
  }

 private:
  int still_passes_;
  PaceClock::duration hold_;
  PaceClock::duration stall_limit_;
  int still_ = 0;
  std::optional<PaceClock::time_point> woke_;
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
