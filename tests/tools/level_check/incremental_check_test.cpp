// The level check over a labyrinth in memory: the same verdict as the check of the directory,
// after any edit the same verdict as a check from scratch, and a route that wins in the real
// program.
#include "level_check/incremental_check.h"
#include "level_check/route_replay.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"
#include "tools/level_check/labyrinth_fixture.h"

namespace qm::test {
namespace {

using ::testing::HasSubstr;

const RoomMap kClosedRoom = {
    "############", "#..........#", "#..........#", "#..........#", "#..........#",
    "#..........#", "#..........#", "#..........#", "############",
};

// Key02 in the start room, its door in front of the exit in the room to the east.
const RoomMap kKeyRoom = {"############", "#..........#", "#..........#",
                          "#.G........#", "#..........#", "#...........",
                          "#..........#", "#..........#", "############"};
const RoomMap kDoorRoom = {"############", "############", "############",
                           "############", "############", "..g......E##",
                           "############", "############", "############"};

RoomMap with_row(RoomMap room, int row, const std::string& cells) {
  room[static_cast<std::size_t>(row - 1)] = cells;
  return room;
}

const std::map<int, RoomMap> kKeyAndDoor = {{55, kKeyRoom}, {56, kDoorRoom}};

// kKeyAndDoor with a dead end west of the start room, which the search enters off the route.
const RoomMap kDeadEnd = {"############", "############", "############",
                          "############", "############", "#########...",
                          "############", "############", "############"};
std::map<int, RoomMap> with_dead_end(const RoomMap& dead_end) {
  return {{54, dead_end}, {55, with_row(kKeyRoom, 6, "............")}, {56, kDoorRoom}};
}

const std::map<int, RoomMap> kCorridorCut = {{55, kKeyRoom},
                                             {56, with_row(kDoorRoom, 6, "..g..#...E##")}};

// An edit, and what a check after it must say.
struct Edit {
  const char* name;
  const std::map<int, RoomMap>* before;
  std::map<int, RoomMap> after;
  LevelCheckResult::Status status;
  const char* says;  // in the verdict's text
  bool reused;       // the check before stands, no search: the edited rooms were never entered
};

void PrintTo(const Edit& e, std::ostream* os) {
  *os << e.name;
}

const std::map<int, RoomMap> kWithDeadEnd = with_dead_end(kDeadEnd);

const std::vector<Edit> kEdits = {
    {"CorridorCut", &kKeyAndDoor, kCorridorCut, LevelCheckResult::Status::NotWinnable,
     "the exit is never reached (Exit in room 56, entered but the exit not reached)", false},
    {"KeyMovedBehindItsDoor",
     &kKeyAndDoor,
     {{55, with_row(with_row(kKeyRoom, 4, "#..........#"), 6, "#..........g")},
      {56, with_row(kDoorRoom, 6, ".G.......E##")}},
     LevelCheckResult::Status::NotWinnable,
     "keys never taken: Key02 (room 56); doors never opened: DoorG (room 55)",
     false},
    {"ExitRemoved",
     &kKeyAndDoor,
     {{55, kKeyRoom}, {56, with_row(kDoorRoom, 6, "..g.......##")}},
     LevelCheckResult::Status::NotWinnable,
     "there is no Exit in the labyrinth",
     false},
    {"OrbStartOnTheRoute",
     &kKeyAndDoor,
     {{55, kKeyRoom}, {56, with_row(kDoorRoom, 6, "..g..o...E##")}},
     LevelCheckResult::Status::Winnable,
     "winnable in",
     false},
    {"StartRoomEmptied",
     &kKeyAndDoor,
     {{55, kClosedRoom}, {56, kDoorRoom}},
     LevelCheckResult::Status::NotWinnable,
     "rooms never reached (99)",
     false},
    // Entered off the route: searched again, though only the dead end's looks.
    {"DeadEndOffTheRouteWalled", &kWithDeadEnd,
     with_dead_end(with_row(kDeadEnd, 6, "#########.#.")), LevelCheckResult::Status::Winnable,
     "winnable in", false},
    {"KeyInARoomNeverEntered",
     &kCorridorCut,
     {{1, with_row(kClosedRoom, 2, "#M.........#")}, {55, kKeyRoom}, {56, kCorridorCut.at(56)}},
     LevelCheckResult::Status::NotWinnable,
     "keys never taken: Key03 (room 1)",
     true},
    {"ExitAddedInARoomNeverEntered",
     &kCorridorCut,
     {{1, with_row(kClosedRoom, 2, "#E.........#")}, {55, kKeyRoom}, {56, kCorridorCut.at(56)}},
     LevelCheckResult::Status::NotWinnable,
     "the exit is never reached (Exit in rooms 1 56, entered but the exit not reached)",
     true},
};

class IncrementalCheckTest : public ::testing::Test {
 protected:
  LabyrinthFiles make(const std::map<int, RoomMap>& rooms) {
    return fixture_labyrinth(dir_.path(), rooms);
  }
  TempDir dir_;
};

// The verdict's lines without the one that times the search.
std::string verdict_text(const LevelCheckResult& r) {
  std::string text = level_check_text(r);
  const std::size_t at = text.find("searched ");
  return at == std::string::npos ? text : text.substr(0, at);
}

TEST_F(IncrementalCheckTest, SaysWhatTheCheckOfTheDirectorySays) {
  const LabyrinthFiles files = make(kKeyAndDoor);
  const IncrementalCheckResult in_memory = check_labyrinth(files, nullptr);
  LevelCheckOptions options;
  options.dir = dir_.path();
  options.threads = 1;
  const LevelCheckResult from_directory = check_levels(options);
  ASSERT_EQ(in_memory.verdict.status, LevelCheckResult::Status::Winnable)
      << level_check_text(in_memory.verdict);
  EXPECT_EQ(verdict_text(in_memory.verdict), verdict_text(from_directory));
  EXPECT_EQ(in_memory.verdict.states_searched, from_directory.states_searched);
  EXPECT_FALSE(in_memory.verdict.replay);
}

class EditTest : public IncrementalCheckTest, public ::testing::WithParamInterface<Edit> {};

// Each edit, checked after the labyrinth before it, says what a check from scratch says, and a
// winnable one's route wins in the program, orbs and all.
TEST_P(EditTest, AfterTheEditAsFromScratch) {
  const IncrementalCheckResult made = check_labyrinth(make(*GetParam().before), nullptr);
  const LabyrinthFiles edited = make(GetParam().after);
  const IncrementalCheckResult after = check_labyrinth(edited, &made);
  const IncrementalCheckResult scratch = check_labyrinth(edited, nullptr);
  EXPECT_EQ(after.verdict.status, GetParam().status) << level_check_text(after.verdict);
  EXPECT_THAT(level_check_text(after.verdict), HasSubstr(GetParam().says));
  EXPECT_EQ(verdict_text(after.verdict), verdict_text(scratch.verdict));
  EXPECT_EQ(after.progress.rooms_searched == 0, GetParam().reused);
  EXPECT_EQ(after.verdict.states_searched == 0, GetParam().reused);
  if (after.verdict.status != LevelCheckResult::Status::Winnable) return;
  const QuellmarshRun run = run_quellmarsh(dir_.path(), after.verdict.script);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["ended"], "win") << after.verdict.script;
}

INSTANTIATE_TEST_SUITE_P(Fixture, EditTest, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// Seeded random edits, one cell at a time, each checked after the one before: the verdict is
// the one from scratch every time, and a route kept from before wins in the program.
// 200 edits in four runs of 50, one a seed, so that they run side by side.
class RandomEditsTest : public IncrementalCheckTest, public ::testing::WithParamInterface<int> {};

TEST_P(RandomEditsTest, GiveTheVerdictFromScratch) {
  constexpr int kEditCount = 50;
  std::mt19937 random(static_cast<std::mt19937::result_type>(GetParam()));
  std::map<int, RoomMap> rooms = kWithDeadEnd;
  rooms[1] = kClosedRoom;
  const std::vector<int> edited_rooms = {1, 54, 54, 55, 56, 56};
  const std::string codes = "..#GgE";  // no orbs: the route meets them only in the replay
  IncrementalCheckResult last = check_labyrinth(make(rooms), nullptr);
  int reused = 0;
  std::int64_t states_after = 0;  // searched by the checks after the edits
  std::int64_t states_scratch = 0;
  for (int n = 0; n < kEditCount; ++n) {
    const int room = edited_rooms[random() % edited_rooms.size()];
    const std::size_t row = 1 + random() % 7;
    const std::size_t column = 1 + random() % 10;
    rooms[room][row][column] = codes[random() % codes.size()];
    const LabyrinthFiles files = make(rooms);
    const IncrementalCheckResult after = check_labyrinth(files, &last);
    const IncrementalCheckResult scratch = check_labyrinth(files, nullptr);
    ASSERT_EQ(after.verdict.status, scratch.verdict.status) << "edit " << n;
    // The route too: both walk the rooms' looks in the order of their own states.
    ASSERT_EQ(verdict_text(after.verdict), verdict_text(scratch.verdict)) << "edit " << n;
    if (after.verdict.status == LevelCheckResult::Status::Winnable &&
        after.verdict.states_searched == 0) {
      const QuellmarshRun run = run_quellmarsh(dir_.path(), after.verdict.script);
      ASSERT_EQ(run.report["ended"], "win") << "edit " << n << ": " << run.err;
    }
    reused += after.verdict.states_searched == 0;
    states_after += after.verdict.states_searched;
    states_scratch += scratch.verdict.states_searched;
    last = after;
  }
  // Edits in the room never entered, or that change nothing, are answered from the check
  // before; the others search again the looks of the rooms edited or newly reached.
  EXPECT_GT(reused, kEditCount / 4);
  EXPECT_LT(states_after * 3, states_scratch);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEditsTest, ::testing::Values(20, 22, 23, 24));

TEST_F(IncrementalCheckTest, TheSameLabyrinthAgainIsNotSearchedAgain) {
  const LabyrinthFiles files = make(kKeyAndDoor);
  const IncrementalCheckResult first = check_labyrinth(files, nullptr);
  EXPECT_GT(first.progress.rooms_searched, 0);
  const IncrementalCheckResult again = check_labyrinth(files, &first);
  EXPECT_EQ(again.progress.rooms_searched, 0);
  EXPECT_EQ(again.progress.states, 0);
  EXPECT_EQ(verdict_text(again.verdict), verdict_text(first.verdict));
}

// An edit undone finds its rooms' looks again though the check between used fewer (the start
// room closed, so the room east of it is never entered); looks older than the check before
// last are let go, so an editor's memory does not grow with its edits.
TEST_F(IncrementalCheckTest, AnEditUndoneFindsItsLooksAndOlderOnesAreLetGo) {
  const LabyrinthFiles open = make(kKeyAndDoor);
  const LabyrinthFiles closed = make({{55, kClosedRoom}, {56, kDoorRoom}});
  const LabyrinthFiles closed_with_key =
      make({{55, with_row(kClosedRoom, 2, "#.G........#")}, {56, kDoorRoom}});
  const std::string from_scratch = verdict_text(check_labyrinth(open, nullptr).verdict);

  const IncrementalCheckResult first = check_labyrinth(open, nullptr);
  ASSERT_EQ(first.progress.rooms_searched, 2);
  const IncrementalCheckResult edited = check_labyrinth(closed, &first);
  ASSERT_EQ(edited.verdict.status, LevelCheckResult::Status::NotWinnable);
  const IncrementalCheckResult undone = check_labyrinth(open, &edited);
  EXPECT_EQ(undone.progress.rooms_searched, 0);
  EXPECT_EQ(undone.progress.rooms_reused, 2);
  EXPECT_EQ(verdict_text(undone.verdict), from_scratch);

  const IncrementalCheckResult again = check_labyrinth(closed_with_key, &edited);
  ASSERT_EQ(again.verdict.status, LevelCheckResult::Status::NotWinnable);
  const IncrementalCheckResult back = check_labyrinth(open, &again);
  EXPECT_EQ(back.progress.rooms_searched, 2) << "the looks of two checks before are gone";
  EXPECT_EQ(verdict_text(back.verdict), from_scratch);
}

// A bound on states or on memory stops the search with what it had entered, and the next
// check, given the stopped one, starts its half-searched looks again.
struct Bound {
  const char* name;
  std::int64_t max_states;
  std::int64_t max_memory;
  int threads;
  const char* says;
};

class IncrementalCheckBound : public IncrementalCheckTest,
                              public ::testing::WithParamInterface<Bound> {};

TEST_P(IncrementalCheckBound, StopsAndTellsProgressAndTheNextCheckStartsAgain) {
  const Bound& bound = GetParam();
  const LabyrinthFiles files = make({{55, kClosedRoom}});
  IncrementalCheckOptions options;
  options.max_states = bound.max_states;
  options.max_memory = bound.max_memory;
  options.threads = bound.threads;
  std::vector<std::int64_t> told;
  std::vector<int> rooms_told;
  options.progress = [&](const CheckProgress& p) {
    told.push_back(p.states);
    rooms_told.push_back(p.rooms_searched);
  };
  const IncrementalCheckResult r = check_labyrinth(files, nullptr, options);
  // The room is told as searched while it is, not only at the end.
  if (bound.threads == 1) {
    EXPECT_EQ(rooms_told.front(), 1);
  }
  EXPECT_EQ(r.verdict.status, LevelCheckResult::Status::SearchLimit) << level_check_text(r.verdict);
  EXPECT_THAT(level_check_text(r.verdict), HasSubstr(bound.says));
  EXPECT_THAT(level_check_text(r.verdict), HasSubstr("rooms entered so far (1): 55\n"));
  EXPECT_GT(r.verdict.states_searched, 0);
  // One thread tells progress on the way; several, at least at the end.
  ASSERT_GE(told.size(), bound.threads == 1 ? 2u : 1u);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), r.verdict.states_searched);
  const IncrementalCheckResult again = check_labyrinth(files, &r);
  const IncrementalCheckResult scratch = check_labyrinth(files, nullptr);
  EXPECT_GT(scratch.verdict.states_searched, r.verdict.states_searched);
  EXPECT_EQ(again.verdict.status, LevelCheckResult::Status::NotWinnable)
      << level_check_text(again.verdict);
  EXPECT_EQ(verdict_text(again.verdict), verdict_text(scratch.verdict));
}

