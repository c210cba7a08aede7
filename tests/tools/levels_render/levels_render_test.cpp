// The labyrinth as one picture: rooms in their map places drawn by the game, numbered, with
// a script's route over them; and qmz's command line around it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "levels_render/levels_render.h"
#include "support/fixture_data.h"

namespace qm {
namespace {

using test::RoomMap;
using test::TempDir;
using ::testing::HasSubstr;

// Renders small made-up labyrinths and checks the map by single pixels and by counts of a colour
// within a room. The fixture writes sprites and a levels file into one temporary directory and
// keeps scripts and outputs in a second one; a test may spoil or replace files in the first before
// it calls render(), which passes the directory to render_labyrinth. The pixel helpers work out a
// room's block from the constants here and not from MapLayout, so the two have to agree on scale
// and gap. The last test runs the qmz program through a shell and compares its PNG with the map
// rendered in process.
constexpr int kScale = 5;
// Twelve cells of 50 screen pixels by nine, which at scale 5 makes a block of 120 x 90 map pixels
// with no remainder.
constexpr int kRoomWidth = 600 / kScale;
constexpr int kRoomHeight = 450 / kScale;
constexpr int kGap = 2;

// The map pixel of a screen point of a room.
std::uint8_t at(const IndexedImage& map, int room, int x, int y) {
  // Rooms count from 1, ten to a row, with a gap before each block: room 100 has its left edge at
  // 2 + 9 * 122 = 1100 and its top at 2 + 9 * 92 = 830.
  const int left = kGap + ((room - 1) % 10) * (kRoomWidth + kGap);
  const int top = kGap + ((room - 1) / 10) * (kRoomHeight + kGap);
  // The grid of cells starts at screen point (20, 15), so that corner is taken off before scaling;
  // x = 295 becomes (295 - 20) / 5 = 55 pixels into the block. A point left of or above the grid
  // would land outside the room.
  const int mx = left + (x - 20) / kScale;
  const int my = top + (y - 15) / kScale;
  return map.pixels[static_cast<std::size_t>(my) * map.width + mx];
}

// How many pixels of colour a room's part of the map holds.
int count_in_room(const IndexedImage& map, int room, std::uint8_t colour) {
  const int left = kGap + ((room - 1) % 10) * (kRoomWidth + kGap);
  const int top = kGap + ((room - 1) / 10) * (kRoomHeight + kGap);
  int count = 0;
  for (int y = top; y < top + kRoomHeight; ++y)
    for (int x = left; x < left + kRoomWidth; ++x)
      count += map.pixels[static_cast<std::size_t>(y) * map.width + x] == colour;
  return count;
}

// Nine rows of twelve cells: one wall at index [4][5], which is cell (5, 6) counted from 1, and
// the exit in the last cell, (9, 12).
const RoomMap kWalledRoom = {"............", "............", "............",
                             "............", ".....#......", "............",
                             "............", "............", "...........E"};

class LevelRenderTest : public ::testing::Test {
 protected:
  // Only the first and the last room get anything in them, so a mistake in placing rooms shows at
  // either end of the map.
  void SetUp() override {
    test::write_fixture_sprites(dir.path());
    test::write_levels_file(dir.path(), {{1, kWalledRoom}, {100, kWalledRoom}});
  }
  LevelRender render(std::optional<std::string> script = std::nullopt) {
    LevelRenderOptions options;
    options.dir = dir.path();
    options.scale = kScale;
    if (script) {
      // The stream is a temporary, closed at the end of this statement, so the whole script is on
      // disk before render_labyrinth opens it.
      std::ofstream(side / "route.txt") << *script;
      options.route = side / "route.txt";
    }
    return render_labyrinth(options);
  }
  TempDir dir;
  TempDir side;
};

TEST_F(LevelRenderTest, RoomsLieInTheirMapPlacesAsTheGameDrawsThem) {
  const LevelRender r = render();
  ASSERT_TRUE(r.ok) << r.error;
  // Ten blocks have eleven gaps, one on each outer side as well: 10 * 120 + 11 * 2 = 1222 wide and
  // 922 high.
  EXPECT_EQ(r.image.width, 10 * kRoomWidth + 11 * kGap);
  EXPECT_EQ(r.image.height, 10 * kRoomHeight + 11 * kGap);
  // Cell (5, 6) of rooms 1 and 100 holds the wall picture; room 2 is empty there.
  const std::uint8_t wall = test::fixture_picture(SpriteId::Sqwall01).at(25, 25);
  // Colour 0 is what the empty room shows below; a wall of colour 0 would let the comparisons pass
  // with nothing drawn.
  ASSERT_NE(wall, 0);
  // The middle of the cell, 25 pixels in from its corner: (295, 240), the same point of the
  // picture that was sampled above.
  const int x = 20 + 50 * 5 + 25;
  const int y = 15 + 50 * 4 + 25;
  EXPECT_EQ(at(r.image, 1, x, y), wall);
  EXPECT_EQ(at(r.image, 100, x, y), wall);
  EXPECT_EQ(at(r.image, 2, x, y), 0);
  const std::uint8_t exit = test::fixture_picture(SpriteId::Exit01).at(25, 25);
  EXPECT_EQ(at(r.image, 100, 20 + 50 * 11 + 25, 15 + 50 * 8 + 25), exit);
  // The grid between the rooms, and every room numbered.
  EXPECT_EQ(r.image.pixels[0], 8);
  // Colour 15 is what the numbers are drawn in; the room is streamed so that a failure names it.
  for (int room = 1; room <= 100; ++room) EXPECT_GT(count_in_room(r.image, room, 15), 0) << room;
}

// A block of the map is coloured when a quarter of its screen pixels are: a wall two pixels
// thin (10 of a block's 25) shows, a line one pixel thin (5 of 25) does not.
TEST_F(LevelRenderTest, AThinWallShowsAndAHairlineDoesNot) {
  test::Picture thin = test::solid_picture(50, 50, 0);
  for (int y = 0; y < 50; ++y) {
    // Columns 20 and 21 share the block of columns 20 to 24, because a cell's edge lies on a
    // multiple of five from the grid's corner. Split over two blocks, the wall would give each
    // just 5 of 25 and vanish like the line at column 30.
    thin.at(20, y) = 12;
    thin.at(21, y) = 12;
    thin.at(30, y) = 12;
  }
  test::write_memory_image(dir.path() / "vwall02.001", test::encode_picture(thin));
  RoomMap room = kWalledRoom;
  room[4][5] = '!';  // VWall02 in place of the wall of cell (5, 6)
  test::write_levels_file(dir.path(), {{1, room}});
  const LevelRender r = render();
  ASSERT_TRUE(r.ok) << r.error;
  const int left = 20 + 50 * 5;
  const int y = 15 + 50 * 4 + 25;
  EXPECT_EQ(at(r.image, 1, left + 20, y), 12) << "the two-pixel wall";
  EXPECT_EQ(at(r.image, 1, left + 15, y), 0) << "beside it";
  EXPECT_EQ(at(r.image, 1, left + 30, y), 0) << "the one-pixel line";
}

TEST_F(LevelRenderTest, TheRouteIsThePathOfTheScriptInTheRealGame) {
  // A new game drives down from (75, 70) in room 55, 4 pixels a pass.
  const LevelRender r = render("key 1\nkey x\npasses 20\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.route_passes, 20);
  EXPECT_EQ(r.route_ended, "");
  EXPECT_GT(count_in_room(r.image, 55, 14), 0);
  // The tank's corner plus 20 is the centre of its 41 x 41 square; the route runs through centres,
  // not corners.
  EXPECT_EQ(at(r.image, 55, 75 + 20, 70 + 20), 10) << "the start is marked";
  // Twenty passes show twenty positions and so nineteen steps of 4 pixels: the centre goes from y
  // = 90 to y = 166.
  EXPECT_EQ(at(r.image, 55, 75 + 20, 70 + 20 + 4 * 19), 14) << "where the tank stood last";
  // The four neighbours of room 55 and the far corner stay free of the route's colour, so a route
  // put in a wrong block or running over its edge is caught.
  for (int room : {1, 45, 54, 56, 65}) EXPECT_EQ(count_in_room(r.image, room, 14), 0) << room;
}

// Each point of the route holds the key sets' states there: the editor's Play from this room
// starts a saved game with them.
TEST_F(LevelRenderTest, TheRouteKnowsTheKeysAtEachPoint) {
  RoomMap room;
  room.fill("............");
  room[2][1] = 'G';  // the green key, in the tank's way down from the start
  test::write_levels_file(dir.path(), {{55, room}, {100, kWalledRoom}});
  const RouteTrace trace = trace_route(dir.path(), "key 1\nkey x\npasses 20\n");
  ASSERT_TRUE(trace.ok) << trace.error;
  ASSERT_GE(trace.points.size(), 2u);
  const std::array<float, 4> none = {1, 1, 1, 1}, green = {2, 1, 1, 1};
  EXPECT_EQ(trace.points.front().keys, none);
  EXPECT_EQ(trace.points.back().keys, green);
}

// The editor's way: codes handed over room by room give the map drawn from the file, and a
// room changed in memory changes only its own block of the map.
TEST_F(LevelRenderTest, RoomsDrawnFromCodesGiveTheMapOfTheFile) {
  const LevelRender whole = render();
  ASSERT_TRUE(whole.ok) << whole.error;
  RoomPainter painter(dir.path());
  ASSERT_TRUE(painter.ok()) << painter.error();
  const MapLayout layout{kScale};
  IndexedImage map = empty_map(layout);
  std::string error;
  std::vector<std::int16_t> codes(108, 0);
  for (int room = 1; room <= 100; ++room) {
    const bool walled = room == 1 || room == 100;
    for (int row = 0; row < 9; ++row)
      for (int column = 0; column < 12; ++column)
        codes[row * 12 + column] = walled ? (kWalledRoom[row][column] == '#'   ? 1
                                             : kWalledRoom[row][column] == 'E' ? 18
                                                                               : 0)
                                          : 0;
    ASSERT_TRUE(painter.draw(room, codes, error)) << error;
    put_room_on_map(painter.screen(), layout, room, map);
  }
  EXPECT_EQ(map.pixels, whole.image.pixels);

  codes.assign(108, 1);
  ASSERT_TRUE(painter.draw(2, codes, error)) << error;
  put_room_on_map(painter.screen(), layout, 2, map);
  int changed_outside = 0, changed_inside = 0;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * map.width + x;
      const bool inside = x >= layout.room_left(2) && x < layout.room_left(2) + kRoomWidth &&
                          y >= layout.room_top(2) && y < layout.room_top(2) + kRoomHeight;
      (inside ? changed_inside : changed_outside) += map.pixels[i] != whole.image.pixels[i];
    }
  EXPECT_EQ(changed_outside, 0);
  EXPECT_GT(changed_inside, kRoomWidth * kRoomHeight / 2);
  EXPECT_FALSE(painter.draw(2, std::vector<std::int16_t>(5, 0), error));
}

struct Bad {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and get the
  // directory as their argument.
  void (*arrange)(const TempDir& dir);
  std::optional<std::string> script;
  const char* says;
};

// Lets GoogleTest print the case by name where it would otherwise dump the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Bad& b) {
  return out << b.name;
}

class LevelRenderRefuses : public LevelRenderTest, public ::testing::WithParamInterface<Bad> {};

TEST_P(LevelRenderRefuses, WithOneLineSayingWhy) {
  // Runs after SetUp has written a complete set of files, so each case breaks just one thing in a
  // directory that otherwise renders.
  GetParam().arrange(dir);
  const LevelRender r = render(GetParam().script);
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.error, HasSubstr(GetParam().says));
  EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
}

