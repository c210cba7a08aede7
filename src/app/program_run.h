// One run of the program over a host: the services and the game made for it, start_up to
// its end, the files closed and the exit status. Nothing of a run outlives it, so a process
// may run the program again on a new host.
#pragma once

#include <functional>
#include <optional>

#include "app/folders.h"
#include "script/script.h"
#include "services/host_files.h"
#include "services/platform.h"
#include "services/run_time_error.h"
#include "services/sound_events.h"

namespace qm {

struct Game;

// What a host built for the run.
struct ProgramHost {
  Platform& platform;
  HostFiles& files;
  SoundSink* sound = nullptr;
  // None: the host's files know their folders themselves (the page).
  std::optional<Folders> folders;
};

// How a run ended, for the host's report.
struct ProgramEnd {
  ProgramEnded ended;
  std::optional<ScriptError> script_error;    // the script the host played was at fault
  std::optional<RunTimeError> close_failure;  // a file could not be written out at the end
  bool shown_error = false;                   // the fatal error report was shown
  // 2 after a script error; 1 once the fatal error report was shown, even when the script
  // ran out during its last wait; else the ending's own status.
  int status() const;
};

// What the host does around the run with the game, which lives only as long as the run.
struct ProgramReport {
  // Before start_up: a played script's report lines get their writer here.
  std::function<void(const Game&)> started;
  // After the files are closed: the host's report and its exit status. Without it, the
  // exit status is end.status().
  std::function<int(const Game&, const ProgramEnd&)> ended;
};

// The exit status.
int run_quellmarsh(const ProgramHost& host, const ProgramReport& report = {});

}  // namespace qm