// The room's 8,000 states need a few hundred kB of tables; the games and screens the search
// starts with take about 2 MB.
INSTANTIATE_TEST_SUITE_P(
    Bounds, IncrementalCheckBound,
    ::testing::Values(Bound{"States", 6000, LevelCheckOptions{}.max_memory, 1,
                            "not proven: the search stopped at its limit of 6000 states"},
                      Bound{"Memory", LevelCheckOptions{}.max_states, 2'300'000, 1,
                            "not proven: the search stopped at its memory limit of 2 MB, after "},
                      // The threads' games and what they explore count too.
                      Bound{"MemoryOverThreads", LevelCheckOptions{}.max_states, 5'000'000, 3,
                            "not proven: the search stopped at its memory limit of 5 MB, after "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IncrementalCheckTest, MissingFilesAreBadInput) {
  LabyrinthFiles files = make(kKeyAndDoor);
  LabyrinthFiles no_levels = files;
  no_levels.files.erase("levels.001");
  const IncrementalCheckResult r = check_labyrinth(no_levels, nullptr);
  EXPECT_EQ(r.verdict.status, LevelCheckResult::Status::BadInput);
  EXPECT_EQ(level_check_text(r.verdict), "bad input: levels.001: no such file\n");
  LabyrinthFiles no_picture = files;
  no_picture.files.erase("tankw.001");
  const IncrementalCheckResult p = check_labyrinth(no_picture, nullptr);
  EXPECT_EQ(p.verdict.status, LevelCheckResult::Status::BadInput);
  EXPECT_THAT(p.verdict.error, HasSubstr("File not found"));

  LabyrinthFiles read;
  std::string error;
  EXPECT_FALSE(LabyrinthFiles::read_directory((dir_.path() / "none").string(), read, error));
  EXPECT_THAT(error, HasSubstr("none/levels.001: cannot read it"));
}

// The shipped labyrinth checked once, then edited: a room off the route emptied keeps the
// route; the start room closed and Key02's room emptied are searched again, as from scratch.
TEST(ShippedLabyrinthEdits, KeepTheVerdictFromScratch) {
  LabyrinthFiles shipped;
  std::string error;
  ASSERT_TRUE(LabyrinthFiles::read_directory(QM_DATA_DIR, shipped, error)) << error;
  const IncrementalCheckResult full = check_labyrinth(shipped, nullptr);
  ASSERT_EQ(full.verdict.status, LevelCheckResult::Status::Winnable)
      << level_check_text(full.verdict);
  ASSERT_EQ(std::count(full.verdict.route_rooms.begin(), full.verdict.route_rooms.end(), 37), 0);

  auto edited = [&](int room, std::int16_t code, bool edge_too) {
    LabyrinthFiles e = shipped;
    std::vector<std::uint8_t>& levels = e.files.at("levels.001");
    for (int row = 1; row <= 9; ++row)
      for (int column = 1; column <= 12; ++column) {
        const bool edge = row == 1 || row == 9 || column == 1 || column == 12;
        if (edge && !edge_too) continue;
        const std::size_t at =
            ((static_cast<std::size_t>(room) - 1) * 108 + (row - 1) * 12 + (column - 1)) * 128;
        levels[at] = static_cast<std::uint8_t>(code);
        levels[at + 1] = 0;
      }
    return e;
  };
  // Room 37 is entered but off the route: its looks are searched again, and those of the four
  // rooms its opened edges now lead into from new places, and the route stands.
  const IncrementalCheckResult off_route = check_labyrinth(edited(37, 0, true), &full);
  EXPECT_EQ(off_route.verdict.status, LevelCheckResult::Status::Winnable);
  EXPECT_EQ(off_route.progress.rooms_searched, 5);
  EXPECT_LT(off_route.verdict.states_searched * 20, full.verdict.states_searched);
  EXPECT_EQ(off_route.verdict.script, full.verdict.script);

  struct Case {
    int room;
    std::int16_t code;
    bool edge_too;
    const char* says;
  };
  for (const Case& c : {Case{55, 1, false, "rooms reachable (1): 55"},
                        Case{91, 0, true, "keys never taken: Key03 (room 1), Key01 (room 10)"}}) {
    const LabyrinthFiles files = edited(c.room, c.code, c.edge_too);
    const IncrementalCheckResult after = check_labyrinth(files, &full);
    const IncrementalCheckResult scratch = check_labyrinth(files, nullptr);
    EXPECT_EQ(after.verdict.status, LevelCheckResult::Status::NotWinnable) << c.room;
    EXPECT_THAT(level_check_text(after.verdict), HasSubstr(c.says)) << c.room;
    EXPECT_EQ(verdict_text(after.verdict), verdict_text(scratch.verdict)) << c.room;
  }
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// Cells of the shipped labyrinth set to codes: (room, row, column, code), or every cell of a
// room when row is 0.
struct CellEdit {
  int room;
  int row;
  int column;
  std::int16_t code;
};

LabyrinthFiles shipped_with(const std::vector<CellEdit>& edits) {
  LabyrinthFiles files;
  std::string error;
  EXPECT_TRUE(LabyrinthFiles::read_directory(QM_DATA_DIR, files, error)) << error;
  std::vector<std::uint8_t>& levels = files.files.at("levels.001");
  auto set = [&](int room, int row, int column, std::int16_t code) {
    const std::size_t at =
        ((static_cast<std::size_t>(room) - 1) * 108 + (row - 1) * 12 + (column - 1)) * 128;
    levels[at] = static_cast<std::uint8_t>(code & 0xFF);
    levels[at + 1] = static_cast<std::uint8_t>((code >> 8) & 0xFF);
  };
  for (const CellEdit& e : edits) {
    if (e.row != 0) {
      set(e.room, e.row, e.column, e.code);
      continue;
    }
    for (int row = 1; row <= 9; ++row)
      for (int column = 1; column <= 12; ++column) set(e.room, row, column, e.code);
  }
  return files;
}

// A designer's first tries, which the game wins: the verdict is winnable, and the route
// replayed in the real game, orbs and all, wins.
TEST(ShippedLabyrinthEdits, RoomsEmptiedAreWonAsTheGameWinsThem) {
  constexpr std::int16_t kExitCode = 18, kHWall = 14, kVWall = 15;
  const struct {
    const char* name;
    std::vector<CellEdit> edits;
  } cases[] = {
      // Room 54 cut, the exit on room 53's east wall, room 55 left only westwards.
      {"room 54 emptied, the exit next door",
       {{54, 0, 0, 0},
        {53, 7, 12, kExitCode},
        {55, 1, 6, kHWall},
        {55, 1, 7, kHWall},
        {55, 9, 7, kHWall},
        {55, 9, 8, kHWall},
        {55, 5, 12, kVWall},
        {55, 6, 12, kVWall}}},
      {"the start room emptied", {{55, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    const LabyrinthFiles files = shipped_with(c.edits);
    const IncrementalCheckResult checked = check_labyrinth(files, nullptr);
    ASSERT_EQ(checked.verdict.status, LevelCheckResult::Status::Winnable)
        << c.name << "\n"
        << level_check_text(checked.verdict);
    const RouteReplayResult replay = replay_route_script(files, checked.verdict.script, nullptr);
    EXPECT_TRUE(replay.outcome.won) << c.name << ": " << replay.outcome.failure;
  }
}

}  // namespace
}  // namespace qm::test
