/*
 * Turns a winning search's steps into a route of passes and room entries, then has that route
 * replayed and writes the script that comes back. build_route has to come first, as
 * replay_and_write takes its route; both add their findings to the same result. A failed write
 * changes the status to BadInput but leaves the replay and script in result.
 */
#include "level_check/route_building.h"

#include <algorithm>

#include "labyrinth/room_grid.h"
#include "level_check/level_check_internal.h"
#include "script/script.h"
#include "services/whole_file.h"

namespace qm::level_check {

// found.steps must not be empty. Its first step is only the starting place and makes no pass: with
// three steps, the loop numbers passes 1 and 2, and the winning pass added at the end is 3.
Route build_route(const SearchFound& found, LevelCheckResult& result) {
  Route route;
  std::int64_t pass = 0;
  int last_room = -1;
  auto enter = [&](int room) {
    // segment_rooms keeps returns, route_rooms does not: entering 1, 2, 1 adds all three to the
    // first but only 1, 2 to the second.
    route.segment_rooms.push_back(room);
    if (std::find(result.route_rooms.begin(), result.route_rooms.end(), room) ==
        result.route_rooms.end())
      result.route_rooms.push_back(room);
    last_room = room;
  };
  enter(found.steps.front().room);
  for (std::size_t i = 1; i < found.steps.size(); ++i) {
    const SearchStep& step = found.steps[i];
    ++pass;
    RoutePass p;
    p.direction = step.direction;
    p.leaves_room = step.direction == 0;
    route.passes.push_back(p);
    if (step.brushing) result.route_brushes_pixels = true;
    for (RouteEvent e : step.events) {
      e.pass = pass;
      result.route_events.push_back(e);
    }
    // The starting room gets no point, so entries is one shorter than segment_rooms.
    if (p.leaves_room) {
      RoutePoint point;
      point.room = static_cast<float>(step.room);
      point.tank_x = static_cast<float>(step.x);
      point.tank_y = static_cast<float>(step.y);
      point.tank_facing = static_cast<float>(step.facing);
      point.key_state = step.keys;
      route.entries.push_back(point);
      enter(step.room);
    }
  }
  ++pass;
  route.passes.push_back(RoutePass{found.win_direction, false});
  RouteEvent exit;
  exit.kind = RouteEvent::Kind::Exit;
  exit.code = Exit;
  exit.room = last_room;
  exit.pass = pass;
  result.route_events.push_back(exit);
  result.passes = pass;
  return route;
}

void replay_and_write(const Route& route, const LevelCheckOptions& options,
                      LevelCheckResult& result) {
  ReplayPlan plan;
  plan.route = &route;
  const std::filesystem::path dir = options.dir;
  plan.files = [dir] { return std::make_unique<DirectoryFiles>(dir); };
  plan.clock = options.clock;
  plan.once = options.replay_once;
  const ReplayFound replayed = replay_route(plan);
  const ReplayOutcome outcome = replay_outcome(route, replayed, options.clock);
  result.script = replayed.script;
  result.replay = outcome;
  std::string error;
  if (!write_whole_file(options.script_out->string(), replayed.script.data(),
                        replayed.script.size(), error)) {
    result.status = LevelCheckResult::Status::BadInput;
    result.error = options.script_out->string() + ": cannot write the script";
  }
}

}  // namespace qm::level_check
