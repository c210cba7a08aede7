// The level check over fixture labyrinths: its verdicts, what it names as unreachable, the
// routes it finds, and the scripts it writes, which must win in the real program.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/room_grid.h"
#include "level_check/kept_screen.h"
#include "level_check/level_check.h"
#include "level_check/room_screens.h"
#include "services/screen.h"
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

const std::map<int, RoomMap> kWalledExit = {
    {55,
     {"############", "#..........#", "#..........#", "#..........#", "#..........#",
      "#.......####", "#.......#E.#", "#.......####", "############"}},
};

const std::map<int, RoomMap> kKeyBehindItsDoor = {
    {55,
     {"############", "#..........#", "#..........#", "#.......####", "#.......gG.#",
      "#.......####", "#.......####", "#.......gE.#", "############"}},
};

// DoorG before the exit in the start room, its key in the room to the east: the tank meets the
// door first without its key and later with it, in one room's look.
const std::map<int, RoomMap> kDoorBeforeItsKey = {
    {55,
     {"############", "#..........#", "#..........#", "#..........#", "#...........",
      "#..........#", "#.......####", "#.......gE.#", "############"}},
    {56,
     {"############", "#..........#", "#..........#", "#..G.......#", "...........#",
      "#..........#", "#..........#", "#..........#", "############"}},
};

