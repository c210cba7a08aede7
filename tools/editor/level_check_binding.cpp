// The editor's worker module over the level check of a data folder: the labyrinth the page
// hands over put in the folder, checked in one thread and its route replayed. The one place
// that knows this API of the check.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <vector>

#include "editor/check_verdict.h"
#include "level_check/level_check.h"

namespace qm {

namespace {

using emscripten::val;

constexpr const char* kDataFolder = "/data";

class Checker {
 public:
  // levels.001 as the page has it; on_progress is not called, this check tells nothing on the way.
  val check(const val& levels_file, double max_states, const val& /*on_progress*/) {
    std::vector<std::uint8_t> bytes;
    if (!put_levels_file(levels_file, kDataFolder, bytes)) {
      LevelCheckResult failed;
      failed.error = "the worker cannot write levels.001";
      return verdict_object(failed, kDataFolder);
    }
    LevelCheckOptions options;
    options.dir = kDataFolder;
    options.threads = 1;
    options.max_states = static_cast<std::int64_t>(max_states);
    options.script_out = "/route.txt";
    return verdict_object(check_levels(options), kDataFolder);
  }
};

}  // namespace

EMSCRIPTEN_BINDINGS(qm_editor_check) {
  emscripten::class_<Checker>("Checker").constructor<>().function("check", &Checker::check);
}

}  // namespace qm
