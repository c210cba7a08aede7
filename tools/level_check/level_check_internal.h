// Pieces of the level check shared by its search and its replay: the data directory as the
// file services see it, the route as passes, and the script written from it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "game/room_grid.h"
#include "level_check/level_check.h"
#include "level_check/search.h"
#include "services/host_files.h"
#include "services/run_time_error.h"
#include "tool_platform/tool_platform.h"

namespace qm::level_check {

// The host's files with every plain name taken inside one directory, so the game's bare
// names find the data directory's files without changing the process's directory.
class DirectoryFiles : public HostFiles {
 public:
  explicit DirectoryFiles(std::filesystem::path dir);
  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override;
  bool exists(const std::string& name) override;
  HostError rename(const std::string& from, const std::string& to) override;
  HostError remove(const std::string& name) override;
  HostError sync_directory(const std::string& name) override;
  HostError list(const std::string& directory, std::vector<std::string>& names) override;
  HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) override;
  std::string process_tag() override;

 private:
  std::string inside(const std::string& name) const;
  std::filesystem::path dir_;
  std::unique_ptr<HostFiles> host_;
};

// Where the tank stands after a pass, as the route plans it.
struct RoutePoint {
  float room = 0;
  float tank_x = 0;
  float tank_y = 0;
  float tank_facing = 0;
  std::array<float, 5> key_state{};
};

// One pass of the route: the arrow acted on (1 up, 2 down, 3 left, 4 right), or 0 for a
// pass that leaves the room before any command is read.
struct RoutePass {
  int direction = 0;
  bool leaves_room = false;
};

// The route from the first pass to the win. A segment is the play in one room: from the
// wait on entering it to the pass that leaves it (or wins). entries[i] is where the tank
// stands when the room of segment i + 1 is entered.
struct Route {
  std::vector<RoutePass> passes;
  std::vector<RoutePoint> entries;
  std::vector<int> segment_rooms;  // the room of each segment
  std::size_t segments() const { return entries.size() + 1; }
};

// What the replay may add to a segment: a clock line at the wait on entering its room, and
// passes before the tank drives on, standing (press 0) or pressing an arrow (1 up, 2 down,
// 3 left, 4 right). Pressed against a wall the tank stays put, but its step tells the orb
// where it is, so the orb can strike it and be gone; a standing tank it never finds.
struct SegmentTuning {
  std::optional<std::int64_t> clock;
  int wait = 0;
  int press = 0;
};

// "a stop of 8 passes", "8 passes pressing up".
std::string tuning_words(const SegmentTuning& tuning);

// The headless script of the route: the clock, "1" at the title, a key at every room wait,
// the arrows at the passes where they change, and a key for the win screen. With
// last_segment, the script stops after that segment's passes (no win key).
std::string route_script(const Route& route, std::int64_t clock,
                         const std::vector<SegmentTuning>& tuning,
                         std::optional<std::size_t> last_segment = std::nullopt);

// The game's files for one run: a run may write files (the orbs' state, the best time), so
// each run is handed files as the labyrinth had them before any run.
using FilesMaker = std::function<std::unique_ptr<HostFiles>()>;

struct RoomWait;

// A headless run of a script in the real game, orbs and all.
struct ScriptRun {
  std::optional<Ending> ended;  // nullopt: the script ran out first
  std::string script_error;     // the script could not be run (never for a written one)
  GameState state;
  std::int64_t passes = 0;
  std::bitset<kRoomCount + 1> rooms;  // the rooms the game was in at any pass or wait
  std::vector<GameState> waits;       // with keep_waits: the state at every wait for a key
  // With catch_end, when the script ran out at a room's wait: the game there.
  std::shared_ptr<const RoomWait> end;
};
struct ScriptRunWays {
  bool orbs_out = false;  // every orb counts as destroyed, as the search plays
  bool keep_waits = false;
  // The run goes on from this game at the first room's wait: the script must begin with the
  // lines the run that caught it had read (not with keep_waits).
  const RoomWait* resume_from = nullptr;
  bool catch_end = false;
};
ScriptRun run_script(const FilesMaker& files, const std::string& script,
                     const ScriptRunWays& ways = {});
ScriptRun run_script(const std::filesystem::path& dir, const std::string& script);

// The route of a script route_script wrote with no tuning, and its clock; nullopt and why in
// error for any other script, or one that does not win with the orbs left out. The rooms the
// game was in while it played the script are added to rooms.
std::optional<Route> route_of_script(const FilesMaker& files, const std::string& script,
                                     std::int64_t& clock, std::string& error,
                                     std::bitset<kRoomCount + 1>& rooms);

// Replays the route, and when it does not win, tries clock settings and waits room by room.
struct ReplayPlan {
  const Route* route = nullptr;
  FilesMaker files;
  std::int64_t clock = 0;
  bool once = false;
  std::function<void(int runs)> on_run;  // after every run
  // A room's tries go on from the game as the rooms before it left it, not from a new game:
  // the same runs, but each plays only its room.
  bool resume = true;
};
struct ReplayFound {
  bool won = false;
  std::string ended;
  std::int64_t passes = 0;
  float strength = 0;
  std::vector<SegmentTuning> tuning;
  std::string script;
  int runs = 0;
  std::string failure;
  std::bitset<kRoomCount + 1> rooms;  // every room any run was in
};
ReplayFound replay_route(const ReplayPlan& plan);

// The replay as the check reports it: what it found, and what it added to the route.
ReplayOutcome replay_outcome(const Route& route, const ReplayFound& found, std::int64_t clock);

// Boots game, whose services run on platform, to its first pass with every orb gone, as the
// check plays; false and the reason in error when the game cannot start.
bool boot_without_orbs(Game& game, ToolPlatform& platform, std::string& error);

// The check's verdict over the game's files (a data directory, or one in memory) in result,
// with the route built but not replayed.
struct FilesChecked {
  std::optional<Route> route;       // winnable
  std::array<bool, 5> key_taken{};  // by key set, anywhere in the search
  std::array<bool, 5> door_opened{};
  int rooms_searched = 0;  // rooms with a look searched rather than taken from memory
  int rooms_kept = 0;      // rooms reached whose looks all came from memory
};
// memory: as for search_labyrinth.
FilesChecked check_files(HostFiles& files, const LevelCheckOptions& options,
                         LevelCheckResult& result, const SearchMemoryPtr& memory = nullptr);

}  // namespace qm::level_check
