// The services object the game calls: every piece of display, keyboard, clock, random and
// file state lives here, for the whole run.
#pragma once

#include <new>

#include "services/files.h"
#include "services/keyboard.h"
#include "services/line_input.h"
#include "services/platform.h"
#include "services/random.h"
#include "services/run_time_error.h"
#include "services/screen.h"
#include "services/sound_events.h"
#include "services/sprite.h"
#include "services/text.h"

namespace qm {

class Services {
 public:
  // sounds: where the game's sound events go; none, and they go nowhere.
  Services(Platform& platform, HostFiles& host_files, SoundSink* sounds = nullptr);
  // The platform keeps a reference to the raster inside: a Services never moves.
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  Platform& platform;
  Screen screen;
  Text text;
  Keyboard keyboard;
  LineInput line_input;
  Clock clock;
  RandomGenerator random;
  Files files;

  // The one place where a pass of the per-move loop starts: the window paces and presents
  // here, the headless run pauses here. slow_pass: a pass of a room without an orb in slow mode.
  void begin_pass(bool slow_pass) { platform.pass_start(keyboard, slow_pass); }

  // Something that a host may sound has just happened; set is the key set of a key or door.
  void sound(SoundEvent event, int set = 0) {
    if (sounds_) sounds_->game_sound(GameSound{event, set});
  }

  // Closes every file, restores the start-up text screen, ends with status 0.
  [[noreturn]] void end_program(Ending why);

  // The report of a failure: the message line at the cursor (or "*Break*"), files closed,
  // "Hit any key to return to system", a key, the start-up screen restored; ends with status 1.
  [[noreturn]] void report_fatal_error(const RunTimeError& error);

  // The last failure shown by report_fatal_error, if any (for the headless report).
  const RunTimeError* shown_error() const { return shown_error_ ? &last_error_ : nullptr; }

 private:
  SoundSink* sounds_;
  bool shown_error_ = false;
  RunTimeError last_error_;
};

// Runs body, turning a RunTimeError into the fatal error report; returns the exit status of
// the ProgramEnded that every end of the program throws.
template <typename Body>
ProgramEnded run_program(Services& services, Body&& body) {
  try {
    try {
      body();
    } catch (const RunTimeError& error) {
      services.report_fatal_error(error);
    } catch (const std::bad_alloc&) {
      // The failed request is given back by now, so the report has memory to be shown.
      services.report_fatal_error(
          RunTimeError{err::out_of_memory, ErrorSite::AllocateIntArray, "memory ran out"});
    }
  } catch (const ProgramEnded& ended) {
    return ended;
  } catch (const std::bad_alloc&) {
    services.files.close_all();
    return ProgramEnded{1, Ending::Fatal};
  } catch (const RunTimeError&) {
    // A failure inside the report itself (a bad cursor cannot happen; a host refusal can).
    services.files.close_all();
    return ProgramEnded{1, Ending::Fatal};
  }
  return ProgramEnded{0, Ending::ScriptEnd};
}

}  // namespace qm
