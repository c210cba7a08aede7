// The game in its window: plain play, play recorded as a script, or a script played back.
#pragma once

#include <string>

#include "app/folders.h"

namespace qm {

struct WindowRun {
  std::string script_path;  // play this script back in the window
  std::string record_path;  // write the game as a script
  std::string report_path;  // write the final report (as the headless run's) at the end
  std::string version;
  bool mute = false;  // start with the sound off
  Folders folders;
};

// The exit status: 0 after an ordinary end or a closed window, 1 after the fatal error
// report or when no window could be opened, 2 for a script that cannot be read.
int run_window(const WindowRun& run);

}  // namespace qm
