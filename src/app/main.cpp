// quellmarsh: the game in its window, or the scripted headless run.
#include <signal.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/folders.h"
#include "app/headless_run.h"
#include "app/window_loader.h"
#include "hosts/headless/interrupt_signals.h"

namespace {

// Exit status for a wrong command line, a script that cannot be read or parsed, and a final report
// that cannot be written.
constexpr int kStatusUsage = 2;

// SIGINT and SIGTERM held back before any of the program's own start-up (its static
// constructors, the C++ library's), as soon as the loader hands over; InterruptSignals in
// main holds them on.
void hold_interrupts_at_load() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}
[[gnu::section(".preinit_array"),
  gnu::used]] constexpr void (*kHoldInterrupts)() = hold_interrupts_at_load;

struct CommandLine {
  bool headless = false;
  std::string script_path;
  std::string report_path;
  std::int64_t max_passes = 0;
  std::string record_path;
  bool mute = false;
  std::string data_dir;
  std::string save_dir;
};

void add_options(CLI::App& app, CommandLine& line) {
  app.set_version_flag("--version", std::string("quellmarsh ") + QM_VERSION);
  auto* headless_flag =
      app.add_flag("--headless", line.headless,
                   "Run without a window: the screen in memory, keys and clock from the script");
  auto* script_option =
      app.add_option("--script", line.script_path,
                     "The script of the headless run; without --headless, played back in the "
                     "window at the normal pace")
          ->type_name("FILE");
  app.add_option("--report", line.report_path,
                 "Write the final report (JSON) to FILE instead of standard output; with "
                 "--record, the report of the game played in the window")
      ->type_name("FILE");
  app.add_option("--max-passes", line.max_passes,
                 "End the headless run with an error when it would start more than N passes")
      ->type_name("N")
      ->check(CLI::PositiveNumber)
      ->needs(headless_flag);
  auto* record_option =
      app.add_option("--record", line.record_path,
                     "Play in the window and write the game as a script of the headless run")
          ->type_name("FILE");
  app.add_flag("--mute", line.mute, "Play without sound; F9 in the window turns it on and off")
      ->excludes(headless_flag);
  app.add_option("--data", line.data_dir,
                 "The folder of the data files (levels.001 and the 28 pictures); without it the "
                 "current folder when it holds them, else the installed ones")
      ->type_name("DIR");
  app.add_option("--save-dir", line.save_dir,
                 "The folder of the saved game (savegame.001, robostat.001); without it the "
                 "current folder when it holds the data and is writable, else "
                 "$XDG_DATA_HOME/quellmarsh")
      ->type_name("DIR");
  record_option->excludes(headless_flag);
  record_option->excludes(script_option);
  headless_flag->needs(script_option);
  app.footer(
      "With no options the game plays in its window. A saved game is written only on quitting "
      "with a save; the picture files and an existing levels.001 are never written.");
}

}  // namespace

int main(int argc, char** argv) {
  // Held back from the first line, so that no SIGINT or SIGTERM ends a headless run before
  // its report; the window takes them back below.
  qm::InterruptSignals interrupts;
  CLI::App app{"Quellmarsh: steer a tank through a labyrinth of 100 rooms.", "quellmarsh"};
  CommandLine line;
  add_options(app, line);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kStatusUsage;
  }

  if (!line.report_path.empty() && !line.headless && line.record_path.empty()) {
    std::cerr << "--report needs --headless or --record\n";
    return kStatusUsage;
  }

  const qm::FolderChoice folders =
      qm::choose_folders(qm::request_of_this_process(line.data_dir, line.save_dir));
  if (!folders.found) {
    std::cerr << folders.error << '\n';
    if (!line.headless) qm::show_error_box_of_module("Quellmarsh", folders.error);
    return 1;
  }

  try {
    if (line.headless)
      return qm::run_headless(
          interrupts, {line.script_path, line.report_path, line.max_passes, folders.folders});
    interrupts.release();
    std::string error;
    const std::optional<int> status =
        qm::run_window_module({line.script_path, line.record_path, line.report_path, QM_VERSION,
                               line.mute, folders.folders},
                              error);
    if (!status) std::cerr << "quellmarsh: " << error << '\n';
    return status.value_or(1);
  } catch (const std::exception& e) {
    std::cerr << "quellmarsh: " << e.what() << '\n';
    return 1;
  }
}
