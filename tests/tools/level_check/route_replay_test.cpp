// The route of the check in memory replayed with the orbs in play: the very replay qmz levels
// check makes (the same tuning, the same script), a script that wins in the program, the
// scripts that are no route refused, a replay kept across edits of rooms it never entered,
// and runs that go on from a room's wait another run reached playing as from a new game.
#include "level_check/route_replay.h"

#include <map>
#include <optional>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "level_check/level_check_internal.h"
#include "level_check/memory_files.h"
#include "level_check/room_wait.h"
#include "script/script.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"
#include "tools/level_check/labyrinth_fixture.h"

namespace qm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const RoomMap kKeyRoom = {"############", "#..........#", "#..........#",
                          "#.G........#", "#..........#", "#...........",
                          "#..........#", "#..........#", "############"};
const RoomMap kClosedRoom = {
    "############", "#..........#", "#..........#", "#..........#", "#..........#",
    "#..........#", "#..........#", "#..........#", "############",
};

// Walls but for the sixth row, the row of the start room's opening.
RoomMap corridor_room(const std::string& row) {
  const std::string wall(12, '#');
  return {wall, wall, wall, wall, wall, row, wall, wall, wall};
}

// The start room with Key02, and east of it a corridor through DoorG to the exit.
std::map<int, RoomMap> with_corridor(const std::string& corridor) {
  return {{55, kKeyRoom}, {56, corridor_room(corridor)}};
}

const std::map<int, RoomMap> kKeyAndDoor = with_corridor("..g......E##");
// An orb just behind the door: the route meets it unless it waits for it to move off.
const std::map<int, RoomMap> kOrbBehindTheDoor = with_corridor("..g.o....E##");
// An orb penned in by the door: it finds the tank only when the tank steps.
const std::map<int, RoomMap> kOrbAtTheEntrance = with_corridor(".og......E##");
// East of the start room two corridors, an orb in each, then the exit's.
const std::map<int, RoomMap> kTwoOrbRooms = {{55, kKeyRoom},
                                             {56, corridor_room("..g.o.......")},
                                             {57, corridor_room("......o.....")},
                                             {58, corridor_room(".....E######")}};

class RouteReplayTest : public ::testing::Test {
 protected:
  LabyrinthFiles make(const std::map<int, RoomMap>& rooms) {
    return fixture_labyrinth(dir_.path(), rooms);
  }
  // The route the check in memory finds, not replayed.
  std::string route_of(const LabyrinthFiles& files) {
    const IncrementalCheckResult checked = check_labyrinth(files, nullptr);
    EXPECT_EQ(checked.verdict.status, LevelCheckResult::Status::Winnable)
        << level_check_text(checked.verdict);
    return checked.verdict.script;
  }
  TempDir dir_;
  TempDir scripts_;
};

struct Fixture {
  const char* name;
  const std::map<int, RoomMap>* rooms;
  std::vector<std::string> changes;
};

void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

class ReplayAsQmzTest : public RouteReplayTest, public ::testing::WithParamInterface<Fixture> {};

