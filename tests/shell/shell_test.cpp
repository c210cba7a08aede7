/*
 * Runs the shell inside the test process: start-up, title, menu, story, new game and restore, then
 * the two end screens. Scripted keys go into a World's platform, the game runs until it ends or
 * waits with no key left, and the test then looks at how it ended, at the game state and at the
 * shots. The Shell fixture takes one shot per wait for a key, so shots[0] is the title whenever
 * start-up gets that far. A key that ends the title's wait stays queued for the menu, so one key
 * can carry a test past both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "play/end_screens.h"
#include "shell/screens.h"
#include "shell/start_up.h"
#include "support/case_names.h"
#include "support/world.h"

namespace qm::test {
namespace {

std::set<int> shot_colours(const Shot& shot, int x1, int y1, int x2, int y2) {
  std::set<int> seen;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) seen.insert(shot.pixel(x, y));
  return seen;
}

bool shot_shows(const Shot& shot, int x, int y, const Picture& picture) {
  for (int r = 0; r < picture.height; ++r)
    for (int j = 0; j < picture.width; ++j)
      if (shot.pixel(x + j, y + r) != picture.at(j, r)) return false;
  return true;
}

std::string trimmed_row(const Shot& shot, int row) {
  std::string line = shot.text_rows.at(static_cast<std::size_t>(row - 1));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The colours of the lit pixels of a text row in mode 12 (8 x 16 cells), from column c1 to c2.
std::set<int> row_ink(const Shot& shot, int row, int c1 = 1, int c2 = 80) {
  std::set<int> ink = shot_colours(shot, (c1 - 1) * 8, (row - 1) * 16, c2 * 8 - 1, row * 16 - 1);
  ink.erase(0);
  return ink;
}

class Shell : public testing::Test {
 protected:
  void SetUp() override {
    world.platform.end_as_script();
    write_fixture_sprites(world.dir().path());
    // Runs before the scripted key is delivered, so shots[n] is the screen that key n, counted
    // from 0, answers. A test that sets its own on_wait replaces this recorder.
    world.platform.on_wait = [this] { shots.push_back(world.shot()); };
  }
  // Runs start_up to its end, which for a game still waiting comes when the keys are used up and
  // is reported as Ending::ScriptEnd. Files, state and queued keys have to be in place before the
  // call.
  ProgramEnded start(std::initializer_list<std::string> keys) {
    world.platform.set_keys(keys);
    return world.run([this] { start_up(world.game); });
  }

  World world;
  std::vector<Shot> shots;  // the screen at every wait for a key
};

TEST_F(Shell, StartUpLoadsEverySlotWhole) {
  const ProgramEnded ended = start({});  // the run ends at the title's wait
  EXPECT_EQ(ended.why, Ending::ScriptEnd);

  for (const SpriteSlotInfo& slot : sprite_slots()) {
    SCOPED_TRACE(std::string(slot.file_name));
    const Sprite& sprite = world.game.sprite(slot.id);
    const Picture picture = fixture_picture(slot.id);
    EXPECT_EQ(sprite.words().lower_bound(), 1);
    EXPECT_EQ(sprite.words().upper_bound(), slot.capacity);
    EXPECT_EQ(sprite.width(), picture.width);
    EXPECT_EQ(sprite.height(), picture.height);
    EXPECT_EQ(sprite.pixels(), picture.pixels) << "decoded after loading";
    EXPECT_EQ(sprite.words().at(slot.capacity), 0) << "the rest of the slot stays 0";
  }
  EXPECT_EQ(world.game.robostat.lower_bound(), 1);
  EXPECT_EQ(world.game.robostat.upper_bound(), 108);
  for (int i = 1; i <= 108; ++i) ASSERT_EQ(world.game.robostat.at(i), 0);
  EXPECT_EQ(world.game.grid.at(9, 12), 0);
}

TEST_F(Shell, MissingOrShortSpriteFileStopsBeforeAnythingIsDrawn) {
  struct Case {
    const char* file;
    bool truncate;  // shorter than its header says, rather than missing
    int error;
    const char* message;
  };
  for (const Case& c : {Case{"key01.001", false, 53, "File not found"},
                        Case{"tbot02.001", false, 53, "File not found"},
                        Case{"menu01.123", false, 53, "File not found"},
                        Case{"border01.001", true, 54, "Bad file mode"}}) {
    SCOPED_TRACE(c.file);
    // A new world for each case keeps the removed file, the shown error and the screen mode of one
    // case out of the next.
    World fresh;
    fresh.platform.end_as_script();
    write_fixture_sprites(fresh.dir().path());
    const auto path = fresh.dir() / c.file;
    // One byte less than the header promises is enough for error 54; a missing file gives 53.
    if (c.truncate)
      std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
    else
      std::filesystem::remove(path);
    int title_waits = 0;
    // Adds 1 for each wait in mode 12, the title's mode. The wait after the error report also
    // comes through here, but outside mode 12, so a total of 0 means that the title was never
    // reached.
    fresh.platform.on_wait = [&] { title_waits += fresh.game.svc.screen.mode() == 12; };
    fresh.platform.set_keys({"x"});  // for the report's final wait

    const ProgramEnded ended = fresh.run([&] { start_up(fresh.game); });

    EXPECT_EQ(ended.why, Ending::Fatal);
    ASSERT_NE(fresh.game.svc.shown_error(), nullptr);
    EXPECT_EQ(fresh.game.svc.shown_error()->number, c.error);
    ASSERT_FALSE(fresh.platform.fatal_lines.empty());
    EXPECT_NE(fresh.platform.fatal_lines.front().find(c.message), std::string::npos)
        << fresh.platform.fatal_lines.front();
    EXPECT_EQ(title_waits, 0);
  }
}

TEST_F(Shell, TitleScreenBoxesPicturesAndText) {
  // The x ends the title's wait and is ignored by the menu, which then waits with no key left. So
  // shots[0] is the title, while the world itself still holds the menu for the checks at the end.
  start({"x"});
  ASSERT_GE(shots.size(), 1u);
  const Shot& title = shots[0];
  EXPECT_EQ(title.mode, 12);

  // A blue rim, a red band, a black field; the outermost pixels stay black.
  for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 0}, {0, 240}})
    EXPECT_EQ(title.pixel(x, y), 0) << x << "," << y;
  EXPECT_EQ(shot_colours(title, 1, 1, 638, 9), std::set<int>{1});
  EXPECT_EQ(shot_colours(title, 1, 471, 638, 478), std::set<int>{1});
  EXPECT_EQ(shot_colours(title, 631, 1, 638, 478), std::set<int>{1});
  EXPECT_EQ(shot_colours(title, 10, 10, 630, 17), std::set<int>{4});
  EXPECT_EQ(shot_colours(title, 10, 463, 630, 470), std::set<int>{4});
  EXPECT_EQ(shot_colours(title, 10, 10, 17, 470), std::set<int>{4});
  EXPECT_EQ(shot_colours(title, 623, 10, 630, 470), std::set<int>{4});
  EXPECT_EQ(shot_colours(title, 18, 18, 622, 104), std::set<int>{0});

  EXPECT_TRUE(shot_shows(title, 135, 105, fixture_picture(SpriteId::Title1)));
  EXPECT_TRUE(shot_shows(title, 135, 221, fixture_picture(SpriteId::Title2)));

  EXPECT_EQ(trimmed_row(title, 26), std::string(24, ' ') + "EPISODE 1: Quellmarsh");
  EXPECT_EQ(trimmed_row(title, 27), std::string(39, ' ') + "v1.1");
  EXPECT_EQ(row_ink(title, 26, 25, 45), std::set<int>{15});
  EXPECT_EQ(row_ink(title, 27, 40, 43), std::set<int>{14});

  // After the key: the menu picture, and colour 15 for the rest of the game.
  EXPECT_TRUE(world.shows(220, 140, fixture_picture(SpriteId::Menu01)));
  EXPECT_EQ(world.game.svc.screen.text_color(), 15);
}

TEST_F(Shell, MenuIgnoresEveryOtherKeyAndEndsOnFour) {
  // "11" must not be taken for "1", nor the extended 1 for the plain one; either would start a
  // game.
  const ProgramEnded ended =
      start({"x", "0", "5", "11", extended_key('1'), extended_key('4'), extended_key(kScanUp), " ",
             "\r", std::string(1, '\x1b'), "Q", "4", "1"});
  EXPECT_EQ(ended.why, Ending::Menu);
  EXPECT_EQ(ended.status, 0);
  // Each ignored key needed a wait of its own; the "1" after "4" was never asked for.
  EXPECT_EQ(world.platform.waits, 12);
  ASSERT_EQ(shots.size(), 12u);
  // shots[0] is the title and shots[1] the untouched menu, so the comparison begins at 2.
  for (std::size_t i = 2; i < shots.size(); ++i)
    EXPECT_EQ(shots[i].pixels, shots[1].pixels) << "wait " << i << ": the menu stays as it is";
  EXPECT_TRUE(shot_shows(shots[1], 220, 140, fixture_picture(SpriteId::Menu01)));
}

TEST_F(Shell, KeysTypedBeforeTheTitleKeyAreReadFirst) {
  // The key that ends the title wait stays queued behind those typed before it.
  world.game.svc.keyboard.key_pressed(KeyPress{"z"});
  world.game.svc.keyboard.key_pressed(KeyPress{"4"});
  // The title waits for a new key although two are queued; then the menu reads z, ignores it, and
  // ends on 4 with the 1 still unread. Had the 1 come first, a game would have started.
  const ProgramEnded ended = start({"1"});
  EXPECT_EQ(ended.why, Ending::Menu);
  EXPECT_EQ(world.game.svc.keyboard.poll_key(), "1");
}

// The values set_up_game gives a game; a new game and a restored one must both show them.
void expect_set_up(const GameState& s) {
  EXPECT_EQ(s.speed_mode, 1);
  EXPECT_EQ(s.tank_facing, 9);
  EXPECT_EQ(s.show_debug, 0);
  // ext_prefix is a string of one zero byte, not an empty string; the comparison covers the length
  // too.
  EXPECT_EQ(s.ext_prefix, std::string(1, '\0'));
  EXPECT_EQ(s.orb_heading, 5);
  EXPECT_EQ(s.game_event, 0);
  EXPECT_EQ(s.move_command, extended_key(kScanDown));
}

TEST_F(Shell, OnePressedAtTheTitleStartsANewGame) {
  const ProgramEnded ended = start({"1"});  // then the room's wait for a key ends the run
  EXPECT_EQ(ended.why, Ending::ScriptEnd);
  const GameState& s = world.game.state;
  EXPECT_EQ(s.room, 55);
  EXPECT_EQ(s.tank_y, 70);
  EXPECT_EQ(s.tank_x, 75);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.key_state[i], 1);
  EXPECT_EQ(s.strength, 123);
  expect_set_up(s);
  EXPECT_EQ(s.tank_row, 0);
  EXPECT_EQ(s.prev_tank_x, 0);
  EXPECT_EQ(s.orb_state, 0);
  // Two waits: the title's and the room's.
  EXPECT_EQ(world.platform.waits, 2);
  EXPECT_EQ(world.game.svc.screen.mode(), 12);
  // Pixel (5, 5) matching (4, 4) of the picture means that the frame is drawn from (1, 1).
  EXPECT_EQ(world.pixel(5, 5), fixture_picture(SpriteId::Border01).at(4, 4)) << "the frame";
}

TEST_F(Shell, SetUpResetsWhatEveryGameStartsWithAndNothingElse) {
  world.fill_slots(Pictures::Fixture);
  GameState& s = world.game.state;
  // Room, position and strength differ from a new game's 55, 75, 70 and 123, and speed_mode to
  // move_command from what expect_set_up wants, so a field wrongly reset or wrongly left alone
  // shows.
  s.room = 54;
  s.tank_x = 200;
  s.tank_y = 100;
  s.key_state = {0, 2, 3, 1, 2};
  s.strength = 45;
  s.speed_mode = 2;
  s.tank_facing = 3;
  s.show_debug = 1;
  s.orb_heading = 2;
  s.game_event = 1;
  s.move_command = "x";
  world.game.robostat.at(54) = 9;

  world.run([&] { set_up_game(world.game); });

  expect_set_up(s);
  EXPECT_EQ(s.room, 54);
  EXPECT_EQ(s.tank_x, 200);
  EXPECT_EQ(s.tank_y, 100);
  EXPECT_EQ(s.key_state[2], 3);
  EXPECT_EQ(s.strength, 45);
  EXPECT_EQ(world.game.robostat.at(54), 9);
}

TEST_F(Shell, RestoreWithoutASavedGameStops) {
  const ProgramEnded ended = start({"2", "x"});
  EXPECT_EQ(ended.why, Ending::Fatal);
  ASSERT_NE(world.game.svc.shown_error(), nullptr);
  EXPECT_EQ(world.game.svc.shown_error()->number, err::file_not_found);
}

TEST_F(Shell, RestoreKeepsTheSavedValues) {
  // Read in order as room 54, tank_y 100, tank_x 200, key states 2, 3, 1, 2 and strength 45.
  // Binary mode keeps the line ends as written, carriage return included.
  std::ofstream(world.dir() / "savegame.001", std::ios::binary)
      << "54\r\n100\r\n200\r\n2\r\n3\r\n1\r\n2\r\n45\r\n";
  IntArray table(1, 108);
  table.at(54) = 9;
  write_memory_image(world.dir() / "robostat.001", table);

  const ProgramEnded ended = start({"2"});

  EXPECT_EQ(ended.why, Ending::ScriptEnd);
  const GameState& s = world.game.state;
  EXPECT_EQ(s.room, 54);
  EXPECT_EQ(s.tank_y, 100);
  EXPECT_EQ(s.tank_x, 200);
  EXPECT_EQ(s.key_state[1], 2);
  EXPECT_EQ(s.key_state[2], 3);
  EXPECT_EQ(s.key_state[3], 1);
  EXPECT_EQ(s.key_state[4], 2);
  EXPECT_EQ(s.strength, 45);
  EXPECT_EQ(world.game.robostat.at(54), 9);
  expect_set_up(s);
}

// Page 1's rows that hold text, with their colours; every other row up to 29 is blank.
const std::map<int, int> kPageOneInk = {{1, 14}, {3, 10},  {4, 10},  {5, 10},  {7, 10},
                                        {9, 14}, {11, 11}, {12, 11}, {13, 11}, {14, 11},
                                        {24, 9}, {25, 9},  {26, 9},  {27, 9},  {28, 9}};
// Page 2 in the same form. Its last lines, 21 to 23, use colour 11, which the title printed next
// picks up for row 26.
const std::map<int, int> kPageTwoInk = {{6, 13},  {7, 14},  {10, 15}, {11, 15}, {12, 15}, {14, 15},
                                        {16, 11}, {18, 11}, {21, 11}, {22, 11}, {23, 11}};

// picture_x limits the colour check only; the text is checked over the whole row. The default 640
// gives all 80 columns, and 536 gives 67, which end at x 535.
void expect_layout(const Shot& page, const std::map<int, int>& ink, int picture_x = 640) {
  for (int row = 1; row <= 30; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    const std::string line = trimmed_row(page, row);
    const auto it = ink.find(row);
    if (it == ink.end()) {
      // A row without text is checked by its characters alone, since pictures may light pixels
      // there.
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_FALSE(line.empty());
    EXPECT_LT(line.size(), 80u) << "no line fills the row";
    // Columns left of the story's pictures.
    EXPECT_EQ(row_ink(page, row, 1, picture_x / 8), std::set<int>{it->second});
  }
}

TEST_F(Shell, StoryPagesLayoutAndFixedLines) {
  // A wide room-55 picture reaching under the orb's: where both lie the screen shows their
  // exclusive or (13 ^ 12 = 1), not their or (13) nor the orb alone (12).
  write_memory_image(world.dir() / "qmzkeys1.001", encode_picture(solid_picture(240, 50, 13)));
  // The 3 serves both title and menu, a ends page 1, b ends page 2, and the run stops at the
  // second title for want of keys.
  start({"3", "a", "b"});
  ASSERT_EQ(shots.size(), 4u);  // title, page 1, page 2, title again
  const Shot& page1 = shots[1];
  const Shot& page2 = shots[2];

  EXPECT_EQ(trimmed_row(page1, 1), " This is the story...");
  EXPECT_EQ(page1.text_rows[8].substr(0, 14), " Directions:  ");
  EXPECT_EQ(trimmed_row(page1, 11),
            " Use your Arrow Keys to control movement and your space bar to stop.");
  EXPECT_EQ(trimmed_row(page1, 12), " Press the Q key to quit and save the game (save optional).");
  EXPECT_EQ(trimmed_row(page1, 13),
            " You must find keys to unlock the doors to gain access to the EXIT!");
  EXPECT_EQ(trimmed_row(page1, 14), " Pressing the S key toggles your speed. You have no weapon.");
  for (int row : {3, 4, 5, 7, 24, 25, 26, 27, 28}) {
    EXPECT_EQ(page1.text_rows[row - 1][0], ' ') << "row " << row << " begins with one space";
    EXPECT_NE(page1.text_rows[row - 1][1], ' ') << "row " << row;
  }
  expect_layout(page1, kPageOneInk, 536);  // exit01 lies from x 540 over rows 11 to 14

  EXPECT_TRUE(shot_shows(page1, 130, 240, fixture_picture(SpriteId::Tanke)));
  EXPECT_TRUE(shot_shows(page1, 510, 265, fixture_picture(SpriteId::Key01)));
  EXPECT_TRUE(shot_shows(page1, 130, 290, fixture_picture(SpriteId::Sqwall01)));
  EXPECT_TRUE(shot_shows(page1, 70, 265, fixture_picture(SpriteId::DoorP)));
  // The extra parentheses keep the preprocessor from taking the comma between 4 and 15 for the
  // start of another macro argument.
  EXPECT_EQ(shot_colours(page1, 544, 176, 589, 209), (std::set<int>{4, 15}));  // exit01 below text
  // The wide picture starts at (250, 230) and reaches x 489 and y 279. The orb starts at (450,
  // 265), so its rows 265 to 279 overlap the picture and those from 280 lie on black.
  EXPECT_EQ(page1.pixel(250, 230), 13);
  EXPECT_EQ(page1.pixel(450, 265), 13 ^ 12);  // the orb's outline over the wide picture
  EXPECT_EQ(page1.pixel(455, 270), 13);       // inside the outline the orb is 0
  EXPECT_EQ(page1.pixel(450, 279), 13 ^ 12);
  EXPECT_EQ(page1.pixel(450, 280), 12);  // below the wide picture

  expect_layout(page2, kPageTwoInk);
  for (int row : {6, 10, 11, 12}) {
    const std::string line = trimmed_row(page2, row);
    const std::size_t lead = line.find_first_not_of(' ');
    // Only the right end is trimmed, so the size includes the left margin: 20 blanks and 41
    // characters leave a trail of 19, one off and accepted. Both numbers are unsigned, so the
    // smaller is taken from the larger to avoid wrapping.
    const std::size_t trail = 80 - line.size();
    EXPECT_LE(lead > trail ? lead - trail : trail - lead, 1u) << "row " << row << " centred";
  }
  EXPECT_EQ(world.game.svc.screen.mode(), 12);
}

TEST_F(Shell, TitleAfterTheStoryPrintsInTheStorysColour) {
  start({"3", "a", "b"});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(row_ink(shots[0], 26, 25, 45), std::set<int>{15});
  EXPECT_EQ(row_ink(shots[3], 26, 25, 45), std::set<int>{11});
  EXPECT_EQ(row_ink(shots[3], 27, 40, 43), std::set<int>{14});
  EXPECT_EQ(trimmed_row(shots[3], 26), std::string(24, ' ') + "EPISODE 1: Quellmarsh");
  EXPECT_TRUE(shot_shows(shots[3], 135, 105, fixture_picture(SpriteId::Title1)));
  EXPECT_EQ(shots[3].pixel(1, 1), 1) << "the title is drawn whole again";
}

TEST_F(Shell, StoryTwiceWithTheKeysItLeavesQueued) {
  // Title "3"; page keys "3" and "x"; title "y"; the menu reads "3" and shows the story
  // again: page keys "4" and "z", title "w"; then the menu reads "x", "y" and "4".
  const ProgramEnded ended = start({"3", "3", "x", "y", "4", "z", "w"});
  EXPECT_EQ(ended.why, Ending::Menu);
  // Title, two pages, title, two pages, title. The menu adds no wait, because it finds a queued
  // key both times.
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(trimmed_row(shots[1], 1), " This is the story...");
  EXPECT_EQ(trimmed_row(shots[4], 1), " This is the story...");
  EXPECT_EQ(shots[4].pixels, shots[1].pixels) << "drawn from scratch the same way";
  EXPECT_EQ(shots[5].pixels, shots[2].pixels);
  // The 4 ended the program, so the two keys typed after it are left in order; an empty queue
  // gives "".
  EXPECT_EQ(world.game.svc.keyboard.poll_key(), "z");
  EXPECT_EQ(world.game.svc.keyboard.poll_key(), "w");
  EXPECT_EQ(world.game.svc.keyboard.poll_key(), "");
}

// One end screen: last_line is row 16, empty for the losing screen, and why is the ending expected
// after the key.
struct EndCase {
  bool win;
  const char* headline;
  const char* last_line;
  SpriteId picture;
  Ending why;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in EndCase's namespace.
// Without it the struct would print as raw bytes, pointers included, which can vary between
// builds.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << std::string(c.win ? "win" : "lose");
}

class EndScreen : public testing::TestWithParam<EndCase> {};

TEST_P(EndScreen, ShowsItsLinesAndPictureThenEndsOnAKey) {
  const EndCase& c = GetParam();
  World world;
  world.platform.end_as_script();
  world.fill_slots(Pictures::Fixture);
  // Mode 12 and colour 15 go in first, so the mode 7 and colour 9 expected below must come from
  // the end screen itself.
  world.game.svc.screen.set_screen_mode(12);
  world.game.svc.text.set_text_color(15);
  std::vector<Shot> shots;
  world.platform.on_wait = [&] { shots.push_back(world.shot()); };
  world.platform.set_keys({"k"});

  const ProgramEnded ended = world.run([&] {
    if (c.win)
      show_win_screen(world.game);
    else
      show_lose_screen(world.game);
  });

  EXPECT_EQ(ended.why, c.why);
  EXPECT_EQ(ended.status, 0);
  ASSERT_EQ(shots.size(), 1u);
  const Shot& screen = shots[0];
  EXPECT_EQ(screen.mode, 7);
  EXPECT_EQ(screen.width, 320);
  EXPECT_EQ(trimmed_row(screen, 5), std::string(14, ' ') + c.headline);
  EXPECT_EQ(trimmed_row(screen, 15), "      GENERAL KROMM WILL BE BACK!");
  EXPECT_EQ(trimmed_row(screen, 16), c.last_line);
  for (int row : {1, 4, 6, 14, 17, 25}) EXPECT_EQ(trimmed_row(screen, row), "") << row;
  // 8 x 8 cells: the three lines in colour 9.
  for (int row : {5, 15}) {
    std::set<int> ink = shot_colours(screen, 0, (row - 1) * 8, 319, row * 8 - 1);
    ink.erase(0);
    EXPECT_EQ(ink, std::set<int>{9}) << "row " << row;
  }
  EXPECT_TRUE(shot_shows(screen, 130, 55, fixture_picture(c.picture)));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, EndScreen,
    testing::Values(EndCase{true, "YOU WIN!!!", "         IN EPISODES 2 AND 3...", SpriteId::Tankn,
                            Ending::Win},
                    EndCase{false, "YOU LOOSE !", "", SpriteId::Tbot02, Ending::Lose}),
    [](const testing::TestParamInfo<EndCase>& info) {
      // These become the last part of the test names, so they must differ and hold only letters,
      // digits or underscores.
      return std::string(info.param.win ? "Win" : "Lose");
    });

}  // namespace
}  // namespace qm::test
