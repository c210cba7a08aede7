#include "app/window_run.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>

#include "app/report.h"
#include "game/game.h"
#include "hosts/sdl/sdl_platform.h"
#include "services/host_files.h"
#include "services/services.h"
#include "shell/start_up.h"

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

}  // namespace

int run_window(const WindowRun& run) {
  WindowOptions options;
  options.record_path = run.record_path;
  options.heading = heading(run.version);
  options.mute = run.mute;
  options.settings_path = settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!run.script_path.empty()) {
    std::string text;
    std::string error;
    if (!read_script_file(run.script_path, text, error)) {
      std::cerr << "quellmarsh: " << error << '\n';
      return kStatusUsage;
    }
    ParsedScript parsed = parse_script(text);
    if (parsed.error) {
      std::cerr << parsed.error->text() << '\n';
      return kStatusUsage;
    }
    options.demo = std::move(parsed.script);
  }

  std::unique_ptr<SdlPlatform> platform;
  try {
    platform = std::make_unique<SdlPlatform>(std::move(options));
  } catch (const WindowError& error) {
    std::cerr << "quellmarsh: " << error.what() << '\n';
    return 1;
  }
  auto host_files = make_posix_files();
  Services services(*platform, *host_files, platform.get());
  services.files.set_data_folder(run.folders.data);
  Game game(services);
  game.save_directory = run.folders.saves;
  if (HeadlessPlatform* demo = platform->demo()) {
    // A played-back script carries out its report lines as the headless run does.
    demo->set_report_writer([&game, &platform](const std::string& file,
                                               const RunProgress& progress, std::string& why) {
      return write_report_file(
          file, build_report(game, progress, std::nullopt, platform->sounds()), why);
    });
  }

  ProgramEnded ended;
  bool script_failed = false;
  try {
    ended = run_program(services, [&game] { start_up(game); });
  } catch (const ScriptError& error) {
    std::cerr << error.text() << '\n';
    script_failed = true;
  }
  // A closed window ends at a pause point, past the game's own ending: files still open
  // are closed here, their buffers written.
  try {
    services.files.close_all();
  } catch (const RunTimeError& error) {
    std::cerr << "quellmarsh: " << error_message(error.number);
    if (!error.detail.empty()) std::cerr << " (" << error.detail << ")";
    std::cerr << '\n';
    if (ended.status == 0) ended.status = 1;
  }
  if (script_failed) return kStatusUsage;
  // A tune of the game's end (or the save's beeps) plays out; a closed window goes at once.
  if (ended.why != Ending::window_closed) platform->finish_sounds();

  int status = services.shown_error() ? 1 : ended.status;
  std::string error;
  if (!platform->finish_recording(error)) {
    std::cerr << "quellmarsh: " << error << '\n';
    if (status == 0) status = 1;
  }
  if (!run.report_path.empty()) {
    RunProgress progress = platform->progress();
    std::optional<Ending> ending;
    if (ended.why != Ending::script_end && ended.why != Ending::window_closed) {
      progress.at = RunAt::ended;
      ending = ended.why;
    }
    if (!write_report_file(run.report_path,
                           build_report(game, progress, ending, platform->sounds()), error)) {
      std::cerr << "quellmarsh: " << error << '\n';
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace qm
