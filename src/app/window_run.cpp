#include "app/window_run.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/headless_run.h"
#include "app/program_run.h"
#include "app/report.h"
#include "app/script_loader.h"
#include "game/game.h"
#include "hosts/common/win_record.h"
#include "hosts/sdl/sdl_platform.h"
#include "services/host_files.h"
#include "services/run_time_error.h"

namespace qm {
namespace {

constexpr int kStatusUsage = 2;

std::string heading(const std::string& version) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  return "quellmarsh " + version + ", played in the window " + when +
         "; replay with quellmarsh --headless --script FILE";
}

// The window's options for the run; none (and one line on stderr) for a script that
// cannot be played.
std::optional<WindowOptions> window_options(const WindowRun& run) {
  WindowOptions options;
  options.record_path = run.record_path;
  options.heading = heading(run.version);
  options.mute = run.mute;
  options.settings_path = settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  options.best_time_path = (std::filesystem::path(run.folders.saves) / kBestTimeFile).string();
  if (!run.script_path.empty()) {
    std::string error;
    options.demo = load_script(run.script_path, run.folders.saves, error);
    if (!options.demo) {
      std::cerr << error << '\n';
      return std::nullopt;
    }
  }
  return options;
}

// The first run's end: the recording finished, the report written; its exit status.
int finish_first_run(SdlPlatform& platform, const WindowRun& run, const Game& game,
                     const ProgramEnd& end) {
  int status = end.status();
  if (end.close_failure && status == 0) status = 1;
  std::string error;
  if (!platform.finish_recording(error)) {
    std::cerr << "quellmarsh: " << error << '\n';
    if (status == 0) status = 1;
  }
  if (run.report_path.empty()) return status;
  RunProgress progress = platform.progress();
  std::optional<Ending> ending;
  if (end.ended.why != Ending::ScriptEnd && end.ended.why != Ending::WindowClosed) {
    progress.at = RunAt::Ended;
    ending = end.ended.why;
  }
  if (!write_report_file(run.report_path, build_report(game, progress, ending, platform.sounds()),
                         error)) {
    std::cerr << "quellmarsh: " << error << '\n';
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace

int run_window(const WindowRun& run) {
  std::optional<WindowOptions> options = window_options(run);
  if (!options) return kStatusUsage;

  std::unique_ptr<SdlPlatform> platform;
  try {
    platform = std::make_unique<SdlPlatform>(std::move(*options));
  } catch (const WindowError& error) {
    std::cerr << "quellmarsh: " << error.what() << '\n';
    return 1;
  }
  auto host_files = make_posix_files();
  ProgramReport report;
  report.started = [&platform, &run](const Game& game) {
    if (HeadlessPlatform* demo = platform->demo()) {
      // A played-back script carries out its shot and report lines as the headless run does.
      guard_script_shots(*demo, run.folders.saves);
      guard_script_reports(*demo, game, run.folders.saves, platform->sounds());
    }
  };
  bool first_run = true;
  bool again = false;
  report.ended = [&](const Game& game, const ProgramEnd& end) {
    if (end.script_error) std::cerr << end.script_error->text() << '\n';
    if (!end.script_error) platform->run_ended(end.ended.why);
    again = !end.script_error && platform->plays_again(end.ended.why);
    if (end.close_failure) {
      std::cerr << "quellmarsh: " << error_message(end.close_failure->number);
      if (!end.close_failure->detail.empty()) std::cerr << " (" << end.close_failure->detail << ")";
      std::cerr << '\n';
    }
    if (end.script_error) return end.status();
    // A tune of the game's end (or the save's beeps) plays out; a closed window goes at once.
    // Before another run it plays on over that run's start.
    if (end.ended.why != Ending::WindowClosed && !again) platform->finish_sounds();
    // The recording and the report are of the first run.
    if (!first_run) return end.close_failure && end.status() == 0 ? 1 : end.status();
    first_run = false;
    return finish_first_run(*platform, run, game, end);
  };
  // Play again: after a win, a loss or the fatal report the key that ended the run starts
  // the next one, from the start-up screen, as a new program would.
  for (;;) {
    const int status =
        run_quellmarsh({*platform, *host_files, platform.get(), run.folders}, report);
    if (!again) return status;
    platform->start_next_run();
  }
}

}  // namespace qm
