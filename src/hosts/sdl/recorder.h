// A game played in the window, written as a script of the headless run, so that
// `quellmarsh --headless --script FILE` replays the same game. Keys are written at the pause
// point where the window delivered them; runs of passes without keys become one passes
// line; the clock is written only where it did not move on by the step.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "services/platform.h"

namespace qm {

class ScriptRecorder {
 public:
  // The clock the game reads is the replay's clock from the first line on: start_time is
  // the time of day before the first pass.
  ScriptRecorder(std::ostream& out, std::int64_t start_time, const std::string& heading);

  // A pass starts: presses were delivered just before it, and the pass reads time_of_day.
  // after_slow: the pass before it was a slow one (so it came two steps later).
  void pass_started(const std::vector<KeyPress>& presses, std::int64_t time_of_day,
                    bool after_slow);
  // One wait for a key press took these presses (at least one).
  void wait_took(const std::vector<KeyPress>& presses);
  // Writes what is still held back (a run of passes); the script ends where the game stood.
  void finish();

  // The step written for passes that follow each other at the normal rate, in hundredths.
  static constexpr std::int64_t kStep = 2;

 private:
  void flush_passes();
  void write_keys(const std::vector<KeyPress>& presses);

  std::ostream& out_;
  std::int64_t clock_;  // the replay's clock as the last pass read it
  std::int64_t step_ = kStep;
  std::int64_t held_passes_ = 0;
};

// "key up a shift": the script line for these presses.
std::string key_line(const std::vector<KeyPress>& presses);

// The window's recording in its file: opened before the game, a pass or a wait at a time,
// finished once at the end of the first run.
class RecordingFile {
 public:
  // Opens path (replacing it); false and one line in why when it cannot.
  bool open(const std::string& path, std::int64_t start_time, const std::string& heading,
            std::string& why);
  // A pass starts with these presses and reads time_of_day; slow_pass: it is a slow one.
  void pass_started(const std::vector<KeyPress>& presses, std::int64_t time_of_day, bool slow_pass);
  void wait_took(const KeyPress& press);
  // Ends the recording (nothing to do when none was opened); false and why when it could
  // not be written whole.
  bool finish(std::string& why);
  // A run after the first: its passes follow no slow one.
  void next_run() { previous_slow_ = false; }

 private:
  std::string path_;
  std::ofstream file_;
  std::unique_ptr<ScriptRecorder> recorder_;
  bool previous_slow_ = false;
};

}  // namespace qm
