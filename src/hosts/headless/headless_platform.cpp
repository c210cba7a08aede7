/*
 * Plays a script against the game without a window, reading its lines only at the two pause
 * points. A passes line fills a budget that pass starts spend one by one, and no further line is
 * read until it is used up or a wait drops it. Key lines go to the game's key sink, while clock,
 * shot and report lines are carried out where they are met. A run ends by exception: ProgramEnded
 * when the lines run out or a signal came, ScriptError when a line cannot be carried out.
 */
#include "hosts/headless/headless_platform.h"

#include <iostream>

#ifndef QM_NO_PNG
#include "services/indexed_png.h"
#endif
#include "services/run_time_error.h"

namespace qm {

HeadlessPlatform::HeadlessPlatform(Script script) : script_(std::move(script)) {}

const ScriptLine& HeadlessPlatform::next_line() {
  // At every line, so that a long run of shots or reports is cut short too.
  check_interrupt();
  if (next_ >= script_.lines.size()) throw ProgramEnded{0, Ending::ScriptEnd};
  // The index moves on before the line is carried out, so a position taken inside a shot or report
  // writer resumes after that line.
  return script_.lines[next_++];
}

void HeadlessPlatform::check_interrupt() const {
  if (!interrupt_poll_) return;
  // SIGINT, number 2, ends the run with 130.
  if (const int signal = interrupt_poll_()) throw ProgramEnded{128 + signal, Ending::Interrupted};
}

void HeadlessPlatform::pass_start(KeySink& keys, bool /*slow_pass*/) {
  progress_.at = RunAt::Pass;
  check_interrupt();
  // After a passes line of 3, this start spends one and the next two skip the loop; a count of 0
  // just reads on.
  while (budget_ == 0) {
    const ScriptLine& line = next_line();
    switch (line.command) {
      case ScriptCommand::Key:
      case ScriptCommand::Type:
        // Queued now; the game reads them in the pass a passes line lets start.
        for (const KeyPress& press : line.presses) keys.key_pressed(press);
        break;
      case ScriptCommand::Passes:
        budget_ = line.count;
        budget_line_ = line.number;
        break;
      default:
        carry_out(line);
        break;
    }
  }
  // Checked before anything is counted: with a limit of 5 and 5 passes started, the message names
  // pass 6. The line reported is the one that filled the budget, perhaps read many passes ago.
  if (max_passes_ > 0 && progress_.passes >= max_passes_) {
    throw ScriptError{budget_line_, "pass " + std::to_string(progress_.passes + 1) +
                                        " would go past --max-passes " +
                                        std::to_string(max_passes_)};
  }
  --budget_;
  ++progress_.passes;
  clock_ = advance_clock(clock_, clock_step_);
}

void HeadlessPlatform::wait_for_key(KeySink& keys) {
  progress_.at = RunAt::Wait;
  check_interrupt();
  // If a wait comes after two passes of five, the other three are lost, and the next pass start
  // reads on from the line after the key.
  budget_ = 0;
  for (;;) {
    const ScriptLine& line = next_line();
    switch (line.command) {
      case ScriptCommand::Key:
      case ScriptCommand::Type:
        for (const KeyPress& press : line.presses) keys.key_pressed(press);
        return;
      case ScriptCommand::Passes:
        throw ScriptError{line.number, "passes while the game waits for a key press"};
      default:
        carry_out(line);
        break;
    }
  }
}

void HeadlessPlatform::carry_out(const ScriptLine& line) {
  switch (line.command) {
    case ScriptCommand::Clock:
      clock_ = line.hundredths;
      break;
    case ScriptCommand::ClockStep:
      clock_step_ = line.hundredths;
      break;
    case ScriptCommand::Shot:
      write_shot(line);
      break;
    case ScriptCommand::Report:
      write_report(line);
      break;
    case ScriptCommand::Key:
    case ScriptCommand::Type:
    case ScriptCommand::Passes:
      break;  // handled by the pause points
  }
}

void HeadlessPlatform::write_shot(const ScriptLine& line) {
  // No mode yet, or the program has restored the host's text screen: nothing to show.
  if (!raster_ || raster_->mode == 0) return;
  std::string error;
  if (shot_writer_) {
    // A writer set by the host takes the place of the PNG path in every build, including those
    // without PNG.
    if (!shot_writer_(line.file, *raster_, error)) throw ScriptError{line.number, error};
    return;
  }
#ifdef QM_NO_PNG
  throw ScriptError{line.number, "cannot write " + line.file + ": this build writes no PNG"};
#else
  IndexedImage image{raster_->width, raster_->height, raster_->pixels};
  if (!write_indexed_png(line.file, image, error)) {
    throw ScriptError{line.number, error};
  }
#endif
}

void HeadlessPlatform::write_report(const ScriptLine& line) {
  // This text stands when no writer is set, or when a writer fails without giving a message of its
  // own.
  std::string error = "cannot write " + line.file + ": this run keeps no report";
  if (!report_writer_ || !report_writer_(line.file, progress_, error)) {
    throw ScriptError{line.number, error};
  }
}

void HeadlessPlatform::fatal_error_shown(const std::string& line, const std::string& detail) {
  std::cerr << line;
  if (!detail.empty()) std::cerr << " (" << detail << ")";
  std::cerr << '\n';
}

}  // namespace qm
