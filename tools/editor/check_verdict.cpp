#include "editor/check_verdict.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "level_map/level_map.h"
#include "levels_render/levels_render.h"
#include "services/whole_file.h"

namespace qm {

namespace {

// A whole levels file is 1,382,400 bytes.
constexpr std::size_t kMaxLevelsBytes = 4u << 20;

using emscripten::val;

const char* status_name(LevelCheckResult::Status status) {
  switch (status) {
    case LevelCheckResult::Status::Winnable:
      return "winnable";
    case LevelCheckResult::Status::NotWinnable:
      return "not_winnable";
    case LevelCheckResult::Status::SearchLimit:
      return "search_limit";
    case LevelCheckResult::Status::BadInput:
      break;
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

const char* kind_name(RouteEvent::Kind kind) {
  switch (kind) {
    case RouteEvent::Kind::Key:
      return "key";
    case RouteEvent::Kind::Door:
      return "door";
    case RouteEvent::Kind::Exit:
      break;
  }
  return "exit";
}

// Where the tank goes when the real game plays script over the data folder, in out's route
// (its picture's corner at every pass it moved, with the four
// key sets' states there) and routeEnded. With orbs_out, the orb starts
// are taken out of the data folder's levels.001 first, as the check searched it.
void put_route(val& out, const std::string& data_folder, const std::string& script, bool orbs_out) {
  if (orbs_out) {
    const std::string levels = data_folder + "/levels.001";
    std::vector<std::uint8_t> bytes;
    std::string why;
    read_whole_file(levels, kMaxLevelsBytes, bytes, why);  // the editor's own, just written
    LevelCodes codes = level_codes_of_file(bytes.data(), bytes.size());
    for (std::int16_t& code : codes.codes)
      if (code == OrbStart) code = Empty;
    if (levels_file_bytes(codes, bytes, why)) put_levels_file(bytes, data_folder);
  }
  const RouteTrace trace = trace_route(data_folder, script);
  val route = val::array();
  for (const auto& p : trace.points) {
    val point = val::array();
    point.call<void>("push", p.room);
    point.call<void>("push", p.x);
    point.call<void>("push", p.y);
    for (float key : p.keys) point.call<void>("push", key);
    route.call<void>("push", point);
  }
  out.set("route", route);
  out.set("routeEnded", trace.ended);
  out.set("routeWithoutOrbs", orbs_out);
}

}  // namespace

bool put_levels_file(const std::vector<std::uint8_t>& bytes, const std::string& data_folder) {
  // Written over the file before it when it is as long (every labyrinth's is): truncated, the
  // browser's file system would take a new block of memory for it at every check.
  const std::string path = data_folder + "/levels.001";
  std::error_code error;
  const bool same_size = std::filesystem::file_size(path, error) == bytes.size() && !error;
  std::ofstream out(path, same_size ? std::ios::binary | std::ios::in | std::ios::out
                                    : std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

val verdict_object(const LevelCheckResult& r) {
  val out = val::object();
  out.set("status", std::string(status_name(r.status)));
  out.set("error", r.error);
  out.set("text", level_check_text(r));
  out.set("passes", static_cast<double>(r.passes));
  out.set("routeRooms", rooms_of(r.route_rooms));
  val events = val::array();
  for (const auto& e : r.route_events) {
    val event = val::object();
    event.set("kind", std::string(kind_name(e.kind)));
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
  out.set("stoppedByWear", r.stopped_by_wear);
  out.set("stoppedByMemory", r.stopped_by_memory);
  out.set("maxMemory", static_cast<double>(r.max_memory));
  out.set("seconds", r.seconds);
  out.set("script", r.script);
  // A winning script is replayed, and its replay's object traces the route drawn: traced here
  // too, a whole game's run over it went to waste at every check.
  out.set("route", val::array());
  return out;
}

val replay_object(const RouteReplayResult& replay, const std::string& route,
                  const std::string& data_folder) {
  const ReplayOutcome& p = replay.outcome;
  val out = val::object();
  out.set("won", p.won);
  out.set("ended", p.ended);
  out.set("passes", static_cast<double>(p.passes));
  out.set("strength", p.strength);
  out.set("runs", p.runs);
  val changes = val::array();
  for (const std::string& change : p.changes) changes.call<void>("push", change);
  out.set("changes", changes);
  out.set("failure", p.failure);
  out.set("reused", replay.reused);
  out.set("script", replay.script);
  if (p.won)
    put_route(out, data_folder, replay.script, false);
  else
    put_route(out, data_folder, route, true);
  return out;
}

}  // namespace qm
