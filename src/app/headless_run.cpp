#include "app/headless_run.h"

#include <iostream>
#include <optional>

#include "app/program_run.h"
#include "app/report.h"
#include "app/script_loader.h"
#include "hosts/headless/headless_platform.h"
#include "hosts/headless/interrupt_signals.h"
#include "services/host_files.h"
#include "services/indexed_png.h"

namespace qm {

namespace {

constexpr int kStatusBadScript = 2;

}  // namespace

void guard_script_shots(HeadlessPlatform& platform, const std::string& save_folder) {
  platform.set_shot_writer(
      [save_folder](const std::string& file, const Raster& raster, std::string& error) {
        const IndexedImage image{raster.width, raster.height, raster.pixels};
        return write_script_output(
            file, save_folder,
            [&image](const std::string& path, std::string& why) {
              return write_indexed_png(path, image, why);
            },
            error);
      });
}

void guard_script_reports(HeadlessPlatform& platform, const Game& game,
                          const std::string& save_folder, const std::vector<HeardSound>& sounds) {
  platform.set_report_writer([&game, &sounds, save_folder](const std::string& file,
                                                           const RunProgress& progress,
                                                           std::string& why) {
    return write_script_output(
        file, save_folder,
        [&](const std::string& path, std::string& error) {
          return write_report_file(path, build_report(game, progress, std::nullopt, sounds), error);
        },
        why);
  });
}

int run_headless(InterruptSignals& interrupts, const HeadlessRun& run) {
  std::string error;
  std::optional<Script> script = load_script(run.script_path, run.folders.saves, error);
  if (!script) {
    std::cerr << error << '\n';
    return kStatusBadScript;
  }

  HeadlessPlatform platform(std::move(*script));
  platform.set_interrupt_poll([&interrupts] { return interrupts.take(); });
  platform.set_max_passes(run.max_passes);
  guard_script_shots(platform, run.folders.saves);
  auto host_files = make_posix_files();
  ProgramReport report;
  report.started = [&platform, &run](const Game& game) {
    guard_script_reports(platform, game, run.folders.saves, platform.sounds());
  };
  report.ended = [&](const Game& game, const ProgramEnd& end) {
    // A file that could not be written out at the end (end.close_failure) has nowhere to be
    // reported: the run is over.
    if (end.script_error) {
      std::cerr << end.script_error->text() << '\n';
      return end.status();
    }
    RunProgress progress = platform.progress();
    std::optional<Ending> ending;
    if (end.ended.why != Ending::ScriptEnd) {
      progress.at = RunAt::Ended;
      ending = end.ended.why;
    }
    const auto final_report = build_report(game, progress, ending, platform.sounds());
    std::string why;
    if (run.report_path.empty()) {
      std::cout << report_text(final_report) << std::flush;
    } else if (!write_report_file(run.report_path, final_report, why)) {
      std::cerr << "quellmarsh: " << why << '\n';
      return kStatusBadScript;
    }
    return end.status();
  };
  return run_quellmarsh({platform, *host_files, &platform, run.folders}, report);
}

}  // namespace qm
