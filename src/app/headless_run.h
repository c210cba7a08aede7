// The scripted headless run: the screen in memory, keys and passes from the script, the
// report at its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/folders.h"

namespace qm {

class InterruptSignals;
class HeadlessPlatform;
struct Game;
struct HeardSound;

struct HeadlessRun {
  std::string script_path;
  std::string report_path;  // empty: the report goes to standard output
  std::int64_t max_passes = 0;
  Folders folders;
};

// The exit status: the run's own, 2 for a script that cannot be read or played or a report
// that cannot be written.
int run_headless(InterruptSignals& interrupts, const HeadlessRun& run);

// Shots and reports of a played script land beside the save only under names not its own,
// checked as they are written; a report tells the sounds heard so far.
void guard_script_shots(HeadlessPlatform& platform, const std::string& save_folder);
void guard_script_reports(HeadlessPlatform& platform, const Game& game,
                          const std::string& save_folder, const std::vector<HeardSound>& sounds);

}  // namespace qm
