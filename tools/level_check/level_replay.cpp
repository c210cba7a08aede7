// The level check's route as a headless script, and its replay in the real game with the
// orbs in play. When an orb gets in the way, the route is tuned room by room: a clock line at
// the room's wait (the orb's random choices follow the clock), or passes standing or pressing
// an arrow before driving on.
#include <sstream>

#include "game/game.h"
#include "hosts/headless/headless_platform.h"
#include "level_check/level_check_internal.h"
#include "level_check/room_screens.h"
#include "level_check/room_wait.h"
#include "script/script.h"
#include "services/services.h"
#include "shell/start_up.h"
#include "tool_platform/tool_platform.h"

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

ScriptRun run_script(const FilesMaker& files, const std::string& script,
                     const ScriptRunWays& ways) {
  ScriptRun run;
  ParsedScript parsed = parse_script(script);
  if (parsed.error) {
    run.script_error = parsed.error->text();
    return run;
  }
  HeadlessPlatform headless(std::move(parsed.script));
  ToolPlatform platform(headless);
  platform.fatal_to_inner = true;
  const std::unique_ptr<HostFiles> host = files();
  RoomEntryEar ear;
  Services services(platform, *host, &ear);
  Game game(services);
  // The rooms the game is in, the state at every wait for a key after the title, and at the
  // title (the game's tables all read) the orbs taken out when asked.
  const auto note_room = [&] {
    const float room = game.state.room;
    if (room >= 1 && room <= kRoomCount) run.rooms.set(static_cast<std::size_t>(room));
  };
  int waits = 0;
  const RoomWait* resume_from = ways.resume_from;
  platform.before_pass = [&] {
    ear.take_entry();
    note_room();
  };
  platform.before_wait = [&] {
    const bool room_wait = ear.take_entry();
    if (waits++ == 0) {
      if (ways.orbs_out)
        for (int i = game.robostat.lower_bound(); i <= game.robostat.upper_bound(); ++i)
          game.robostat.at(i) = 9;
      return;
    }
    note_room();
    if (ways.keep_waits) run.waits.push_back(game.state);
    if (!room_wait) return;
    if (resume_from) {
      go_on_from(*resume_from, game, headless);
      run.rooms = resume_from->rooms;
      resume_from = nullptr;
      return;
    }
    if (ways.catch_end && headless.script_read())
      run.end = catch_room_wait(game, headless, run.rooms);
  };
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
  run.passes = headless.progress().passes;
  return run;
}

ScriptRun run_script(const fs::path& dir, const std::string& script) {
  return run_script([dir] { return std::make_unique<DirectoryFiles>(dir); }, script);
}

namespace {

// The lines of a script that the game reads, comments and blank lines left out.
std::vector<std::string> command_lines(const std::string& script) {
  std::vector<std::string> lines;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

// Far more than any route of 100 rooms takes; a script asking for more is no route.
constexpr std::int64_t kMostRoutePasses = 1'000'000;

int direction_of(const KeyPress& press) {
  for (int d = 1; d <= 4; ++d)
    if (press.key_string == kToolArrows[static_cast<std::size_t>(d)].key_string) return d;
  return 0;
}

}  // namespace

std::optional<Route> route_of_script(const FilesMaker& files, const std::string& script,
                                     std::int64_t& clock, std::string& error,
                                     std::bitset<kRoomCount + 1>& rooms) {
  const std::string not_written = "the script is not a route as the level check writes it";
  ParsedScript parsed = parse_script(script);
  if (parsed.error) {
    error = parsed.error->text();
    return std::nullopt;
  }
  // clock, "1" at the title, then for every room a key at its wait and its passes, each
  // played with the arrow last pressed; the passes that leave a room end its segment.
  const std::vector<ScriptLine>& lines = parsed.script.lines;
  const KeyPress space{" "};
  if (lines.size() < 4 || lines[0].command != ScriptCommand::Clock ||
      lines[1].command != ScriptCommand::Key || lines[1].presses.size() != 1 ||
      lines[1].presses[0].key_string != "1") {
    error = not_written;
    return std::nullopt;
  }
  clock = lines[0].hundredths;
  Route route;
  int latch = 2;  // the game starts as if the down arrow had been pressed
  bool won_key = false;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const ScriptLine& line = lines[i];
    const bool one_key = line.command == ScriptCommand::Key && line.presses.size() == 1;
    if (one_key && line.presses[0].key_string == space.key_string) {
      if (i + 1 == lines.size() && !route.passes.empty()) {
        won_key = true;
        break;
      }
      if (!route.passes.empty()) route.passes.back().leaves_room = true;
    } else if (one_key && direction_of(line.presses[0]) != 0) {
      latch = direction_of(line.presses[0]);
    } else if (line.command == ScriptCommand::Passes && line.count <= kMostRoutePasses) {
      for (std::int64_t n = 0; n < line.count; ++n) route.passes.push_back({latch, false});
    } else {
      error = not_written;
      return std::nullopt;
    }
  }
  for (RoutePass& p : route.passes)
    if (p.leaves_room) p.direction = 0;

