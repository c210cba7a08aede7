// The editor's worker module: the level check over the labyrinth the page hands over, in one
// thread, and the route it proves traced in the real game. The one place that knows the
// check's API, so a change to it touches this file alone.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <fstream>
#include <string>
#include <vector>

#include "level_check/level_check.h"
#include "levels_render/levels_render.h"

namespace qm {

namespace {

using emscripten::val;

constexpr const char* kDataFolder = "/data";

const char* status_name(LevelCheckResult::Status status) {
  switch (status) {
    case LevelCheckResult::Status::winnable: return "winnable";
    case LevelCheckResult::Status::not_winnable: return "not_winnable";
    case LevelCheckResult::Status::search_limit: return "search_limit";
    case LevelCheckResult::Status::bad_input: break;
  }
  return "bad_input";
}

val rooms_of(const std::vector<int>& rooms) {
  val list = val::array();
  for (int room : rooms) list.call<void>("push", room);
  return list;
}

val items_of(const std::vector<UnreachedItem>& items) {
  val list = val::array();
  for (const auto& item : items) {
    val entry = val::object();
    entry.set("code", item.code);
    entry.set("keySet", item.key_set);
    entry.set("rooms", rooms_of(item.rooms));
    list.call<void>("push", entry);
  }
  return list;
}

// levels.001 as the page has it; the verdict as a plain object.
val check(const val& levels_file, double max_states) {
  const auto bytes = emscripten::convertJSArrayToNumberVector<char>(levels_file);
  {
    std::ofstream out(std::string(kDataFolder) + "/levels.001", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  LevelCheckOptions options;
  options.dir = kDataFolder;
  options.threads = 1;
  options.max_states = static_cast<std::int64_t>(max_states);
  options.script_out = "/route.txt";
  const LevelCheckResult r = check_levels(options);

  val out = val::object();
  out.set("status", std::string(status_name(r.status)));
  out.set("error", r.error);
  out.set("text", level_check_text(r));
  out.set("passes", static_cast<double>(r.passes));
  out.set("routeRooms", rooms_of(r.route_rooms));
  val events = val::array();
  for (const auto& e : r.route_events) {
    val event = val::object();
    event.set("kind", std::string(e.kind == RouteEvent::Kind::key    ? "key"
                                  : e.kind == RouteEvent::Kind::door ? "door"
                                                                     : "exit"));
    event.set("code", e.code);
    event.set("keySet", e.key_set);
    event.set("room", e.room);
    event.set("pass", static_cast<double>(e.pass));
    events.call<void>("push", event);
  }
  out.set("events", events);
  out.set("keysNeverTaken", items_of(r.keys_never_taken));
  out.set("doorsNeverOpened", items_of(r.doors_never_opened));
  out.set("exitReached", r.exit_reached);
  out.set("exitRooms", rooms_of(r.exit_rooms));
  out.set("roomsReachable", rooms_of(r.rooms_reachable));
  out.set("roomsNeverReached", rooms_of(r.rooms_never_reached));
  out.set("states", static_cast<double>(r.states_searched));
  out.set("seconds", r.seconds);
  out.set("script", r.script);
  out.set("replayWon", r.replay ? r.replay->won : false);

  // Where the tank goes along the route, for the map and the open room.
  val route = val::array();
  if (r.status == LevelCheckResult::Status::winnable && !r.script.empty()) {
    const RouteTrace trace = trace_route(kDataFolder, r.script);
    for (const auto& p : trace.points) {
      val point = val::array();
      point.call<void>("push", p.room);
      point.call<void>("push", p.x);
      point.call<void>("push", p.y);
      route.call<void>("push", point);
    }
  }
  out.set("route", route);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(qm_editor_check) { emscripten::function("check", &check); }

}  // namespace qm
