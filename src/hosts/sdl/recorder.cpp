#include "hosts/sdl/recorder.h"

#include <cerrno>
#include <cstring>

#include "script/script.h"

namespace qm {
namespace {

// The clock line that makes the next pass read time_of_day: the replay moves its clock on
// by the step after reading the lines of a pass start.
std::int64_t before_step(std::int64_t time_of_day, std::int64_t step) {
  return ((time_of_day - step) % kDayHundredths + kDayHundredths) % kDayHundredths;
}

std::string step_text(std::int64_t hundredths) {
  const std::string fraction = std::to_string(100 + hundredths % 100).substr(1);
  return std::to_string(hundredths / 100) + "." + fraction;
}

}  // namespace

std::string key_line(const std::vector<KeyPress>& presses) {
  std::string line = "key";
  for (const KeyPress& press : presses) {
    const std::string name = key_name(press.key_string);
    line += ' ';
    line += name.empty() ? "shift" : name;
  }
  return line;
}

ScriptRecorder::ScriptRecorder(std::ostream& out, std::int64_t start_time,
                               const std::string& heading)
    : out_(out), clock_(start_time) {
  out_ << "# " << heading << '\n';
  out_ << "clock-step " << step_text(step_) << '\n';
  out_ << "clock " << format_clock(clock_) << '\n';
}

void ScriptRecorder::flush_passes() {
  if (held_passes_ > 0) out_ << "passes " << held_passes_ << '\n';
  held_passes_ = 0;
}

void ScriptRecorder::write_keys(const std::vector<KeyPress>& presses) {
  if (!presses.empty()) out_ << key_line(presses) << '\n';
}

void ScriptRecorder::pass_started(const std::vector<KeyPress>& presses, std::int64_t time_of_day,
                                  bool after_slow) {
  const bool on_step = advance_clock(clock_, step_) == time_of_day;
  if (!on_step || !presses.empty()) flush_passes();
  if (!on_step) {
    // Passes at the other rate (slow mode and back) change the step once rather than
    // writing the time before every pass.
    const std::int64_t rate_step = after_slow ? 2 * kStep : kStep;
    if (rate_step != step_ && advance_clock(clock_, rate_step) == time_of_day) {
      step_ = rate_step;
      out_ << "clock-step " << step_text(step_) << '\n';
    } else {
      out_ << "clock " << format_clock(before_step(time_of_day, step_)) << '\n';
    }
  }
  write_keys(presses);
  clock_ = time_of_day;
  ++held_passes_;
}

void ScriptRecorder::wait_took(const std::vector<KeyPress>& presses) {
  // A wait ends the replay's run of passes; the keys are read at the wait.
  flush_passes();
  write_keys(presses);
  out_.flush();
}

void ScriptRecorder::finish() {
  flush_passes();
  out_.flush();
}

bool RecordingFile::open(const std::string& path, std::int64_t start_time,
                         const std::string& heading, std::string& why) {
  path_ = path;
  file_.open(path, std::ios::out | std::ios::trunc);
  if (!file_) {
    why = "cannot write the recording " + path + ": " + std::strerror(errno);
    return false;
  }
  recorder_ = std::make_unique<ScriptRecorder>(file_, start_time, heading);
  return true;
}

void RecordingFile::pass_started(const std::vector<KeyPress>& presses, std::int64_t time_of_day,
                                 bool slow_pass) {
  if (recorder_) recorder_->pass_started(presses, time_of_day, previous_slow_);
  previous_slow_ = slow_pass;
}

void RecordingFile::wait_took(const KeyPress& press) {
  if (recorder_) recorder_->wait_took({press});
}

bool RecordingFile::finish(std::string& why) {
  if (!recorder_) return true;
  recorder_->finish();
  recorder_.reset();
  file_.close();
  if (file_.fail()) {
    why = "cannot write the recording " + path_;
    return false;
  }
  return true;
}

}  // namespace qm
