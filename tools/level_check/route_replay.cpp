/*
 * Replays a route script over a labyrinth in memory, or gives an earlier replay's answer again
 * when nothing it rested on has changed. replay_route_script first tries the earlier ReplayMemory
 * through plays_the_same; failing that, route_of_script reads the script into a route and
 * replay_route plays it. Either way the result carries a memory for the next call to compare with,
 * even when the script gave no route.
 */
#include "level_check/route_replay.h"

#include <algorithm>

#include "game/room_grid.h"
#include "level_check/level_check_internal.h"
#include "level_check/memory_files.h"
#include "level_map/level_map.h"

namespace qm {

class ReplayMemory {
 public:
  LabyrinthFiles labyrinth;
  std::string route_script;
  bool once = false;
  std::bitset<kRoomCount + 1> rooms;  // every room a run was in
  ReplayOutcome outcome;
  std::string script;
};

namespace {

// Whether a run over after plays as it played over before: the same pictures, and the rooms
// it can have been in the same.
bool plays_the_same(const ReplayMemory& was, const LabyrinthFiles& after) {
  const auto& before = was.labyrinth.files;
  // With equal counts, finding every name of after in before proves the two sets of names the
  // same.
  if (before.size() != after.files.size()) return false;
  for (const auto& [name, bytes] : after.files) {
    auto it = before.find(name);
    if (it == before.end()) return false;
    if (name != kLevelsFile) {
      if (it->second != bytes) return false;
      continue;
    }
    // Both must have the full size, or the room ranges compared below could run past the end.
    if (it->second.size() != bytes.size() || bytes.size() != kLevelsFileBytes) return false;
    const std::size_t room_bytes = static_cast<std::size_t>(kCellsPerRoom) * kLevelRecordLength;
    for (int room = 1; room <= kRoomCount; ++room) {
      if (!was.rooms.test(static_cast<std::size_t>(room))) continue;
      // Rooms count from 1 and lie one after another: room 1 starts at byte 0, room 3 at 2 *
      // room_bytes.
      const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(room - 1) * room_bytes);
      if (!std::equal(bytes.begin() + at,
                      bytes.begin() + at + static_cast<std::ptrdiff_t>(room_bytes),
                      it->second.begin() + at))
        return false;
    }
  }
  return true;
}

}  // namespace

RouteReplayResult replay_route_script(const LabyrinthFiles& labyrinth,
                                      const std::string& route_script,
                                      const RouteReplayResult* previous,
                                      const RouteReplayOptions& options) {
  RouteReplayResult out;
  const ReplayMemory* before = previous ? previous->memory.get() : nullptr;
  if (before && before->route_script == route_script && before->once == options.once &&
      plays_the_same(*before, labyrinth)) {
    // A copy, since previous is only read. It takes the new labyrinth, so the next call compares
    // with the latest edit, while the rooms noted still hold.
    auto kept = std::make_shared<ReplayMemory>(*before);
    kept->labyrinth = labyrinth;
    out.outcome = kept->outcome;
    out.script = kept->script;
    out.reused = true;
    out.memory = std::move(kept);
    return out;
  }

  auto memory = std::make_shared<ReplayMemory>();
  memory->labyrinth = labyrinth;
  memory->route_script = route_script;
  memory->once = options.once;
  // Points into the object memory owns, which stays put on the heap for as long as make is used.
  const LabyrinthFiles* files = &memory->labyrinth;
  const level_check::FilesMaker make = [files] {
    return std::make_unique<level_check::MemoryFiles>(files->files);
  };
  std::int64_t clock = 0;
  std::string error;
  const std::optional<level_check::Route> route =
      level_check::route_of_script(make, route_script, clock, error, memory->rooms);
  if (!route) {
    // Nothing to tune: the route itself is at fault, or the labyrinth.
    memory->outcome.clock = clock;
    memory->outcome.failure = error;
    memory->script = route_script;
  } else {
    level_check::ReplayPlan plan;
    plan.route = &*route;
    plan.files = make;
    plan.clock = clock;
    plan.once = options.once;
    plan.on_run = options.progress;
    const level_check::ReplayFound found = level_check::replay_route(plan);
    memory->outcome = level_check::replay_outcome(*route, found, clock);
    // Added to the rooms noted while the script was read, not put in their place: losing one would
    // let an edit there pass as no change.
    memory->rooms |= found.rooms;
    memory->script = found.script;
  }
  out.outcome = memory->outcome;
  out.script = memory->script;
  out.memory = std::move(memory);
  return out;
}

// Leaves the verdict's status as the search set it, even when the replay did not win.
void note_replay(const RouteReplayResult& replay, LevelCheckResult& verdict) {
  verdict.replay = replay.outcome;
  verdict.script = replay.script;
}

}  // namespace qm
