// quellmarsh: the game in its window, or the scripted headless run.
#include <signal.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/folders.h"
#include "app/program_run.h"
#include "app/report.h"
#include "app/window_loader.h"
#include "hosts/headless/headless_platform.h"
#include "hosts/headless/interrupt_signals.h"
#include "script/script.h"
#include "services/host_files.h"
#include "services/quoting.h"

namespace {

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
[[gnu::section(".preinit_array"), gnu::used]] constexpr void (*kHoldInterrupts)() =
    hold_interrupts_at_load;

int run_headless(qm::InterruptSignals& interrupts, const std::string& script_path,
                 const std::string& report_path, std::int64_t max_passes,
                 const qm::Folders& folders) {
  std::string text;
  std::string error;
  if (!qm::read_script_file(script_path, text, error)) {
    std::cerr << "quellmarsh: " << error << '\n';
    return kStatusUsage;
  }
  qm::ParsedScript parsed = qm::parse_script(text);
  if (parsed.error) {
    std::cerr << parsed.error->text() << '\n';
    return kStatusUsage;
  }
  // A script never writes over the saved game, nor forges a step of its save.
  for (const qm::ScriptLine& line : parsed.script.lines) {
    if (line.file.empty() || !qm::names_saved_game_file(line.file, folders.saves)) continue;
    const char* command = line.command == qm::ScriptCommand::Shot ? "shot" : "report";
    std::cerr << qm::ScriptError{line.number, std::string(command) + ": " +
                                                  qm::quote_safely(line.file) +
                                                  " is a file of the saved game"}
                     .text()
              << '\n';
    return kStatusUsage;
  }

  qm::HeadlessPlatform platform(std::move(parsed.script));
  platform.set_interrupt_poll([&interrupts] { return interrupts.take(); });
  platform.set_max_passes(max_passes);
  auto host_files = qm::make_posix_files();
  qm::ProgramReport report;
  report.started = [&platform](const qm::Game& game) {
    platform.set_report_writer([&game, &platform](const std::string& file,
                                                  const qm::RunProgress& progress, std::string& why) {
      return qm::write_report_file(
          file, qm::build_report(game, progress, std::nullopt, platform.sounds()), why);
    });
  };
  report.ended = [&](const qm::Game& game, const qm::ProgramEnd& end) {
    // A file that could not be written out at the end (end.close_failure) has nowhere to be
    // reported: the run is over.
    if (end.script_error) {
      std::cerr << end.script_error->text() << '\n';
      return end.status();
    }
    qm::RunProgress progress = platform.progress();
    std::optional<qm::Ending> ending;
    if (end.ended.why != qm::Ending::ScriptEnd) {
      progress.at = qm::RunAt::Ended;
      ending = end.ended.why;
    }
    const auto final_report = qm::build_report(game, progress, ending, platform.sounds());
    std::string why;
    if (report_path.empty()) {
      std::cout << qm::report_text(final_report) << std::flush;
    } else if (!qm::write_report_file(report_path, final_report, why)) {
      std::cerr << "quellmarsh: " << why << '\n';
      return kStatusUsage;
    }
    return end.status();
  };
  return qm::run_quellmarsh({platform, *host_files, &platform, folders}, report);
}

}  // namespace

int main(int argc, char** argv) {
  // Held back from the first line, so that no SIGINT or SIGTERM ends a headless run before
  // its report; the window takes them back below.
  qm::InterruptSignals interrupts;
  CLI::App app{"Quellmarsh: steer a tank through a labyrinth of 100 rooms.", "quellmarsh"};
  app.set_version_flag("--version", std::string("quellmarsh ") + QM_VERSION);
  bool headless = false;
  std::string script_path;
  std::string report_path;
  auto* headless_flag =
      app.add_flag("--headless", headless,
                   "Run without a window: the screen in memory, keys and clock from the script");
  auto* script_option =
      app.add_option("--script", script_path,
                     "The script of the headless run; without --headless, played back in the "
                     "window at the normal pace")
          ->type_name("FILE");
  app.add_option("--report", report_path,
                 "Write the final report (JSON) to FILE instead of standard output; with "
                 "--record, the report of the game played in the window")
      ->type_name("FILE");
  std::int64_t max_passes = 0;
  app.add_option("--max-passes", max_passes,
                 "End the headless run with an error when it would start more than N passes")
      ->type_name("N")
      ->check(CLI::PositiveNumber)
      ->needs(headless_flag);
  std::string record_path;
  auto* record_option =
      app.add_option("--record", record_path,
                     "Play in the window and write the game as a script of the headless run")
          ->type_name("FILE");
  bool mute = false;
  app.add_flag("--mute", mute, "Play without sound; F9 in the window turns it on and off")
      ->excludes(headless_flag);
  std::string data_dir;
  app.add_option("--data", data_dir,
                 "The folder of the data files (levels.001 and the 28 pictures); without it the "
                 "current folder when it holds them, else the installed ones")
      ->type_name("DIR");
  std::string save_dir;
  app.add_option("--save-dir", save_dir,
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

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kStatusUsage;
  }

  if (!report_path.empty() && !headless && record_path.empty()) {
    std::cerr << "--report needs --headless or --record\n";
    return kStatusUsage;
  }

  const qm::FolderChoice folders =
      qm::choose_folders(qm::request_of_this_process(data_dir, save_dir));
  if (!folders.found) {
    std::cerr << folders.error << '\n';
    if (!headless) qm::show_error_box_of_module("Quellmarsh", folders.error);
    return 1;
  }

  try {
    if (headless)
      return run_headless(interrupts, script_path, report_path, max_passes, folders.folders);
    interrupts.release();
    std::string error;
    const std::optional<int> status = qm::run_window_module(
        {script_path, record_path, report_path, QM_VERSION, mute, folders.folders}, error);
    if (!status) std::cerr << "quellmarsh: " << error << '\n';
    return status.value_or(1);
  } catch (const std::exception& e) {
    std::cerr << "quellmarsh: " << e.what() << '\n';
    return 1;
  }
}
