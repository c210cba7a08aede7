// The level check over fixture labyrinths: its verdicts, what it names as unreachable, the
// routes it finds, and the scripts it writes, which must win in the real program.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "labyrinth/level_check.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The start room's walls with an open inside, the tank at (75, 70) in cell (2, 2).
const RoomMap kClosedRoom = {
    "############", "#..........#", "#..........#", "#..........#", "#..........#",
    "#..........#", "#..........#", "#..........#", "############",
};

// Key02 in the start room, its door in front of the exit in the room to the east.
const std::map<int, RoomMap> kKeyAndDoor = {
    {55,
     {"############", "#..........#", "#..........#", "#.G........#", "#..........#",
      "#...........", "#..........#", "#..........#", "############"}},
    {56,
     {"############", "############", "############", "############", "############",
      "..g......E##", "############", "############", "############"}},
};

// The exit and one empty cell share a pocket with walls on every side and no door, so no key could
// open a way in.
const std::map<int, RoomMap> kWalledExit = {
    {55,
     {"############", "#..........#", "#..........#", "#..........#", "#..........#",
      "#.......####", "#.......#E.#", "#.......####", "############"}},
};

// Both doors are DoorG, and the only Key02 lies behind one of them. Taking the key would need the
// door already open, so neither the key nor the exit can be had.
const std::map<int, RoomMap> kKeyBehindItsDoor = {
    {55,
     {"############", "#..........#", "#..........#", "#.......####", "#.......gG.#",
      "#.......####", "#.......####", "#.......gE.#", "############"}},
};

// Key04 opens DoorY; after taking it the game still runs the colour probes.
const std::map<int, RoomMap> kKey04 = {
    {55,
     {"############", "#..........#", "#..........#", "#..........#", "#.......####",
      "#.......yE.#", "#.Y.....####", "#..........#", "############"}},
};

// Room 55 is left only southwards, where crossing the edge toggles its picture.
const std::map<int, RoomMap> kSouthOnly = {
    {55,
     {"############", "#..........#", "#..........#", "#..........#", "#..........#",
      "#..........#", "#..........#", "#..........#", "#.##########"}},
    {65,
     {"#.##########", "#.........E#", "############", "############", "############",
      "############", "############", "############", "############"}},
};

// With no gap in its walls and no exit placed anywhere, this gives the verdict that there is no
// Exit, which differs from an exit that is never reached.
const std::map<int, RoomMap> kNoExit = {{55, kClosedRoom}};

// The exit three cells east of the start cell, on the tank's row.
const std::map<int, RoomMap> kExitAhead = {
    {55,
     {"############", "#...E......#", "#..........#", "#..........#", "#..........#",
      "#..........#", "#..........#", "#..........#", "############"}},
};

// An orb in the corridor between the door and the exit.
const std::map<int, RoomMap> kOrbInTheWay = {
    {55, kKeyAndDoor.at(55)},
    {56,
     {"############", "############", "############", "############", "############",
      "..g....o.E##", "############", "############", "############"}},
};

// Each test gets a fresh data directory and a second one for the script. A test fills the first
// with make(), or deliberately leaves something out, and then calls check(), which only reads what
// is there.
class LevelCheckTest : public ::testing::Test {
 protected:
  void make(const std::map<int, RoomMap>& rooms) {
    write_fixture_sprites(dir_.path());
    write_levels_file(dir_.path(), rooms);
  }

  // Tests that look at result.replay or at route.txt pass true; the others leave script_out unset.
  LevelCheckResult check(bool with_script = false) {
    LevelCheckOptions options;
    options.dir = dir_.path();
    options.verify_screens = true;
    if (with_script) options.script_out = script_dir_ / "route.txt";
    return check_levels(options);
  }

  // The verdict is the first line of the text. If there is no line break, find() gives npos and
  // substr() returns the whole text.
  static std::string first_line(const LevelCheckResult& result) {
    const std::string text = level_check_text(result);
    return text.substr(0, text.find('\n'));
  }