// The replay of the route the check in memory wrote is the one qmz levels check makes of the
// route it found: the same runs, additions and script, which wins in the program.
TEST_P(ReplayAsQmzTest, GivesWhatQmzLevelsCheckGives) {
  const LabyrinthFiles files = make(*GetParam().rooms);
  const std::string route = route_of(files);
  std::vector<int> told;
  RouteReplayOptions options;
  options.progress = [&told](int runs) { told.push_back(runs); };
  const RouteReplayResult replayed = replay_route_script(files, route, nullptr, options);

  LevelCheckOptions qmz;
  qmz.dir = dir_.path();
  qmz.script_out = scripts_.path() / "route.txt";
  const LevelCheckResult native = check_levels(qmz);
  ASSERT_TRUE(native.replay);
  EXPECT_TRUE(replayed.outcome.won) << replayed.outcome.failure;
  EXPECT_FALSE(replayed.reused);
  EXPECT_EQ(replayed.outcome.changes, GetParam().changes);
  EXPECT_EQ(replayed.outcome.changes, native.replay->changes);
  EXPECT_EQ(replayed.outcome.runs, native.replay->runs);
  EXPECT_EQ(replayed.outcome.passes, native.replay->passes);
  EXPECT_EQ(replayed.outcome.strength, native.replay->strength);
  EXPECT_EQ(replayed.script, native.script);
  ASSERT_EQ(static_cast<int>(told.size()), replayed.outcome.runs);
  ASSERT_FALSE(told.empty()) << "no run was told";
  EXPECT_EQ(told.back(), replayed.outcome.runs);

  LevelCheckResult verdict = check_labyrinth(files, nullptr).verdict;
  note_replay(replayed, verdict);
  EXPECT_EQ(level_check_exit_status(verdict), 0);
  EXPECT_THAT(level_check_text(verdict), HasSubstr("replay: won in "));
  const QuellmarshRun run = run_quellmarsh(dir_.path(), replayed.script);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["ended"], "win");
  EXPECT_EQ(run.report["passes"], replayed.outcome.passes);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReplayAsQmzTest,
                         ::testing::Values(Fixture{"KeyAndDoor", &kKeyAndDoor, {}},
                                           Fixture{"OrbBehindTheDoor",
                                                   &kOrbBehindTheDoor,
                                                   {"a stop of 32 passes on entering room 56"}},
                                           Fixture{"OrbAtTheEntrance",
                                                   &kOrbAtTheEntrance,
                                                   {"8 passes pressing up on entering room 56"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Played once as found, the route into the orb does not win: the verdict is the replay's.
TEST_F(RouteReplayTest, ARouteWhoseReplayLosesIsNoProof) {
  const LabyrinthFiles files = make(kOrbBehindTheDoor);
  const std::string route = route_of(files);
  RouteReplayOptions once;
  once.once = true;
  const RouteReplayResult replayed = replay_route_script(files, route, nullptr, once);
  EXPECT_FALSE(replayed.outcome.won);
  EXPECT_EQ(replayed.outcome.runs, 1);
  EXPECT_THAT(replayed.outcome.failure, StartsWith("the route ended "));
  EXPECT_EQ(replayed.script, route);
  LevelCheckResult verdict = check_labyrinth(files, nullptr).verdict;
  note_replay(replayed, verdict);
  EXPECT_EQ(level_check_exit_status(verdict), 1);
  EXPECT_THAT(level_check_text(verdict), HasSubstr("replay: no run won (the route ended "));
}

// Scripts that are no winning route as the check writes it are refused without a replay.
TEST_F(RouteReplayTest, RefusesWhatIsNoRoute) {
  const LabyrinthFiles orb = make(kOrbBehindTheDoor);
  const std::string route = route_of(orb);
  const std::string tuned = replay_route_script(orb, route, nullptr).script;
  ASSERT_NE(tuned, route);
  const LabyrinthFiles cut = make(with_corridor("..g..#...E##"));
  std::string extra = route;
  extra.insert(extra.find("key space\n"), "key a\n");
  struct Case {
    const char* name;
    const LabyrinthFiles* files;
    std::string script;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"empty", &orb, "", "not a route as the level check writes it"},
      {"no title key", &orb, "clock 12:00:00.00\nkey 2\nkey space\npasses 3\n",
       "not a route as the level check writes it"},
      {"not a script", &orb, "clock 12:00:00.00\nkey 1\nfly away\n", "script line 3"},
      {"a key of its own", &orb, extra, "not a route as the level check writes it"},
      {"tuned already", &orb, tuned, "not a route as the level check writes it"},
      {"cut short", &orb, route.substr(0, route.rfind("passes")),
       "does not win with the orbs left out"},
      {"another labyrinth's", &cut, route, "does not win with the orbs left out"},
  };
  for (const Case& c : cases) {
    const RouteReplayResult r = replay_route_script(*c.files, c.script, nullptr);
    EXPECT_FALSE(r.outcome.won) << c.name;
    EXPECT_THAT(r.outcome.failure, HasSubstr(c.failure)) << c.name;
    EXPECT_EQ(r.outcome.runs, 0) << c.name;
    EXPECT_EQ(r.script, c.script) << c.name;
  }
}

// A replay stands after an edit of a room none of its runs entered; an edit on the route, a
// picture changed or another script play it again.
TEST_F(RouteReplayTest, KeptAcrossEditsOfRoomsItNeverEntered) {
  std::map<int, RoomMap> rooms = kOrbBehindTheDoor;
  const LabyrinthFiles files = make(rooms);
  const std::string route = route_of(files);
  const RouteReplayResult first = replay_route_script(files, route, nullptr);
  ASSERT_TRUE(first.outcome.won) << first.outcome.failure;

  rooms[1] = kClosedRoom;
  const RouteReplayResult elsewhere = replay_route_script(make(rooms), route, &first);
  EXPECT_TRUE(elsewhere.reused);
  EXPECT_EQ(elsewhere.script, first.script);
  EXPECT_EQ(elsewhere.outcome.changes, first.outcome.changes);

  std::map<int, RoomMap> moved = rooms;
  moved[56] = with_corridor("..g..o...E##").at(56);
  const LabyrinthFiles on_route = make(moved);
  std::vector<int> told;
  RouteReplayOptions options;
  options.progress = [&told](int runs) { told.push_back(runs); };
  const RouteReplayResult again = replay_route_script(on_route, route, &elsewhere, options);
  EXPECT_FALSE(again.reused);
  EXPECT_FALSE(told.empty());
  EXPECT_EQ(again.outcome.won, replay_route_script(on_route, route, nullptr).outcome.won);

  LabyrinthFiles repainted = make(rooms);
  repainted.files.at("sqwall01.001").back() ^= 1;
  EXPECT_FALSE(replay_route_script(repainted, route, &elsewhere).reused);
  RouteReplayOptions once;
  once.once = true;
  EXPECT_FALSE(replay_route_script(make(rooms), route, &elsewhere, once).reused);
}

// The route as the replay reads it, and its clock.
struct ReadRoute {
  level_check::Route route;
  std::int64_t clock = 0;
  level_check::FilesMaker files;
};

ReadRoute read_route(const LabyrinthFiles& labyrinth, const std::string& script) {
  ReadRoute read;
  read.files = [files = labyrinth.files] {
    return std::make_unique<level_check::MemoryFiles>(files);
  };
  std::string error;
  std::bitset<kRoomCount + 1> rooms;
  const auto route = level_check::route_of_script(read.files, script, read.clock, error, rooms);
  EXPECT_TRUE(route) << error;
  if (route) read.route = *route;
  return read;
}

// A run of a script that goes on from a room's wait, caught by a run of the script's first
// rooms, ends as the same script played from a new game: the same game to the last pixel and
// the same place in the script, whatever was tried in the rooms before and in its own.
TEST_F(RouteReplayTest, ARunGoingOnFromARoomsWaitPlaysAsFromANewGame) {
  const LabyrinthFiles files = make(kTwoOrbRooms);
  const ReadRoute read = read_route(files, route_of(files));
  const level_check::Route& route = read.route;
  ASSERT_EQ(route.segments(), 4u);
  using level_check::SegmentTuning;
  const std::vector<SegmentTuning> tries = {{},
                                            {advance_clock(read.clock, 137), 0, 0},
                                            {std::nullopt, 16, 0},
                                            {advance_clock(read.clock, 274), 8, 0},
                                            {std::nullopt, 8, 1},
                                            {std::nullopt, 24, 4}};
  // The rooms before the last played as the replay tuned them (a stop for the first orb).
  level_check::ReplayPlan plan;
  plan.route = &route;
  plan.files = read.files;
  plan.clock = read.clock;
  plan.resume = false;
  const level_check::ReplayFound found = level_check::replay_route(plan);
  ASSERT_TRUE(found.won) << found.failure;
  level_check::ScriptRunWays catching;
  catching.catch_end = true;
  int struck_before = 0;  // caught games an orb had struck and left
  for (std::size_t i = 1; i < route.segments(); ++i) {
    const bool last = i + 1 == route.segments();
    int caught = 0;  // tries that reached the next room's wait, whose whole game is compared
    // The room before this one played with every try in turn.
    for (const SegmentTuning& before_try : tries) {
      std::vector<SegmentTuning> tuning = found.tuning;
      tuning[i - 1] = before_try;
      const level_check::ScriptRun before = level_check::run_script(
          read.files, level_check::route_script(route, read.clock, tuning, i - 1), catching);
      if (!before.end) continue;  // the tank never got here
      const IntArray& orbs = before.end->robostat;
      for (int k = orbs.lower_bound(); k <= orbs.upper_bound(); ++k)
        if (orbs.at(k) == kOrbGone) {
          ++struck_before;
          break;
        }
      std::set<std::pair<float, std::int64_t>> ends;  // strength and passes
      for (const SegmentTuning& t : tries) {
        tuning[i] = t;
        const std::string text = level_check::route_script(route, read.clock, tuning,
                                                           last ? std::nullopt : std::optional(i));
        const level_check::ScriptRun scratch = level_check::run_script(read.files, text, catching);
        level_check::ScriptRunWays going_on = catching;
        going_on.resume_from = before.end.get();
        const level_check::ScriptRun resumed = level_check::run_script(read.files, text, going_on);
        const std::string what = "room " + std::to_string(route.segment_rooms[i]) + ", a try of " +
                                 std::to_string(t.wait) + " passes pressing " +
                                 std::to_string(t.press) + " after one of " +
                                 std::to_string(before_try.wait) + " pressing " +
                                 std::to_string(before_try.press);
        EXPECT_EQ(resumed.ended, scratch.ended) << what;
        EXPECT_EQ(resumed.script_error, scratch.script_error) << what;
        EXPECT_EQ(resumed.state, scratch.state) << what;
        EXPECT_EQ(resumed.passes, scratch.passes) << what;
        EXPECT_EQ(resumed.rooms, scratch.rooms)
            << what << " before rooms " << before.end->rooms << " before passes " << before.passes
            << " next " << before.end->script.next << " room " << before.end->state.room
            << " scratch passes " << scratch.passes << " resumed passes " << resumed.passes
            << " ended " << (scratch.ended ? 1 : 0) << scratch.script_error;
        ASSERT_EQ(resumed.end != nullptr, scratch.end != nullptr) << what;
        if (scratch.end) {
          EXPECT_TRUE(*resumed.end == *scratch.end) << what;
        }
        EXPECT_GT(scratch.passes, before.passes) << what;
        if (last) {
          EXPECT_FALSE(scratch.end) << what;
        }
        caught += scratch.end != nullptr;
        ends.insert({scratch.state.strength, scratch.passes});
      }
      // The tries play differently, so their ends agreeing says something.
      EXPECT_GT(ends.size(), 2u) << "room " << route.segment_rooms[i];
    }
    if (!last) {
      EXPECT_GT(caught, 0) << "room " << route.segment_rooms[i];
    }
  }
  EXPECT_GT(struck_before, 0);
}

class ResumedReplayTest : public RouteReplayTest, public ::testing::WithParamInterface<Fixture> {};

// Every room's tries going on from the game the rooms before left find what tries played from
// a new game find: the same tuning, runs, rooms, outcome and script.
TEST_P(ResumedReplayTest, FindsWhatTriesFromANewGameFind) {
  const LabyrinthFiles files = make(*GetParam().rooms);
  const ReadRoute read = read_route(files, route_of(files));
  level_check::ReplayPlan plan;
  plan.route = &read.route;
  plan.files = read.files;
  plan.clock = read.clock;
  const level_check::ReplayFound resumed = level_check::replay_route(plan);
  plan.resume = false;
  const level_check::ReplayFound scratch = level_check::replay_route(plan);
  EXPECT_EQ(resumed.won, scratch.won);
  EXPECT_EQ(resumed.ended, scratch.ended);
  EXPECT_EQ(resumed.passes, scratch.passes);
  EXPECT_EQ(resumed.strength, scratch.strength);
  EXPECT_EQ(resumed.script, scratch.script);
  EXPECT_EQ(resumed.runs, scratch.runs);
  EXPECT_EQ(resumed.failure, scratch.failure);
  EXPECT_EQ(resumed.rooms, scratch.rooms);
  const auto outcome = level_check::replay_outcome(read.route, resumed, read.clock);
  EXPECT_EQ(outcome.changes, GetParam().changes);
  EXPECT_EQ(outcome.changes, level_check::replay_outcome(read.route, scratch, read.clock).changes);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ResumedReplayTest,
                         ::testing::Values(Fixture{"OrbBehindTheDoor",
                                                   &kOrbBehindTheDoor,
                                                   {"a stop of 32 passes on entering room 56"}},
                                           Fixture{"OrbAtTheEntrance",
                                                   &kOrbAtTheEntrance,
                                                   {"8 passes pressing up on entering room 56"}},
                                           Fixture{"TwoOrbRooms",
                                                   &kTwoOrbRooms,
                                                   {"a stop of 32 passes on entering room 56",
                                                    "clock 12:00:01.37 on entering room 57"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
