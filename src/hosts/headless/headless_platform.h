// The headless run: the raster stays in memory, the keyboard is fed from a script and the
// clock moves only by the script. Script lines are carried out at the two pause points,
// a pass start and a wait for a key press.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/common/run_record.h"
#include "script/script.h"
#include "services/platform.h"
#include "services/sound_events.h"

namespace qm {

class HeadlessPlatform : public Platform, public SoundSink {
 public:
  // Writes the report of this moment to file; false and a message when it cannot.
  using ReportWriter =
      std::function<bool(const std::string& file, const RunProgress& progress, std::string& error)>;

  // Writes a shot of the raster to file; false and a message when it cannot. Without one set,
  // shots are indexed PNG files (in builds with libpng).
  using ShotWriter =
      std::function<bool(const std::string& file, const Raster& raster, std::string& error)>;

  explicit HeadlessPlatform(Script script);

  void set_report_writer(ReportWriter writer) { report_writer_ = std::move(writer); }
  void set_shot_writer(ShotWriter writer) { shot_writer_ = std::move(writer); }
  // Asked at every pause point; a signal number it gives ends the run there with
  // ProgramEnded{128 + number, interrupted}.
  void set_interrupt_poll(std::function<int()> poll) { interrupt_poll_ = std::move(poll); }
  // A pass beyond the first most passes is a script error; 0: no limit.
  void set_max_passes(std::int64_t most) { max_passes_ = most; }
  const RunProgress& progress() const { return progress_; }
  std::int64_t clock() const { return clock_; }
  std::int64_t clock_step() const { return clock_step_; }
  std::int64_t pass_budget() const { return budget_; }
  // Whether every line has been read: the next pause point ends the run.
  bool script_read() const { return next_ >= script_.lines.size(); }

  // Where a run stands in its script and clock, so that a run of a longer script whose first
  // lines are the ones read so far can go on from here (the sounds heard are not carried).
  struct Position {
    std::size_t next = 0;
    RunProgress progress;
    std::int64_t budget = 0;
    int budget_line = 0;
    std::int64_t clock = kStartClock;
    std::int64_t clock_step = kStartClockStep;
  };
  Position position() const {
    return {next_, progress_, budget_, budget_line_, clock_, clock_step_};
  }
  void move_to(const Position& at) {
    next_ = at.next;
    progress_ = at.progress;
    budget_ = at.budget;
    budget_line_ = at.budget_line;
    clock_ = at.clock;
    clock_step_ = at.clock_step;
  }

  // Platform.
  void attach(const Raster& raster) override { raster_ = &raster; }
  // Reads lines until a passes line lets a pass start (throws ProgramEnded{0, script_end}
  // when the script runs out), then counts the pass and moves the clock by the step.
  void pass_start(KeySink& keys, bool slow_pass) override;
  // Reads lines until a key or type line has delivered its presses. A passes line here is a
  // script error (thrown as ScriptError); the rest of a passes count is dropped.
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override { return clock_; }
  void short_pause() override {}
  // Tells stderr too: the line, then " (detail)" when there is one.
  void fatal_error_shown(const std::string& line, const std::string& detail) override;

  // SoundSink: listed for the report, never sounded.
  void game_sound(const GameSound& sound) override { sounds_.push_back({progress_.passes, sound}); }
  // Every sound event so far, in order.
  const std::vector<HeardSound>& sounds() const { return sounds_; }

 private:
  // The next line, or throws ProgramEnded{0, script_end} when there is none.
  const ScriptLine& next_line();
  // Carries out a line that is neither a key press nor a passes line.
  void carry_out(const ScriptLine& line);
  void write_shot(const ScriptLine& line);
  void write_report(const ScriptLine& line);
  void check_interrupt() const;

  Script script_;
  std::size_t next_ = 0;
  const Raster* raster_ = nullptr;
  ReportWriter report_writer_;
  ShotWriter shot_writer_;
  RunProgress progress_;
  std::function<int()> interrupt_poll_;
  std::int64_t max_passes_ = 0;
  std::vector<HeardSound> sounds_;
  std::int64_t budget_ = 0;  // passes still allowed to start without reading a line
  int budget_line_ = 0;      // the passes line that gave them
  std::int64_t clock_ = kStartClock;
  std::int64_t clock_step_ = kStartClockStep;
};

}  // namespace qm