  // Where the tank stands at each room's wait comes from the route played with the orbs out,
  // as the search played it.
  const ScriptRun run = run_script(files, script, {true, true});
  rooms |= run.rooms;
  if (!run.script_error.empty()) {
    error = run.script_error;
    return std::nullopt;
  }
  std::size_t segments = 1;
  for (const RoutePass& p : route.passes) segments += p.leaves_room ? 1 : 0;
  if (!won_key || run.ended != Ending::Win || run.waits.size() < segments + 1) {
    error = "the route does not win with the orbs left out";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < segments; ++i) {
    const GameState& s = run.waits[i];
    route.segment_rooms.push_back(static_cast<int>(s.room));
    if (i == 0) continue;
    route.entries.push_back({s.room, s.tank_x, s.tank_y, s.tank_facing, s.key_state});
  }
  // Nothing else in the script: written again, it is the same.
  if (command_lines(route_script(route, clock, {})) != command_lines(script)) {
    error = not_written;
    return std::nullopt;
  }
  return route;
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
  ScriptRun first = run_script(plan.files, found.script);
  ++found.runs;
  found.rooms |= first.rooms;
  if (plan.on_run) plan.on_run(found.runs);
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
  // The game at the wait on entering the room, as the rooms tuned before left it; none: each
  // try plays from a new game.
  std::shared_ptr<const RoomWait> entered;
  for (std::size_t i = 0; i < route.segments(); ++i) {
    const bool last = i + 1 == route.segments();
    std::optional<SegmentTuning> best;
    std::optional<ScriptRun> best_run;
    for (const SegmentTuning& candidate : candidates(plan.clock)) {
      found.tuning[i] = candidate;
      const std::string text =
          route_script(route, plan.clock, found.tuning, last ? std::nullopt : std::optional(i));
      ScriptRunWays ways;
      ways.resume_from = entered.get();
      ways.catch_end = plan.resume && !last;
      ScriptRun run = run_script(plan.files, text, ways);
      ++found.runs;
      found.rooms |= run.rooms;
      if (plan.on_run) plan.on_run(found.runs);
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
    entered = best_run->end;
    if (last) finish(*best_run);
  }
  found.script = route_script(route, plan.clock, found.tuning);
  return found;
}

ReplayOutcome replay_outcome(const Route& route, const ReplayFound& found, std::int64_t clock) {
  ReplayOutcome outcome;
  outcome.won = found.won;
  outcome.ended = found.ended;
  outcome.passes = found.passes;
  outcome.strength = found.strength;
  outcome.clock = clock;
  outcome.runs = found.runs;
  outcome.failure = found.failure;
  for (std::size_t i = 0; i < found.tuning.size(); ++i) {
    const auto& t = found.tuning[i];
    const int room = route.segment_rooms[i];
    if (t.clock)
      outcome.changes.push_back("clock " + format_clock(*t.clock) + " on entering room " +
                                std::to_string(room));
    if (t.wait > 0)
      outcome.changes.push_back(tuning_words(t) + " on entering room " + std::to_string(room));
  }
  return outcome;
}

}  // namespace qm::level_check