  // Read as binary so that the bytes can be compared exactly with result.script. A file that was
  // not written gives an empty string.
  std::string written_script() const {
    std::ifstream in(script_dir_ / "route.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir dir_;
  // Kept apart from dir_ so that the written route never lies among the game's data files.
  TempDir script_dir_;
};

TEST_F(LevelCheckTest, KeyThenDoorThenExitIsWinnableAndNamedInOrder) {
  make(kKeyAndDoor);
  const LevelCheckResult result = check();
  ASSERT_EQ(result.status, LevelCheckResult::Status::winnable) << level_check_text(result);
  EXPECT_THAT(result.route_rooms, ElementsAre(55, 56));
  // This must be an ASSERT, since the lines below index the three events and would read past the
  // end of a shorter list.
  ASSERT_EQ(result.route_events.size(), 3u);
  EXPECT_EQ(result.route_events[0].kind, RouteEvent::Kind::key);
  EXPECT_EQ(result.route_events[0].code, 7);  // Key02
  EXPECT_EQ(result.route_events[0].key_set, 1);
  EXPECT_EQ(result.route_events[0].room, 55);
  EXPECT_EQ(result.route_events[1].kind, RouteEvent::Kind::door);
  EXPECT_EQ(result.route_events[1].code, 2);  // DoorG
  EXPECT_EQ(result.route_events[1].room, 56);
  EXPECT_EQ(result.route_events[2].kind, RouteEvent::Kind::exit);
  EXPECT_EQ(result.route_events[2].room, 56);
  // The route ends with the pass that reaches the exit, so the last event's pass is also the
  // total.
  EXPECT_EQ(result.route_events[2].pass, result.passes);
  EXPECT_LT(result.route_events[0].pass, result.route_events[1].pass);
  EXPECT_THAT(result.rooms_reachable, ElementsAre(55, 56));
  // The labyrinth has 100 rooms; with 55 and 56 reachable, 98 remain.
  EXPECT_EQ(result.rooms_never_reached.size(), 98u);
  EXPECT_EQ(level_check_exit_status(result), 0);
  EXPECT_EQ(first_line(result),
            "winnable in " + std::to_string(result.passes) + " passes through 2 rooms");
  const std::string text = level_check_text(result);
  EXPECT_THAT(text, HasSubstr("key Key02 (set 1) taken in room 55"));
  EXPECT_THAT(text, HasSubstr("door DoorG (set 1) opened in room 56"));
  EXPECT_THAT(text, HasSubstr("rooms never reached (98): 1 2 3"));
}

TEST_F(LevelCheckTest, RouteIsTheShortestInPasses) {
  // Twenty steps east bring the tank's cell to column 4, whose east neighbour is the exit;
  // the first step, facing nowhere yet, looks at the tank's own cell.
  make(kExitAhead);
  // A script is asked for so that the replay and the written file can confirm the count found by
  // the search.
  const LevelCheckResult result = check(true);
  ASSERT_EQ(result.status, LevelCheckResult::Status::winnable) << level_check_text(result);
  EXPECT_EQ(result.passes, 20);
  EXPECT_EQ(first_line(result), "winnable in 20 passes through 1 rooms");
  ASSERT_TRUE(result.replay);
  EXPECT_TRUE(result.replay->won);
  EXPECT_EQ(result.replay->passes, 20);
  EXPECT_TRUE(result.replay->changes.empty());
  // The whole route is one key and one count: right is pressed once and the 20 passes follow
  // without another key.
  EXPECT_THAT(written_script(), HasSubstr("key right\npasses 20\n"));
}

struct Unwinnable {
  const char* name;
  // A pointer to one of the maps at the top of the file, which live as long as the program, so a
  // row can be copied without copying its rooms.
  const std::map<int, RoomMap>* rooms;
  const char* verdict;
};

// LevelCheckTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class UnwinnableTest : public LevelCheckTest, public ::testing::WithParamInterface<Unwinnable> {};

TEST_P(UnwinnableTest, VerdictNamesWhatIsNeverReached) {
  make(*GetParam().rooms);
  // A script is requested even though no route exists, so that the last expectation can show that
  // none is written for a labyrinth that cannot be won.
  const LevelCheckResult result = check(true);
  EXPECT_EQ(result.status, LevelCheckResult::Status::not_winnable);
  // The whole line is compared, so a key or door named without cause fails the row just as a
  // missing one does.
  EXPECT_EQ(first_line(result), GetParam().verdict);
  EXPECT_EQ(level_check_exit_status(result), 1);
  EXPECT_THAT(result.rooms_reachable, ElementsAre(55));
  EXPECT_FALSE(std::filesystem::exists(script_dir_ / "route.txt"));
}

// In KeyBehindItsDoor the room has two DoorG cells, yet the verdict names DoorG in room 55 once.
// WalledExit has neither keys nor doors, so its verdict stops after the exit.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, UnwinnableTest,
    ::testing::Values(
        Unwinnable{"WalledExit", &kWalledExit,
                   "not winnable: the exit is never reached (Exit in room 55, entered but the "
                   "exit not reached)"},
        Unwinnable{"KeyBehindItsDoor", &kKeyBehindItsDoor,
                   "not winnable: the exit is never reached (Exit in room 55, entered but the "
                   "exit not reached); keys never taken: Key02 (room 55); doors never opened: "
                   "DoorG (room 55)"},
        Unwinnable{"NoExit", &kNoExit, "not winnable: there is no Exit in the labyrinth"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCheckTest, ExitInAnotherRoomNeverEnteredIsSaidSo) {
  // Room 55 is closed all round, so the exit in room 73 cannot be approached at all. The verdict
  // must say "never entered", not "entered but the exit not reached".
  make({{55, kClosedRoom}, {73, kExitAhead.at(55)}});
  const LevelCheckResult result = check();
  EXPECT_EQ(first_line(result),
            "not winnable: the exit is never reached (Exit in room 73, never entered)");
}

struct Winnable {
  const char* name;
  const std::map<int, RoomMap>* rooms;
  // The rooms in the order the route passes through them, beginning with the start room.
  std::vector<int> route_rooms;
  std::vector<std::int16_t> codes;  // keys and doors along the route, then the exit
};

class WinnableTest : public LevelCheckTest, public ::testing::WithParamInterface<Winnable> {};

// The written script, run by the real program in the data directory, wins.
TEST_P(WinnableTest, WrittenScriptWinsInTheProgram) {
  make(*GetParam().rooms);
  const LevelCheckResult result = check(true);
  ASSERT_EQ(result.status, LevelCheckResult::Status::winnable) << level_check_text(result);
  EXPECT_EQ(result.route_rooms, GetParam().route_rooms);
  std::vector<std::int16_t> codes;
  // Keys, doors and the exit share one list of events, so comparing the codes checks both what
  // happened and in which order.
  for (const RouteEvent& e : result.route_events) codes.push_back(e.code);
  EXPECT_EQ(codes, GetParam().codes);
  ASSERT_TRUE(result.replay);
  EXPECT_TRUE(result.replay->won) << level_check_text(result);
  EXPECT_EQ(level_check_exit_status(result), 0);

  const std::string script = written_script();
  // The file must hold exactly the script in the result, because the file's text is what the
  // program is given below.
  EXPECT_EQ(script, result.script);
  EXPECT_THAT(script, StartsWith("# A route"));
  const QuellmarshRun run = run_quellmarsh(dir_.path(), script);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["ended"], "win");
  // The program must need as many passes as the replay did; a win after a different number would
  // mean that the two do not play the script alike.
  EXPECT_EQ(run.report["passes"], result.replay->passes);
}

// Codes 7 and 2 are Key02 and DoorG, 9 and 5 are Key04 and DoorY, and 18 is the exit. The orb adds
// no event, so OrbInTheWay expects the same codes as KeyAndDoor, and the southward route, with
// nothing to open, has only the exit.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, WinnableTest,
    ::testing::Values(Winnable{"KeyAndDoor", &kKeyAndDoor, {55, 56}, {7, 2, 18}},
                      Winnable{"Key04", &kKey04, {55}, {9, 5, 18}},
                      Winnable{"SouthCrossingInRoom55", &kSouthOnly, {55, 65}, {18}},
                      Winnable{"OrbInTheWay", &kOrbInTheWay, {55, 56}, {7, 2, 18}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCheckTest, MissingDirectoryIsBadInput) {
  LevelCheckOptions options;
  // A name inside the fresh directory that nothing creates, so it is certain to be missing.
  options.dir = dir_.path() / "nowhere";
  const LevelCheckResult result = check_levels(options);
  EXPECT_EQ(result.status, LevelCheckResult::Status::bad_input);
  EXPECT_EQ(level_check_exit_status(result), 2);
  EXPECT_THAT(level_check_text(result), HasSubstr("no such directory"));
}

TEST_F(LevelCheckTest, MissingRoomFileIsBadInputAndNotMade) {
  // Only the sprites are written, without make(), so the levels file is the one thing missing. The
  // check must report that and must not create the file by opening it.
  write_fixture_sprites(dir_.path());
  const LevelCheckResult result = check();
  EXPECT_EQ(level_check_exit_status(result), 2);
  EXPECT_THAT(level_check_text(result), HasSubstr("levels.001: no such file"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "levels.001"));
}

TEST_F(LevelCheckTest, MissingPictureIsBadInputWithTheGamesReport) {
  make(kKeyAndDoor);
  // Removed after make() has written a complete directory, so this picture is the only cause of
  // the failure.
  std::filesystem::remove(dir_ / "tanks.001");
  const LevelCheckResult result = check();
  EXPECT_EQ(level_check_exit_status(result), 2);
  EXPECT_THAT(level_check_text(result), HasSubstr("File not found"));
  EXPECT_THAT(level_check_text(result), HasSubstr("tanks.001"));
}

}  // namespace
}  // namespace qm::test