// Two DoorG side by side in a wall, as in the shipped room 45: opening one or the other
// redraws the room with the walls by them drawn otherwise.
const std::map<int, RoomMap> kTwoDoorsOfASet = {
    {55,
     {"############", "#..........#", "#.G........#", "#..........#", "#..........#",
      "#..........#", "#---#gg#---#", "#.....E....#", "############"}},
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

const std::map<int, RoomMap> kNoExit = {{55, kClosedRoom}};

// The exit three cells east of the start cell, on the tank's row.
const std::map<int, RoomMap> kExitAhead = {
    {55,
     {"############", "#...E......#", "#..........#", "#..........#", "#..........#",
      "#..........#", "#..........#", "#..........#", "############"}},
};

// Room 56 of kKeyAndDoor with its corridor as given.
std::map<int, RoomMap> with_corridor(const std::string& corridor) {
  return {{55, kKeyAndDoor.at(55)},
          {56,
           {"############", "############", "############", "############", "############",
            corridor, "############", "############", "############"}}};
}

// An orb between the door and the exit, which the route meets as found.
const std::map<int, RoomMap> kOrbBeyondTheDoor = with_corridor("..g....o.E##");
// An orb just behind the door: the tank meets it unless it waits for it to move off.
const std::map<int, RoomMap> kOrbBehindTheDoor = with_corridor("..g.o....E##");
// An orb penned in between the room's edge and the door: it never moves off, and finds the
// tank only when the tank steps (a standing tank keeps the cell of the room before).
const std::map<int, RoomMap> kOrbAtTheEntrance = with_corridor(".og......E##");

// A corridor south to the exit with a single coloured pixel in it, which the nose of a tank
// driving south cannot miss while every colour probe does.
const std::map<int, RoomMap> kSpeck = {
    {55,
     {"############", "#.##########", "#.##########", "#.##########", "#!##########",
      "#.##########", "#.##########", "#E##########", "############"}},
};

// The picture of '!' (VWall02): black but for one pixel, of a colour that the tank's Or and
// Xor wear away, at the screen's (93, 240) in cell (5, 2).
void write_speck_picture(const std::filesystem::path& dir) {
  Picture speck = solid_picture(50, 50, 0);
  speck.at(23, 25) = 8;
  write_memory_image(dir / "vwall02.001", encode_picture(speck));
}

class LevelCheckTest : public ::testing::Test {
 protected:
  void make(const std::map<int, RoomMap>& rooms) {
    write_fixture_sprites(dir_.path());
    write_levels_file(dir_.path(), rooms);
  }

  LevelCheckResult check(bool with_script = false) {
    LevelCheckOptions options;
    options.dir = dir_.path();
    options.verify_screens = true;
    if (with_script) options.script_out = script_dir_ / "route.txt";
    return check_levels(options);
  }

  static std::string first_line(const LevelCheckResult& result) {
    const std::string text = level_check_text(result);
    return text.substr(0, text.find('\n'));
  }

  std::string written_script() const {
    std::ifstream in(script_dir_ / "route.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir dir_;
  TempDir script_dir_;
};

TEST_F(LevelCheckTest, KeyThenDoorThenExitIsWinnableAndNamedInOrder) {
  make(kKeyAndDoor);
  const LevelCheckResult result = check();
  ASSERT_EQ(result.status, LevelCheckResult::Status::Winnable) << level_check_text(result);
  EXPECT_THAT(result.route_rooms, ElementsAre(55, 56));
  ASSERT_EQ(result.route_events.size(), 3u);
  EXPECT_EQ(result.route_events[0].kind, RouteEvent::Kind::Key);
  EXPECT_EQ(result.route_events[0].code, 7);  // Key02
  EXPECT_EQ(result.route_events[0].key_set, 1);
  EXPECT_EQ(result.route_events[0].room, 55);
  EXPECT_EQ(result.route_events[1].kind, RouteEvent::Kind::Door);
  EXPECT_EQ(result.route_events[1].code, 2);  // DoorG
  EXPECT_EQ(result.route_events[1].room, 56);
  EXPECT_EQ(result.route_events[2].kind, RouteEvent::Kind::Exit);
  EXPECT_EQ(result.route_events[2].room, 56);
  EXPECT_EQ(result.route_events[2].pass, result.passes);
  EXPECT_LT(result.route_events[0].pass, result.route_events[1].pass);
  EXPECT_THAT(result.rooms_reachable, ElementsAre(55, 56));
  EXPECT_EQ(result.rooms_never_reached.size(), 98u);
  EXPECT_EQ(level_check_exit_status(result), 0);
  EXPECT_EQ(first_line(result),
            "winnable in " + std::to_string(result.passes) + " passes through 2 rooms");
  const std::string text = level_check_text(result);
  EXPECT_THAT(text, HasSubstr("key Key02 (set 1) taken in room 55"));
  EXPECT_THAT(text, HasSubstr("door DoorG (set 1) opened in room 56"));
  EXPECT_THAT(text, HasSubstr("rooms entered before the win (2): 55 56"));
  EXPECT_THAT(text,
              HasSubstr("rooms not entered before the win, not all out of reach (98): 1 2 3"));
}

TEST_F(LevelCheckTest, RouteIsTheShortestInPasses) {
  // Twenty steps east bring the tank's cell to column 4, whose east neighbour is the exit;
  // the first step, facing nowhere yet, looks at the tank's own cell.
  make(kExitAhead);
  const LevelCheckResult result = check(true);
  ASSERT_EQ(result.status, LevelCheckResult::Status::Winnable) << level_check_text(result);
  EXPECT_EQ(result.passes, 20);
  EXPECT_EQ(first_line(result), "winnable in 20 passes through 1 rooms");
  ASSERT_TRUE(result.replay);
  EXPECT_TRUE(result.replay->won);
  EXPECT_EQ(result.replay->passes, 20);
  EXPECT_TRUE(result.replay->changes.empty());
  EXPECT_THAT(written_script(), HasSubstr("key right\npasses 20\n"));
}

// In an open room a tank facing any way looks at Empty cells, different cells of one code,
// for every arrow: those states have one future and are kept as one. Kept apart, each
// place reached with four facings is four states.
TEST_F(LevelCheckTest, FacingsMeetingAlikeCellsAreOneState) {
  make(kNoExit);
  const LevelCheckResult merged = check();
  LevelCheckOptions apart;
  apart.dir = dir_.path();
  apart.verify_screens = true;
  apart.merge_facings = false;
  const LevelCheckResult kept_apart = check_levels(apart);
  ASSERT_EQ(merged.status, LevelCheckResult::Status::NotWinnable) << level_check_text(merged);
  ASSERT_EQ(kept_apart.status, merged.status) << level_check_text(kept_apart);
  EXPECT_EQ(kept_apart.rooms_reachable, merged.rooms_reachable);
  EXPECT_LT(merged.states_searched * 2, kept_apart.states_searched)
      << merged.states_searched << " merged, " << kept_apart.states_searched << " apart";
}

struct Unwinnable {
  const char* name;
  const std::map<int, RoomMap>* rooms;
  const char* verdict;
};

void PrintTo(const Unwinnable& u, std::ostream* os) {
  *os << u.name;
}

class UnwinnableTest : public LevelCheckTest, public ::testing::WithParamInterface<Unwinnable> {};

TEST_P(UnwinnableTest, VerdictNamesWhatIsNeverReached) {
  make(*GetParam().rooms);
  const LevelCheckResult result = check(true);
  EXPECT_EQ(result.status, LevelCheckResult::Status::NotWinnable);
  EXPECT_EQ(first_line(result), GetParam().verdict);
  EXPECT_EQ(level_check_exit_status(result), 1);
  EXPECT_THAT(result.rooms_reachable, ElementsAre(55));
  EXPECT_FALSE(std::filesystem::exists(script_dir_ / "route.txt"));
}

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
  make({{55, kClosedRoom}, {73, kExitAhead.at(55)}});
  const LevelCheckResult result = check();
  EXPECT_EQ(first_line(result),
            "not winnable: the exit is never reached (Exit in room 73, never entered)");
}

struct Winnable {
  const char* name;
  const std::map<int, RoomMap>* rooms;
  std::vector<int> route_rooms;
  std::vector<std::int16_t> codes;   // keys and doors along the route, then the exit
  std::vector<std::string> changes;  // what the replay had to add to the route
};

void PrintTo(const Winnable& w, std::ostream* os) {
  *os << w.name;
}

class WinnableTest : public LevelCheckTest, public ::testing::WithParamInterface<Winnable> {};

// The written script, run by the real program in the data directory, wins.
TEST_P(WinnableTest, WrittenScriptWinsInTheProgram) {
  make(*GetParam().rooms);
  const LevelCheckResult result = check(true);
  ASSERT_EQ(result.status, LevelCheckResult::Status::Winnable) << level_check_text(result);
  EXPECT_EQ(result.route_rooms, GetParam().route_rooms);
  std::vector<std::int16_t> codes;
  for (const RouteEvent& e : result.route_events) codes.push_back(e.code);
  EXPECT_EQ(codes, GetParam().codes);
  ASSERT_TRUE(result.replay);
  EXPECT_TRUE(result.replay->won) << level_check_text(result);
  EXPECT_EQ(result.replay->changes, GetParam().changes) << level_check_text(result);
  EXPECT_EQ(level_check_exit_status(result), 0);

  const std::string script = written_script();
  EXPECT_EQ(script, result.script);
  EXPECT_THAT(script, StartsWith("# A route"));
  const QuellmarshRun run = run_quellmarsh(dir_.path(), script);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["ended"], "win");
  EXPECT_EQ(run.report["passes"], result.replay->passes);

  // The program sounds the route's keys, doors and exit in its order, each in the pass the
  // search found it in, later only by the stops the replay added before it.
  const std::int64_t added = result.replay->passes - result.passes;
  std::vector<std::pair<std::string, int>> heard;
  std::vector<std::int64_t> heard_passes;
  for (const auto& sound : run.report["sounds"]) {
    const std::string event = sound["event"];
    if (event != "key_taken" && event != "door_opened" && event != "win") continue;
    heard.emplace_back(event, sound.value("set", 0));
    heard_passes.push_back(sound["pass"]);
  }
  std::vector<std::pair<std::string, int>> route;
  for (const RouteEvent& e : result.route_events) {
    switch (e.kind) {
      case RouteEvent::Kind::Key:
        route.emplace_back("key_taken", e.key_set);
        break;
      case RouteEvent::Kind::Door:
        route.emplace_back("door_opened", e.key_set);
        break;
      case RouteEvent::Kind::Exit:
        route.emplace_back("win", 0);
        break;
    }
  }
  ASSERT_EQ(heard, route) << run.report["sounds"].dump();
  for (std::size_t i = 0; i < route.size(); ++i) {
    EXPECT_GE(heard_passes[i], result.route_events[i].pass) << route[i].first;
    EXPECT_LE(heard_passes[i], result.route_events[i].pass + added) << route[i].first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WinnableTest,
    ::testing::Values(Winnable{"KeyAndDoor", &kKeyAndDoor, {55, 56}, {7, 2, 18}, {}},
                      Winnable{"DoorBeforeItsKey", &kDoorBeforeItsKey, {55, 56}, {7, 2, 18}, {}},
                      Winnable{"TwoDoorsOfASet", &kTwoDoorsOfASet, {55}, {7, 2, 18}, {}},
                      Winnable{"Key04", &kKey04, {55}, {9, 5, 18}, {}},
                      Winnable{"SouthCrossingInRoom55", &kSouthOnly, {55, 65}, {18}, {}},
                      Winnable{"OrbBeyondTheDoor", &kOrbBeyondTheDoor, {55, 56}, {7, 2, 18}, {}},
                      Winnable{"OrbBehindTheDoor",
                               &kOrbBehindTheDoor,
                               {55, 56},
                               {7, 2, 18},
                               {"a stop of 32 passes on entering room 56"}},
                      Winnable{"OrbAtTheEntrance",
                               &kOrbAtTheEntrance,
                               {55, 56},
                               {7, 2, 18},
                               {"8 passes pressing up on entering room 56"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCheckTest, RouteBrushingDrawnPixelsIsFoundOnlyWhenNoOtherWins) {
  make(kSpeck);
  write_speck_picture(dir_.path());
  const LevelCheckResult result = check(true);
  ASSERT_EQ(result.status, LevelCheckResult::Status::Winnable) << level_check_text(result);
  EXPECT_TRUE(result.searched_brushing);
  EXPECT_TRUE(result.route_brushes_pixels);
  EXPECT_GT(result.brushing_states, 0);
  EXPECT_THAT(level_check_text(result), HasSubstr("only a route on which the tank's picture"));
  // The speck wears away under the tank and stops nothing: the route wins all the same.
  ASSERT_TRUE(result.replay);
  EXPECT_TRUE(result.replay->won) << level_check_text(result);
  const QuellmarshRun run = run_quellmarsh(dir_.path(), result.script);
  EXPECT_EQ(run.report["ended"], "win");
}

// The speck's route, found only with the tank over drawn pixels, at one thread and at two,
// without the checks that force one thread.
TEST_F(LevelCheckTest, BrushingRouteIsFoundWithAnyNumberOfThreads) {
  make(kSpeck);
  write_speck_picture(dir_.path());
  for (int threads : {1, 2}) {
    LevelCheckOptions options;
    options.dir = dir_.path();
    options.threads = threads;
    const LevelCheckResult result = check_levels(options);
    ASSERT_EQ(result.status, LevelCheckResult::Status::Winnable) << threads << " threads\n"
                                                                 << level_check_text(result);
    EXPECT_TRUE(result.searched_brushing) << threads;
    EXPECT_GT(result.brushing_states, 0) << threads;
  }
}

TEST_F(LevelCheckTest, SameRouteWithAnyNumberOfThreads) {
  make(kKeyAndDoor);
  std::vector<LevelCheckResult> results;
  for (int threads : {1, 2, 5}) {
    LevelCheckOptions options;
    options.dir = dir_.path();
    options.threads = threads;
    options.script_out = script_dir_ / ("route" + std::to_string(threads) + ".txt");
    options.replay_once = true;
    results.push_back(check_levels(options));
  }
  for (const LevelCheckResult& r : results) {
    ASSERT_EQ(r.status, LevelCheckResult::Status::Winnable) << level_check_text(r);
    EXPECT_EQ(r.passes, results.front().passes);
    EXPECT_EQ(r.script, results.front().script);
    EXPECT_EQ(r.rooms_reachable, results.front().rooms_reachable);
  }
}

// The search's table of cells says what cell_of_point says, on every whole position it
// covers and past its edges.
TEST(WholeCellTest, IsTheCellOfThePoint) {
  for (int y = -20; y < level_check::kLargestCellY + 20; ++y) {
    for (int x = -20; x < level_check::kLargestCellX + 20; x += (y % 7 == 0 ? 1 : 13)) {
      const Cell table = level_check::whole_cell(x, y);
      const Cell point = cell_of_point(static_cast<float>(x), static_cast<float>(y));
      ASSERT_EQ(table.row, point.row) << x << ", " << y;
      ASSERT_EQ(table.column, point.column) << x << ", " << y;
    }
  }
}

// Two screens are the same look only pixel for pixel: one pixel apart anywhere, first, inside
// a block of the compare or last, or another mode, and they differ.
TEST(SamePixelsTest, OnePixelOrTheModeApartDiffers) {
  for (const int mode : {12, 7}) {
    Screen a;
    a.set_screen_mode(mode);
    a.fill_box(10, 10, 200, 150, 4);
    const int width = a.raster().width;
    const int height = a.raster().height;
    EXPECT_TRUE(level_check::same_pixels(a, a)) << mode;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                               {7, 0},
                                                               {8, 0},
                                                               {63, 0},
                                                               {100, 100},
                                                               {width - 1, height / 2},
                                                               {width - 9, height - 1},
                                                               {width - 1, height - 1}}) {
      Screen b = a;
      EXPECT_TRUE(level_check::same_pixels(a, b)) << mode;
      b.plot_point(x, y, b.raster().row(y)[x] == 9 ? 10 : 9);
      EXPECT_FALSE(level_check::same_pixels(a, b)) << mode << ": " << x << ", " << y;
      EXPECT_FALSE(level_check::same_pixels(b, a)) << mode << ": " << x << ", " << y;
      // The browser build's compare, a word at a time, says the same.
      const std::vector<std::uint8_t>& p = a.raster().pixels;
      const std::vector<std::uint8_t>& q = b.raster().pixels;
      EXPECT_TRUE(level_check::same_bytes_by_words(p.data(), p.data(), p.size()));
      EXPECT_FALSE(level_check::same_bytes_by_words(p.data(), q.data(), p.size()))
          << mode << ": " << x << ", " << y;
      EXPECT_FALSE(level_check::same_bytes_by_words(q.data(), p.data(), p.size()))
          << mode << ": " << x << ", " << y;
    }
  }
  Screen twelve;
  twelve.set_screen_mode(12);
  Screen nine;
  nine.set_screen_mode(9);
  EXPECT_FALSE(level_check::same_pixels(twelve, nine));
}

// A screen kept by its rows comes back whole, tells itself from a screen one pixel apart, and
// shares with another screen the rows the two have alike.
TEST(KeptScreenTest, ComesBackWholeAndSharesItsRowsAlike) {
  Screen drawn;
  drawn.set_screen_mode(12);
  drawn.fill_box(100, 100, 300, 200, 4);
  drawn.set_cursor_unchecked(3, 7);
  level_check::RowStore store;
  const level_check::KeptScreen kept(drawn, store);
  // Black rows, and rows crossed by the box: two rows held for 480.
  EXPECT_EQ(store.bytes(), 2 * 640);
  const Screen back = kept.screen();
  EXPECT_TRUE(level_check::same_pixels(back, drawn));
  EXPECT_TRUE(back.extras() == drawn.extras());
  EXPECT_TRUE(kept.same_as(drawn));
  Screen other = drawn;
  other.plot_point(639, 479, 1);
  EXPECT_FALSE(kept.same_as(other));
  const level_check::KeptScreen also(other, store);
  EXPECT_EQ(store.bytes(), 3 * 640);  // only the changed row is new
  Screen into;
  into.set_screen_mode(12);
  also.put_into(into);
  EXPECT_TRUE(level_check::same_pixels(into, other));
}

// The map of where a tank's rectangle holds colour says what looking at every pixel says,
// for colours with and without the top bit, lone pixels at word edges and the screen's end.
TEST(ColourUnderTest, IsWhetherTheRectangleHoldsColour) {
  Raster raster;
  raster.height = 480;
  raster.pixels.assign(640 * 480, 0);
  const std::vector<std::array<int, 3>> dots = {{0, 0, 1},    {63, 5, 15},     {64, 5, 128},
                                                {127, 40, 7}, {300, 200, 255}, {639, 479, 2},
                                                {8, 470, 9},  {512, 100, 12}};
  for (const auto& [x, y, colour] : dots) raster.row(y)[x] = static_cast<std::uint8_t>(colour);
  for (int x = 400; x < 410; ++x) raster.row(300)[x] = 3;  // a short line
  // Coloured pixels above and left of each corner, to count any rectangle's.
  std::vector<int> sums(641 * 481, 0);
  auto sum = [&](int x, int y) -> int& { return sums[static_cast<std::size_t>(y) * 641 + x]; };
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      sum(x + 1, y + 1) = sum(x, y + 1) + sum(x + 1, y) - sum(x, y) + (raster.row(y)[x] != 0);
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{41, 43}, {43, 41}, {1, 1}}) {
    const std::vector<std::uint64_t> bits = level_check::colour_under(raster, width, height);
    for (int y = 0; y < level_check::kBitRows; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int x1 = std::min(x + width, 640);
        const int y1 = std::min(y + height, 480);
        const bool colour = sum(x1, y1) - sum(x, y1) - sum(x1, y) + sum(x, y) > 0;
        const bool mapped =
            (bits[static_cast<std::size_t>(y) * level_check::kWordsPerRow + x / 64] >> (x % 64)) &
            1;
        ASSERT_EQ(mapped, colour) << width << "x" << height << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(LevelCheckTest, MissingDirectoryIsBadInput) {
  LevelCheckOptions options;
  options.dir = dir_.path() / "nowhere";
  const LevelCheckResult result = check_levels(options);
  EXPECT_EQ(result.status, LevelCheckResult::Status::BadInput);
  EXPECT_EQ(level_check_exit_status(result), 2);
  EXPECT_THAT(level_check_text(result), HasSubstr("no such directory"));
}

// A room file that is no file is named for what it is, and nothing is read from it (a FIFO
// would block the check, a device never end).
TEST_F(LevelCheckTest, RoomFileThatIsNoFileIsSaidForWhatItIs) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* says;
  } cases[] = {
      {"a directory", [](const auto& p) { std::filesystem::create_directory(p); },
       "levels.001: is a directory, no file"},
      {"a FIFO", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "levels.001: is a FIFO, no file"},
      {"a link to /dev/zero",
       [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "levels.001: is a device, no file"},
  };
  write_fixture_sprites(dir_.path());
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_ / "levels.001");
    c.make(dir_ / "levels.001");
    const LevelCheckResult result = check();
    EXPECT_EQ(level_check_exit_status(result), 2) << c.name;
    EXPECT_THAT(level_check_text(result), HasSubstr(c.says)) << c.name;
  }
}

TEST_F(LevelCheckTest, MissingRoomFileIsBadInputAndNotMade) {
  write_fixture_sprites(dir_.path());
  const LevelCheckResult result = check();
  EXPECT_EQ(level_check_exit_status(result), 2);
  EXPECT_THAT(level_check_text(result), HasSubstr("levels.001: no such file"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "levels.001"));
}

TEST_F(LevelCheckTest, MissingPictureIsBadInputWithTheGamesReport) {
  make(kKeyAndDoor);
  std::filesystem::remove(dir_ / "tanks.001");
  const LevelCheckResult result = check();
  EXPECT_EQ(level_check_exit_status(result), 2);
  EXPECT_THAT(level_check_text(result), HasSubstr("File not found"));
  EXPECT_THAT(level_check_text(result), HasSubstr("tanks.001"));
}

// qmz levels check as a user runs it: verdict and summary on standard output, one line on
// standard error for bad input, and the exit status.
struct QmzRun {
  int status = -1;
  std::string out;
  std::string err;
};

QmzRun run_qmz(const std::string& arguments, const std::filesystem::path& scratch) {
  const std::filesystem::path err = scratch / "qmz-stderr.txt";
  const std::string command =
      std::string(QM_QMZ_PATH) + " levels check " + arguments + " 2>" + err.string();
  QmzRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  run.err = text.str();
  return run;
}

TEST_F(LevelCheckTest, CommandLineVerdictsAndStatuses) {
  make(kExitAhead);
  TempDir walled;
  write_fixture_sprites(walled.path());
  write_levels_file(walled.path(), kWalledExit);

  const QmzRun won = run_qmz("--dir " + dir_.path().string(), script_dir_.path());
  EXPECT_EQ(won.status, 0) << won.err;
  EXPECT_THAT(won.out, StartsWith("winnable in 20 passes through 1 rooms\n"));
  EXPECT_THAT(won.out, HasSubstr("\nroute rooms: 55\n"));
  EXPECT_THAT(won.out, HasSubstr("\nsearched "));
  EXPECT_EQ(won.err, "");

  const QmzRun lost = run_qmz("--dir " + walled.path().string(), script_dir_.path());
  EXPECT_EQ(lost.status, 1) << lost.err;
  EXPECT_THAT(lost.out, StartsWith("not winnable: the exit is never reached"));

  const QmzRun nowhere = run_qmz("--dir " + (dir_ / "nowhere").string(), script_dir_.path());
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.out, "");
  EXPECT_THAT(nowhere.err, HasSubstr("no such directory"));

  const QmzRun bad_clock =
      run_qmz("--dir " + dir_.path().string() + " --clock 24:00:00.00", script_dir_.path());
  EXPECT_EQ(bad_clock.status, 2);
  EXPECT_THAT(bad_clock.err, HasSubstr("--clock 24:00:00.00"));
}

TEST_F(LevelCheckTest, CommandLineScriptStartsAtTheClockGiven) {
  // Just before midnight: the headless clock wraps and the route wins all the same.
  make(kKeyAndDoor);
  const std::filesystem::path script = script_dir_ / "route.txt";
  const QmzRun run = run_qmz(
      "--dir " + dir_.path().string() + " --script-out " + script.string() + " --clock 23:59:59.90",
      script_dir_.path());
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_THAT(run.out, HasSubstr("replay: won in "));
  EXPECT_THAT(run.out, HasSubstr("clock 23:59:59.90"));
  const std::string text = written_script();
  EXPECT_THAT(text, HasSubstr("\nclock 23:59:59.90\n"));
  const QuellmarshRun game = run_quellmarsh(dir_.path(), text);
  EXPECT_EQ(game.report["ended"], "win");
}

}  // namespace
}  // namespace qm::test