// The prefix is left empty, so the tests are called
// LevelRenderRefuses.WithOneLineSayingWhy/MissingPicture and so on. In the second case the first
// line of the script is good, which shows that the error counts lines from 1.
INSTANTIATE_TEST_SUITE_P(
    , LevelRenderRefuses,
    ::testing::Values(Bad{"MissingPicture",
                          [](const TempDir& d) { std::filesystem::remove(d / "tankw.001"); },
                          std::nullopt, "cannot start: File not found"},
                      Bad{"BadScript", [](const TempDir&) {}, "key 1\nfly away\n", "script line 2"},
                      Bad{"ScriptEndingInTheFatalReport",
                          [](const TempDir& d) { std::filesystem::remove(d / "savegame.001"); },
                          "key 2\nkey a\n", "the game ended with File not found"}),
    [](const auto& info) { return std::string(info.param.name); });

struct QmzRun {
  int status;
  std::string out;
  std::string err;
};

QmzRun qmz(const std::string& args, const TempDir& side) {
  const std::string out = (side / "out.txt").string();
  const std::string err = (side / "err.txt").string();
  // The shell empties and rewrites both output files on each run, hence their contents are
  // returned as strings. The args reach the shell as they are, and callers quote their own paths.
  const int status =
      std::system(("'" QMZ_PATH "' " + args + " >'" + out + "' 2>'" + err + "'").c_str());
  auto slurp = [](const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // A program killed by a signal has no exit status and is reported as -1, which no expected
  // status equals.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

TEST_F(LevelRenderTest, QmzWritesTheMapAndTellsItsVersionAndItsUsage) {
  const std::string png = (side / "map.png").string();
  const QmzRun made =
      qmz("levels render --scale 5 --dir '" + dir.path().string() + "' '" + png + "'", side);
  ASSERT_EQ(made.status, 0) << made.err;
  IndexedImage image;
  std::string error;
  ASSERT_TRUE(read_indexed_png(png, image, error)) << error;
  // Holds only while --scale 5 above equals kScale, which render() uses.
  EXPECT_EQ(image.pixels, render().image.pixels);

  const QmzRun version = qmz("--version", side);
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("qmz [0-9]+\\.[0-9]+\n"));

  const QmzRun bare = qmz("", side);
  EXPECT_EQ(bare.status, 2);
  EXPECT_THAT(bare.out, HasSubstr("Subcommands:"));

  for (const std::string& wrong :
       std::vector<std::string>{"levels render", "levels render --scale 2 x.png", "nonsense",
                                "levels render --dir '" + (side / "none").string() + "' x.png"}) {
    const QmzRun run = qmz(wrong, side);
    EXPECT_NE(run.status, 0) << wrong;
    // Exactly one newline: neither a silent failure nor a usage text of several lines passes.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << wrong << ": " << run.err;
    EXPECT_THAT(run.err, ::testing::StartsWith("qmz: ")) << wrong;
  }
}

}  // namespace
}  // namespace qm
