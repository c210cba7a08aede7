// The level check: the data directory checked, the game booted to its first pass with the
// orbs left out, the search (search.h) run from there, and its verdict turned into the result:
// the route replayed when the labyrinth is winnable, what was never reached when it is not.
#include "level_check/level_check.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "game/game.h"
#include "labyrinth/room_grid.h"
#include "level_check/level_check_internal.h"
#include "level_check/room_screens.h"
#include "level_check/route_building.h"
#include "level_check/search.h"
#include "services/run_time_error.h"
#include "tool_platform/tool_platform.h"

namespace qm {

namespace {

namespace fs = std::filesystem;
using level_check::SearchFound;

// The failure being handled, as bad input.
void note_failure(LevelCheckResult& result) {
  result.status = LevelCheckResult::Status::BadInput;
  try {
    throw;
  } catch (const RunTimeError& error) {
    result.error = "the game failed: " + error_message(error.number) +
                   (error.detail.empty() ? "" : " (" + error.detail + ")");
  } catch (const std::exception& error) {
    result.error = std::string("the check cannot go on: ") + error.what();
  }
}

// Every room as the game reads it, for the summary of keys, doors and the exit.
void scan_labyrinth(Game& game, const SearchFound& found, LevelCheckResult& result) {
  using level_check::kKeySets;
  std::map<std::int16_t, std::vector<int>> where;
  for (int room = 1; room <= kRoomCount; ++room) {
    game.state.room = static_cast<float>(room);
    game.state.show_debug = 0;
    load_room_grid(game);
    std::set<std::int16_t> here;
    for (std::int16_t code : level_check::grid_cells(game.grid)) here.insert(code);
    for (std::int16_t code : here) where[code].push_back(room);
  }
  result.exit_rooms = where[Exit];
  for (int i = 1; i <= 4; ++i) {
    // Only what the labyrinth holds: a set with no key anywhere needs none.
    if (!found.key_taken[i] && !where[kKeySets[i].key].empty())
      result.keys_never_taken.push_back({kKeySets[i].key, i, where[kKeySets[i].key]});
    if (!found.door_opened[i] && !where[kKeySets[i].door].empty())
      result.doors_never_opened.push_back({kKeySets[i].door, i, where[kKeySets[i].door]});
  }
}

level_check::FilesChecked search_files(HostFiles& files, const LevelCheckOptions& options,
                                       LevelCheckResult& result,
                                       const level_check::SearchMemoryPtr& memory) {
  const auto began = std::chrono::steady_clock::now();
  ToolPlatform platform;
  Services svc(platform, files);
  Game game(svc);
  if (!level_check::boot_without_orbs(game, platform, result.error)) {
    result.status = LevelCheckResult::Status::BadInput;
    return {};
  }

  const SearchFound found = level_check::search_labyrinth(options, files, game, memory);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  result.states_searched = found.states_searched;
  result.brushing_states = found.brushing_states;
  result.searched_brushing = found.searched_brushing;
  result.searched_wear = found.searched_wear;
  result.screens_drawn = found.screens_drawn;
  // A search stopped early knows only the rooms it had entered, not those it never could.
  for (int room : found.limit_hit ? found.rooms_searched : found.rooms_reached)
    result.rooms_reachable.push_back(room);
  for (int room = 1; room <= kRoomCount && !found.limit_hit; ++room)
    if (!found.rooms_reached.count(room)) result.rooms_never_reached.push_back(room);

  const int searched = static_cast<int>(found.rooms_searched.size());
  int kept = 0;
  for (int room : found.rooms_reached) kept += !found.rooms_searched.count(room);
  if (found.won) {
    result.status = LevelCheckResult::Status::Winnable;
    result.exit_reached = true;
    return {level_check::build_route(found, result), found.key_taken, found.door_opened, searched,
            kept};
  }
  result.status = found.limit_hit ? LevelCheckResult::Status::SearchLimit
                                  : LevelCheckResult::Status::NotWinnable;
  result.stopped_by_wear = found.wear_limit;
  result.stopped_by_memory = found.memory_limit;
  result.max_memory = options.max_memory;
  scan_labyrinth(game, found, result);
  return {std::nullopt, found.key_taken, found.door_opened, searched, kept};
}

}  // namespace

namespace level_check {

bool boot_without_orbs(Game& game, ToolPlatform& platform, std::string& error) {
  platform.at_title = [&game] {
    // Orbs are left out: every room's orb counts as destroyed.
    for (int i = game.robostat.lower_bound(); i <= game.robostat.upper_bound(); ++i)
      game.robostat.at(i) = kOrbGone;
  };
  switch (boot_to_first_pass(game.svc, game, platform)) {
    case BootOutcome::Booted:
      return true;
    case BootOutcome::Ended:
      error = platform.fatal_line().empty() ? "the game ended before its first pass"
                                            : "the game cannot start: " + platform.fatal_line();
      return false;
    case BootOutcome::TooManyWaits:
      break;
  }
  throw std::runtime_error("the game never reached its first pass");
}

FilesChecked check_files(HostFiles& files, const LevelCheckOptions& options,
                         LevelCheckResult& result, const SearchMemoryPtr& memory) {
  try {
    return search_files(files, options, result, memory);
  } catch (...) {
    note_failure(result);
  }
  return {};
}

}  // namespace level_check

namespace {

void run_check(const LevelCheckOptions& options, LevelCheckResult& result) {
  std::error_code ec;
  if (!fs::is_directory(options.dir, ec)) {
    result.status = LevelCheckResult::Status::BadInput;
    result.error = options.dir.string() + ": no such directory";
    return;
  }
  // The game would make an empty room file where there is none; a check must not. A FIFO
  // would block it, and a device never end.
  const fs::path levels = options.dir / kLevelsFile;
  const fs::file_type type = fs::status(levels, ec).type();
  if (type != fs::file_type::regular) {
    result.status = LevelCheckResult::Status::BadInput;
    const char* what = type == fs::file_type::directory ? ": is a directory, no file"
                       : type == fs::file_type::fifo    ? ": is a FIFO, no file"
                       : type == fs::file_type::block || type == fs::file_type::character
                           ? ": is a device, no file"
                       : type == fs::file_type::not_found || type == fs::file_type::none
                           ? ": no such file"
                           : ": is no regular file";
    result.error = levels.string() + what;
    return;
  }
  level_check::DirectoryFiles files(options.dir);
  const level_check::FilesChecked checked = level_check::check_files(files, options, result);
  if (checked.route && options.script_out)
    level_check::replay_and_write(*checked.route, options, result);
}

}  // namespace

LevelCheckResult check_levels(const LevelCheckOptions& options) {
  LevelCheckResult result;
  try {
    run_check(options, result);
  } catch (...) {
    note_failure(result);
  }
  return result;
}

}  // namespace qm
