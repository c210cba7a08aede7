// The editor's worker module over the incremental level check: the labyrinth the page hands
// over (its 10,800 codes, not the 1.4 MB file, which is made here) checked in memory, in one
// thread, from what the check before it left, and a winning route replayed with the orbs in play
// from what the replay before it left; progress told to the page on the way. The one place that
// knows these APIs of the check.
#include <emscripten/bind.h>
#include <emscripten/heap.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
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
constexpr std::int64_t kMegabyte = 1'000'000;
// More rooms changed than this since the last check, and the check starts from nothing.
constexpr int kRoomsForNothingKept = 50;
// What the search may hold. The worker's memory cannot grow past QM_CHECK_WORKER_MB (its
// link's MAXIMUM_MEMORY), and what is not the search needs room in it: the data files, the
// verdict, and what the search's count leaves out (a 200 MB stop left 241 MB of wasm memory;
// a 230 MB one leaves the worker under 300 MB, and holds 100 rooms with doors of two sets).
// Past the share the verdict is "not proven here"; past the worker's memory the search's
// allocation fails, and the verdict is the same.
constexpr std::int64_t kCheckMemory = 230 * kMegabyte;
constexpr std::int64_t kWorkerMemory = std::int64_t{QM_CHECK_WORKER_MB} << 20;
static_assert(kWorkerMemory - kCheckMemory >= 60 * kMegabyte,
              "the check's share leaves too little of the worker's memory for the rest");

// The share asked for in MB (a page's checkMemory, for the tests), or the whole share: never
// more, as the worker's memory ends past it anyway.
std::int64_t check_memory(const val& megabytes) {
  if (!megabytes.isNumber()) return kCheckMemory;
  const double asked = megabytes.as<double>();
  if (!(asked >= 1)) return kCheckMemory;
  return std::min(kCheckMemory, static_cast<std::int64_t>(asked) * kMegabyte);
}

// Rooms of 108 cells whose codes differ between two labyrinths.
int rooms_changed(const LabyrinthCodes& a, const LabyrinthCodes& b) {
  constexpr std::size_t kRoomCells = 108;
  if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()) / kRoomCells);
  int changed = 0;
  for (std::size_t at = 0; at < a.size(); at += kRoomCells)
    changed += !std::equal(a.begin() + at, a.begin() + std::min(at + kRoomCells, a.size()),
                           b.begin() + at);
  return changed;
}

// The worker's memory now: wasm memory only grows, so this is its high-water mark too.
double worker_memory() {
  return static_cast<double>(emscripten_get_heap_size());
}

class Checker {
 public:
  Checker() { LabyrinthFiles::read_directory(kDataFolder, files_, error_); }

  // Bounded by memory, not states: what fits in the page's share is decided here as qmz decides
  // it. Whatever the check throws, the page gets a verdict and the worker lives on.
  val check(const val& codes, const val& on_progress, const val& megabytes) {
    LabyrinthCodes labyrinth = codes_of(codes);
    if (!error_.empty() || !take_labyrinth(labyrinth)) {
      LevelCheckResult failed;
      failed.error = error_.empty() ? "the worker cannot write levels.001" : error_;
      return verdict_object(failed);
    }
    IncrementalCheckOptions options;
    options.threads = 1;
    options.max_memory = check_memory(megabytes);
    std::int64_t states = 0;
    options.progress = [&on_progress, &states](const CheckProgress& p) {
      states = p.states;
      if (on_progress.isUndefined() || on_progress.isNull()) return;
      val now = val::object();
      now.set("states", static_cast<double>(p.states));
      now.set("roomsSearched", p.rooms_searched);
      now.set("roomsReused", p.rooms_reused);
      on_progress(now);
    };
    // What the check before left is counted in the share. Of another labyrinth (a file
    // opened) it would only take room; and when this check does not fit beside it, it may fit
    // from nothing (after a stop, what was kept fills the share: the next check stops at once).
    if (last_ && rooms_changed(labyrinth, last_codes_) > kRoomsForNothingKept) last_.reset();
    last_codes_ = std::move(labyrinth);
    LevelCheckResult failed;
    try {
      IncrementalCheckResult result = check_labyrinth(files_, last_ ? &*last_ : nullptr, options);
      if (result.verdict.stopped_by_memory && last_) {
        result = {};
        last_.reset();
        result = check_labyrinth(files_, nullptr, options);
      }
      result.verdict.max_memory = options.max_memory;  // the share given, stopped or not
      val out = verdict_object(result.verdict);
      out.set("roomsSearched", result.progress.rooms_searched);
      out.set("roomsReused", result.progress.rooms_reused);
      out.set("workerMemory", worker_memory());
      last_ = std::move(result);
      return out;
    } catch (const std::bad_alloc&) {
      failed.status = LevelCheckResult::Status::SearchLimit;
      failed.stopped_by_memory = true;
      failed.states_searched = states;
    } catch (const std::exception& e) {
      failed.error = std::string("the check failed: ") + e.what();
    } catch (...) {
      failed.error = "the check failed";
    }
    failed.max_memory = options.max_memory;
    // Nothing half made is kept: the next check starts from scratch, with all the memory.
    last_.reset();
    val out = verdict_object(failed);
    out.set("workerMemory", worker_memory());
    return out;
  }

  // Replays route, the script of a check of codes, as qmz levels check does; a replay that
  // throws answers as one that did not win.
  val replay(const val& codes, const std::string& route, const val& on_progress) {
    if (!error_.empty() || !take_labyrinth(codes_of(codes))) {
      RouteReplayResult failed;
      failed.outcome.failure = error_.empty() ? "the worker cannot write levels.001" : error_;
      failed.script = route;
      return replay_object(failed, route, kDataFolder);
    }
    RouteReplayOptions options;
    int runs = 0;
    options.progress = [&on_progress, &runs](int now_runs) {
      runs = now_runs;
      if (on_progress.isUndefined() || on_progress.isNull()) return;
      val now = val::object();
      now.set("replayRuns", now_runs);
      on_progress(now);
    };
    std::string failure;
    try {
      RouteReplayResult result =
          replay_route_script(files_, route, last_replay_ ? &*last_replay_ : nullptr, options);
      val out = replay_object(result, route, kDataFolder);
      last_replay_ = std::move(result);
      return out;
    } catch (const std::bad_alloc&) {
      failure = "the replay needs more memory than this page gives it";
    } catch (const std::exception& e) {
      failure = std::string("the replay failed: ") + e.what();
    } catch (...) {
      failure = "the replay failed";
    }
    last_replay_.reset();
    // Not traced: tracing plays the game again, as what threw did.
    val out = val::object();
    out.set("won", false);
    out.set("failure", failure);
    out.set("runs", runs);
    out.set("changes", val::array());
    out.set("script", route);
    out.set("route", val::array());
    return out;
  }

 private:
  // The page's codes as levels.001, in the files checked and in the folder the verdict's
  // route is traced over.
  bool take_labyrinth(const LabyrinthCodes& labyrinth) {
    std::vector<std::uint8_t>& bytes = files_.files["levels.001"];
    bytes = levels_file_of(labyrinth);
    return put_levels_file(bytes, kDataFolder);
  }

  static LabyrinthCodes codes_of(const val& codes) {
    return emscripten::convertJSArrayToNumberVector<std::int16_t>(codes);
  }

  LabyrinthFiles files_;
  LabyrinthCodes last_codes_;  // the labyrinth of last_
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
