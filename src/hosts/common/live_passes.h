// The pass and wait protocol of a live host (the window, the page), written once: what the
// game's state is in words and what a win counts, when passes are due and what time of day
// they read, whose turn a pause point is while a script plays, one press a pass, and where
// the run stands for its report. The host keeps only what is its own: presenting, sleeping
// or waiting until a pass is due, and taking its events into keys().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/common/pacing.h"
#include "hosts/common/playback.h"
#include "hosts/common/run_record.h"
#include "hosts/common/run_status.h"
#include "hosts/common/win_record.h"
#include "services/platform.h"
#include "services/sound_events.h"

namespace qm {

class LivePasses {
 public:
  // script: a script played back before the keys (see Playback); pace: the pacer's period
  // while it plays (a watched script may play faster). The keys always play at kPassPeriod.
  explicit LivePasses(std::unique_ptr<Platform> script = nullptr,
                      PaceClock::duration pace = kPassPeriod);

  void attach(const Raster& raster) { playback_.attach(raster); }
  // The presses the host gathered, waiting to be handed over.
  PressQueue& keys() { return playback_.keys(); }
  bool playing() const { return playback_.playing(); }

  // A pass begins: the status and the tally hear of it first.
  void pass_begun(bool slow_pass);
  // When the pass is due, counted from at (now, or the due time of a pass owed from a
  // sleep); a new schedule sets the day clock by the wall clock.
  PassPacer::Slot schedule(PaceClock::time_point at, bool slow_pass);
  // The next pass's due time, if the schedule runs.
  std::optional<PaceClock::time_point> next_due() const { return pacer_.next_due(); }
  PaceClock::duration period() const { return pacer_.period(); }
  // The script's turn at this pass while it plays: Script, and the pass is done (counted);
  // RanOut, and the keys play on from here at the normal pace.
  Playback::Turn script_pass(KeySink& keys, bool slow_pass);
  // The press this pass hands over: with from_queue, the oldest gathered; else, or when none
  // waits, the command a latched S replaced (see RunStatus::toggle_to_undo).
  std::optional<KeyPress> next_press(bool from_queue = true);
  // Hands a press to the game, told to the status and the tally on its way.
  void hand(KeySink& keys, const KeyPress& press);
  // The pass's keys are handed over; it runs as at due.
  void pass_handed(PaceClock::time_point due);

  // The game waits for a key; the schedule starts again after it.
  void wait_begun();
  // The script's turn at this wait while it plays.
  Playback::Turn script_wait(KeySink& keys);
  // The next press of a wait, if one was gathered.
  std::optional<KeyPress> wait_press() { return keys().take(); }

  // Restarts the schedule at the next pass (after a box that held the game, a stall).
  void restart_schedule() { pacer_.restart(); }
  // The time of day the game reads: the script's while it plays, else the due time's.
  std::int64_t time_of_day() const { return playback_.time_of_day(time_of_day_); }

  void heard(const GameSound& sound);
  void fatal_shown(const std::string& line, const std::string& detail) {
    status_.fatal_shown(line, detail);
  }
  void ended(Ending why) { status_.ended(why); }

  // The status in words. S left as the latched command toggles the speed every pass by the
  // game's own rule: it says Slow while either of the last two passes was, not flickering.
  std::string status_text() const;
  const RunStatus& status() const { return status_; }
  WinTally& tally() { return tally_; }
  const RunProgress& progress() const { return progress_; }
  void set_at(RunAt at) { progress_.at = at; }

 private:
  Playback playback_;
  PassPacer pacer_;
  DayClock day_clock_;
  std::int64_t time_of_day_ = 0;
  RunStatus status_;
  WinTally tally_;
  bool slow_last_pass_ = false;
  bool slow_lately_ = false;
  RunProgress progress_;
};

}  // namespace qm
