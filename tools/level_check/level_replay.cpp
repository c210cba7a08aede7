// The level check's route as a headless script, and its replay in the real game with the
// orbs in play. When an orb gets in the way, the route is tuned room by room: a clock line at
// the room's wait (the orb's random choices follow the clock), or passes standing or pressing
// an arrow before driving on.
#include <sstream>

#include "game/game.h"
#include "hosts/headless/headless_platform.h"
#include "level_check/level_check_internal.h"
#include "level_check/room_screens.h"
#include "script/script.h"
#include "services/services.h"
#include "shell/start_up.h"

namespace qm::level_check {

namespace fs = std::filesystem;

DirectoryFiles::DirectoryFiles(fs::path dir) : dir_(std::move(dir)), host_(make_posix_files()) {}

std::string DirectoryFiles::inside(const std::string& name) const {
  return (dir_ / name).string();
}

HostError DirectoryFiles::open(const std::string& name, HostOpen how,
                               std::unique_ptr<HostFile>& file) {
  return host_->open(inside(name), how, file);
}

bool DirectoryFiles::exists(const std::string& name) {
  return host_->exists(inside(name));
}

HostError DirectoryFiles::rename(const std::string& from, const std::string& to) {
  return host_->rename(inside(from), inside(to));
}

HostError DirectoryFiles::remove(const std::string& name) {
  return host_->remove(inside(name));
}

HostError DirectoryFiles::sync_directory(const std::string& name) {
  return host_->sync_directory(inside(name));
}

HostError DirectoryFiles::list(const std::string& directory, std::vector<std::string>& names) {
  return host_->list(inside(directory), names);
}

HostError DirectoryFiles::lock(const std::string& name, std::unique_ptr<HostLock>& lock) {
  return host_->lock(inside(name), lock);
}

std::string DirectoryFiles::process_tag() {
  return host_->process_tag();
}

namespace {

const char* arrow_name(int direction) {
  switch (direction) {
    case 1:
      return "up";
    case 2:
      return "down";
    case 3:
      return "left";
    case 4:
      return "right";
  }
  return "down";
}

bool stands_at(const GameState& s, const RoutePoint& p) {
  return s.room == p.room && s.tank_x == p.tank_x && s.tank_y == p.tank_y &&
         s.tank_facing == p.tank_facing && s.key_state[1] == p.key_state[1] &&
         s.key_state[2] == p.key_state[2] && s.key_state[3] == p.key_state[3] &&
         s.key_state[4] == p.key_state[4];
}

// What the replay may try in a room, the route as found first.
std::vector<SegmentTuning> candidates(std::int64_t clock) {
  std::vector<SegmentTuning> list;
  list.push_back({});
  auto shifted = [clock](int k) { return advance_clock(clock, 137LL * k); };
  for (int k = 1; k <= 6; ++k) list.push_back({shifted(k), 0});
  for (int wait : {8, 16, 32, 64}) list.push_back({std::nullopt, wait, 0});
  for (int wait : {8, 24})
    for (int press = 1; press <= 4; ++press) list.push_back({std::nullopt, wait, press});
  for (int wait : {8, 16, 32})
    for (int k = 1; k <= 2; ++k) list.push_back({shifted(k + 6 * wait), wait, 0});
  return list;
}

std::string where(const ScriptRun& run) {
  std::ostringstream out;
  out << "room " << run.state.room << " at x " << run.state.tank_x << ", y " << run.state.tank_y
      << ", strength " << run.state.strength;
  return out.str();
}

}  // namespace

std::string tuning_words(const SegmentTuning& tuning) {
  const std::string passes = std::to_string(tuning.wait) + " passes";
  if (tuning.press == 0) return "a stop of " + passes;
  return passes + " pressing " + arrow_name(tuning.press);
}

std::string route_script(const Route& route, std::int64_t clock,
                         const std::vector<SegmentTuning>& tuning,
                         std::optional<std::size_t> last_segment) {
  std::ostringstream out;
  out << "# A route that wins this labyrinth, written by qmz levels check: " << route.passes.size()
      << " passes.\n";
  out << "# Run it in the data directory: quellmarsh --headless --script FILE\n";
  out << "clock " << format_clock(clock) << "\n";
  out << "# the title, then the menu's new game\n";
  out << "key 1\n";
  // The last segment's script is the whole one, win key and all.
  const std::size_t stop =
      last_segment && *last_segment + 1 < route.segments() ? *last_segment : route.segments();

  std::string latch = "down";  // the game starts as if the down arrow had been pressed
  std::int64_t run = 0;
  auto flush = [&] {
    if (run > 0) out << "passes " << run << "\n";
    run = 0;
  };
  auto begin_segment = [&](std::size_t i) {
    out << "# room " << route.segment_rooms[i] << "\n";
    const SegmentTuning t = i < tuning.size() ? tuning[i] : SegmentTuning{};
    if (t.clock) out << "clock " << format_clock(*t.clock) << "\n";
    out << "key space\n";  // ends the wait on entering the room; the game throws it away
    if (t.wait > 0) {
      latch = t.press == 0 ? "space" : arrow_name(t.press);
      out << "key " << latch << "\npasses " << t.wait << "\n";
    }
  };

  std::size_t segment = 0;
  begin_segment(segment);
  for (const RoutePass& p : route.passes) {
    // A pass that leaves the room reads no command, so the latch carries on through it.
    if (!p.leaves_room) {
      const std::string name = arrow_name(p.direction);
      if (name != latch) {
        flush();
        out << "key " << name << "\n";
        latch = name;
      }
    }
    ++run;
    if (p.leaves_room) {
      flush();  // the rest of a passes count would be dropped at the room's wait anyway
      if (segment == stop) return out.str();
      begin_segment(++segment);
    }
  }
  flush();
  out << "# the win screen\nkey space\n";
  return out.str();
}

ScriptRun run_script(const fs::path& dir, const std::string& script) {
  ScriptRun run;
  ParsedScript parsed = parse_script(script);
  if (parsed.error) {
    run.script_error = parsed.error->text();
    return run;
  }
  HeadlessPlatform platform(std::move(parsed.script));
  DirectoryFiles host(dir);
  Services services(platform, host);
  Game game(services);
  try {
    const ProgramEnded ended = run_program(services, [&game] { start_up(game); });
    if (ended.why != Ending::ScriptEnd) run.ended = ended.why;
  } catch (const ScriptError& error) {
    run.script_error = error.text();
  }
  try {
    services.files.close_all();
  } catch (const RunTimeError&) {
  }
  run.state = game.state;
  run.passes = platform.progress().passes;
  return run;
}

ReplayFound replay_route(const ReplayPlan& plan) {
  const Route& route = *plan.route;
  ReplayFound found;
  found.tuning.assign(route.segments(), SegmentTuning{});

  auto finish = [&](const ScriptRun& run) {
    found.won = run.ended == Ending::Win;
    found.ended = run.ended ? ending_name(*run.ended).value_or("") : "";
    found.passes = run.passes;
    found.strength = run.state.strength;
  };

  found.script = route_script(route, plan.clock, found.tuning);
  ScriptRun first = run_script(plan.dir, found.script);
  ++found.runs;
  finish(first);
  if (found.won) return found;
  if (!first.script_error.empty()) {
    found.failure = first.script_error;
    return found;
  }
  if (plan.once) {
    found.failure =
        "the route ended " + (found.ended.empty() ? "short" : found.ended) + " in " + where(first);
    return found;
  }

  // Room by room: the first setting that takes the tank through the room as planned without
  // a hit, else the one that leaves it strongest.
  float strength = kStartStrength;
  for (std::size_t i = 0; i < route.segments(); ++i) {
    const bool last = i + 1 == route.segments();
    std::optional<SegmentTuning> best;
    std::optional<ScriptRun> best_run;
    for (const SegmentTuning& candidate : candidates(plan.clock)) {
      found.tuning[i] = candidate;
      const std::string text =
          route_script(route, plan.clock, found.tuning, last ? std::nullopt : std::optional(i));
      ScriptRun run = run_script(plan.dir, text);
      ++found.runs;
      const bool through =
          last ? run.ended == Ending::Win
               : !run.ended && stands_at(run.state, route.entries[i]) && run.state.strength >= 1;
      if (!through) continue;
      if (!best_run || run.state.strength > best_run->state.strength) {
        best = candidate;
        best_run = std::move(run);
      }
      if (best_run->state.strength >= strength) break;  // no orb hit: nothing better to find
    }
    if (!best) {
      found.tuning[i] = SegmentTuning{};
      found.failure = "no clock setting, stop or press tried took the tank through room " +
                      std::to_string(route.segment_rooms[i]) + " as planned";
      return found;
    }
    found.tuning[i] = *best;
    strength = best_run->state.strength;
    if (last) finish(*best_run);
  }
  found.script = route_script(route, plan.clock, found.tuning);
  return found;
}

}  // namespace qm::level_check
