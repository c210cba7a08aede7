// The editor's worker module over the incremental level check: the labyrinth the page hands
// over (its 10,800 codes, not the 1.4 MB file, which is made here) checked in memory, in one
// thread, from what the check before it left, and a winning route replayed with the orbs in play
// from what the replay before it left; progress told to the page on the way. The one place that
// knows these APIs of the check.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/check_verdict.h"
#include "editor/labyrinth_file.h"
#include "level_check/incremental_check.h"
#include "level_check/level_check.h"
#include "level_check/route_replay.h"

namespace qm {

namespace {

using emscripten::val;

constexpr const char* kDataFolder = "/data";
// Drawn rooms the check keeps: the default 48 hold 30 MB of the page's memory for no time the
// check can be seen to gain.
constexpr int kScreensKept = 8;

class Checker {
 public:
  Checker() { LabyrinthFiles::read_directory(kDataFolder, files_, error_); }

  // The state limit is the command line's: a labyrinth qmz can decide, the editor decides too.
  val check(const val& codes, const val& on_progress) {
    if (!error_.empty() || !take_labyrinth(codes)) {
      LevelCheckResult failed;
      failed.error = error_.empty() ? "the worker cannot write levels.001" : error_;
      return verdict_object(failed);
    }
    IncrementalCheckOptions options;
    options.threads = 1;
    options.screens_kept = kScreensKept;
    options.max_states = LevelCheckOptions{}.max_states;
    options.progress = [&on_progress](const CheckProgress& p) {
      if (on_progress.isUndefined() || on_progress.isNull()) return;
      val now = val::object();
      now.set("states", static_cast<double>(p.states));
      now.set("roomsSearched", p.rooms_searched);
      now.set("roomsReused", p.rooms_reused);
      on_progress(now);
    };
    IncrementalCheckResult result = check_labyrinth(files_, last_ ? &*last_ : nullptr, options);
    val out = verdict_object(result.verdict);
    out.set("roomsSearched", result.progress.rooms_searched);
    out.set("roomsReused", result.progress.rooms_reused);
    out.set("maxStates", static_cast<double>(options.max_states));
    last_ = std::move(result);
    return out;
  }

  // Replays route, the script of a check of codes, as qmz levels check does.
  val replay(const val& codes, const std::string& route, const val& on_progress) {
    if (!error_.empty() || !take_labyrinth(codes)) {
      RouteReplayResult failed;
      failed.outcome.failure = error_.empty() ? "the worker cannot write levels.001" : error_;
      failed.script = route;
      return replay_object(failed, route, kDataFolder);
    }
    RouteReplayOptions options;
    options.progress = [&on_progress](int runs) {
      if (on_progress.isUndefined() || on_progress.isNull()) return;
      val now = val::object();
      now.set("replayRuns", runs);
      on_progress(now);
    };
    RouteReplayResult result =
        replay_route_script(files_, route, last_replay_ ? &*last_replay_ : nullptr, options);
    val out = replay_object(result, route, kDataFolder);
    last_replay_ = std::move(result);
    return out;
  }

 private:
  // The page's codes as levels.001, in the files checked and in the folder the verdict's
  // route is traced over.
  bool take_labyrinth(const val& codes) {
    std::vector<std::uint8_t>& bytes = files_.files["levels.001"];
    bytes = levels_file_of(emscripten::convertJSArrayToNumberVector<std::int16_t>(codes));
    return put_levels_file(bytes, kDataFolder);
  }

  LabyrinthFiles files_;
  std::string error_;
  std::optional<IncrementalCheckResult> last_;
  std::optional<RouteReplayResult> last_replay_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(qm_editor_check) {
  emscripten::class_<Checker>("Checker")
      .constructor<>()
      .function("check", &Checker::check)
      .function("replay", &Checker::replay);
}

}  // namespace qm
