#include "level_check/incremental_check.h"

#include <fstream>
#include <iterator>

#include "game/room_grid.h"
#include "game/sprite_catalogue.h"
#include "level_check/level_check_internal.h"
#include "level_check/memory_files.h"

namespace qm {

// The labyrinth a check was made of, and its verdict.
class CheckMemory {
 public:
  LabyrinthFiles labyrinth;
  std::int64_t max_states = 0;
  std::int64_t clock = 0;
  LevelCheckResult verdict;
};

bool LabyrinthFiles::read_directory(const std::string& dir, LabyrinthFiles& out,
                                    std::string& error) {
  std::vector<std::string> names = {kLevelsFile};
  for (const SpriteSlotInfo& slot : sprite_slots()) names.emplace_back(slot.file_name);
  LabyrinthFiles read;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path + ": cannot read it";
      return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
      error = path + ": cannot read it";
      return false;
    }
    read.files[name] = std::move(bytes);
  }
  out = std::move(read);
  return true;
}

IncrementalCheckResult check_labyrinth(const LabyrinthFiles& labyrinth,
                                       const IncrementalCheckResult* previous,
                                       const IncrementalCheckOptions& options) {
  IncrementalCheckResult out;
  auto report = [&] {
    if (options.progress) options.progress(out.progress);
  };
  const CheckMemory* before = previous ? previous->memory.get() : nullptr;
  if (before && before->labyrinth.files == labyrinth.files &&
      before->max_states == options.max_states && before->clock == options.clock) {
    out.verdict = before->verdict;
    out.progress.rooms_reused = kRoomCount;
    out.memory = previous->memory;
    report();
    return out;
  }

  auto memory = std::make_shared<CheckMemory>();
  memory->labyrinth = labyrinth;
  memory->max_states = options.max_states;
  memory->clock = options.clock;
  LevelCheckResult& verdict = memory->verdict;
  if (!labyrinth.files.count(kLevelsFile)) {
    verdict.status = LevelCheckResult::Status::bad_input;
    verdict.error = std::string(kLevelsFile) + ": no such file";
  } else {
    level_check::MemoryFiles files(labyrinth.files);
    LevelCheckOptions search;
    search.max_states = options.max_states;
    search.threads = options.threads;
    search.clock = options.clock;
    search.progress = [&](std::int64_t states) {
      out.progress.states = states;
      report();
    };
    const std::optional<level_check::Route> route =
        level_check::check_files(files, search, verdict);
    if (route) verdict.script = level_check::route_script(*route, options.clock, {});
  }
  out.verdict = verdict;
  out.progress.states = verdict.states_searched;
  out.progress.rooms_searched = static_cast<int>(verdict.rooms_reachable.size());
  out.memory = std::move(memory);
  report();
  return out;
}

}  // namespace qm
