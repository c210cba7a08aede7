// Whole flows of the shell through the real program in its headless run: the title, the
// menu, the story, a missing picture file, a new game and a restore.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "services/indexed_png.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"

namespace qm::test {
namespace {

// With exceptions off, a missing or malformed file gives a discarded value instead of a throw
// here; the failure then shows at the caller's first look-up by key.
nlohmann::json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

IndexedImage read_shot(const std::filesystem::path& file) {
  IndexedImage image;
  std::string error;
  EXPECT_TRUE(read_indexed_png(file.string(), image, error)) << error;
  return image;
}

// Pixels lie row by row from the top left, so in a 640 wide shot (1, 1) is element 641. Nothing
// here checks x or y against the image.
int at(const IndexedImage& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

std::set<int> colours(const IndexedImage& image, int x1, int y1, int x2, int y2) {
  std::set<int> seen;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) seen.insert(at(image, x, y));
  return seen;
}

// The lit colours of text row r, columns c1..c2, in mode 12.
std::set<int> ink(const IndexedImage& image, int row, int c1, int c2) {
  // Rows and columns count from 1 and a cell is 8 by 16 pixels: row 26, columns 25 to 45 is the
  // rectangle from (192, 400) to (359, 415).
  std::set<int> lit = colours(image, (c1 - 1) * 8, (row - 1) * 16, c2 * 8 - 1, row * 16 - 1);
  lit.erase(0);
  return lit;
}

// Every pixel has to match, black ones included, so anything that changes a pixel of the picture
// makes this false.
bool shows(const IndexedImage& image, int x, int y, const Picture& picture) {
  for (int r = 0; r < picture.height; ++r)
    for (int j = 0; j < picture.width; ++j)
      if (at(image, x + j, y + r) != picture.at(j, r)) return false;
  return true;
}

std::string text_row(const nlohmann::json& report, int row) {
  std::string line = report["text"][row - 1].get<std::string>();
  // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
  // erased and the row compares equal to "".
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// Each test gets its own folder with the fixture sprites in it; a test adds levels or a saved
// game, or takes a sprite away, before it calls run. Scripts name shots and reports without a
// path, and they are read back from that folder.
class Flow : public testing::Test {
 protected:
  void SetUp() override { write_fixture_sprites(dir.path()); }
  QuellmarshRun run(const std::string& script) { return run_quellmarsh(dir.path(), script); }

  TempDir dir;
};

TEST_F(Flow, TitleScreenThenMenuThenFour) {
  // this-> is needed because the local run is already in scope in its own initialiser and hides
  // the method. The x that ends the title's wait is then read by the menu, which ignores it.
  const QuellmarshRun run = this->run(
      "shot title.png\n"
      "report title.json\n"
      "key x\n"
      "shot menu.png\n"
      "key 4\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["ended"], "menu");
  EXPECT_EQ(run.report["screen_mode"], nullptr) << "the start-up screen is back";

  const IndexedImage title = read_shot(dir / "title.png");
  // at() has no bounds check, so a shot of another size must stop the test here, before the
  // coordinates below are used.
  ASSERT_EQ(title.width, 640);
  ASSERT_EQ(title.height, 480);
  // From the outside in: one black pixel, colour 1 from 1 to 9, colour 4 from 10 to 17, black from
  // 18. On the far sides colour 4 ends at 630 across and 470 down, and colour 1 at 638 and 478.
  EXPECT_EQ(colours(title, 0, 0, 639, 0), std::set<int>{0});
  EXPECT_EQ(colours(title, 0, 0, 0, 479), std::set<int>{0});
  EXPECT_EQ(colours(title, 639, 0, 639, 479), std::set<int>{0});
  EXPECT_EQ(colours(title, 0, 479, 639, 479), std::set<int>{0});
  EXPECT_EQ(colours(title, 1, 1, 638, 9), std::set<int>{1});
  EXPECT_EQ(colours(title, 1, 1, 9, 478), std::set<int>{1});
  EXPECT_EQ(colours(title, 631, 1, 638, 478), std::set<int>{1});
  EXPECT_EQ(colours(title, 1, 471, 638, 478), std::set<int>{1});
  EXPECT_EQ(colours(title, 10, 10, 630, 17), std::set<int>{4});
  EXPECT_EQ(colours(title, 10, 10, 17, 470), std::set<int>{4});
  EXPECT_EQ(colours(title, 623, 10, 630, 470), std::set<int>{4});
  EXPECT_EQ(colours(title, 10, 463, 630, 470), std::set<int>{4});
  EXPECT_EQ(colours(title, 18, 18, 622, 104), std::set<int>{0});
  EXPECT_EQ(colours(title, 18, 18, 134, 399), std::set<int>{0});
  EXPECT_TRUE(shows(title, 135, 105, fixture_picture(SpriteId::Title1)));
  EXPECT_TRUE(shows(title, 135, 221, fixture_picture(SpriteId::Title2)));
  EXPECT_EQ(ink(title, 26, 25, 45), std::set<int>{15});
  EXPECT_EQ(ink(title, 27, 40, 43), std::set<int>{14});

  const nlohmann::json report = read_json(dir / "title.json");
  EXPECT_EQ(report["at"], "wait");
  // The 24 blanks put the text in column 25, and its 21 characters end in column 45, the span
  // whose colour is read above.
  EXPECT_EQ(text_row(report, 26), std::string(24, ' ') + "EPISODE 1: Quellmarsh");
  EXPECT_EQ(text_row(report, 27), std::string(39, ' ') + "v1.1");
  for (int row : {1, 25, 28, 30}) EXPECT_EQ(text_row(report, row), "") << row;

  const IndexedImage menu = read_shot(dir / "menu.png");
  EXPECT_TRUE(shows(menu, 220, 140, fixture_picture(SpriteId::Menu01)));
  EXPECT_EQ(at(menu, 1, 1), 1);
}

TEST_F(Flow, MenuIgnoresEveryOtherKeyUntilFour) {
  // The extended 2 must not pass for the plain 2, which restores a game. The 1 after the 4 must
  // stay unread, since the menu would start a new game on it.
  const QuellmarshRun run = this->run(
      "key x\n"
      "report first.json\n"
      "key 0 5 ext:2 ext:5 up down space enter esc Q q chr:0\n"
      "key shift\n"
      "report second.json\n"
      "key 4\n"
      "key 1\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["ended"], "menu");
  EXPECT_EQ(run.report["passes"], 0) << "no game was started";
  const nlohmann::json first = read_json(dir / "first.json");
  const nlohmann::json second = read_json(dir / "second.json");
  EXPECT_EQ(first["at"], "wait");
  EXPECT_EQ(second["at"], "wait");
  EXPECT_EQ(second["screen_sha256"], first["screen_sha256"]) << "the menu stays as it is";
  EXPECT_EQ(second["screen_mode"], 12);
}

TEST_F(Flow, OneStartsTheNewGame) {
  // The places in these strings give the expected numbers. Counted from 0, the o in column 5 of
  // row 2 puts the orb at 20 + 250 = 270 and 15 + 100 = 115, and the E in column 10 of row 7 is
  // grid[7][10].
  write_levels_file(
      dir.path(), {{55,
                    {"############", "#..........#", "#....o.....#", "#..........#", "#..........#",
                     "#..........#", "#..........#", "#.........E#", "############"}}});
  // One key does both jobs: it ends the title's wait, stays queued and is then read by the menu.
  const QuellmarshRun run = this->run("key 1\nreport room.json\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = read_json(dir / "room.json");
  EXPECT_EQ(report["at"], "wait");
  const nlohmann::json& s = report["state"];
  EXPECT_EQ(s["room"], 55);
  EXPECT_EQ(s["tank_x"], 75);
  EXPECT_EQ(s["tank_y"], 70);
  EXPECT_EQ(s["key_state"], nlohmann::json::parse("[1, 1, 1, 1]"));
  EXPECT_EQ(s["strength"], 123);
  EXPECT_EQ(s["speed_mode"], 1);
  EXPECT_EQ(s["tank_facing"], 9);
  EXPECT_EQ(s["show_debug"], 0);
  EXPECT_EQ(s["orb_heading"], 5);
  EXPECT_EQ(s["game_event"], 0);
  EXPECT_EQ(s["move_command"], "down");
  EXPECT_EQ(s["orb_x"], 20 + 50 * 5);
  EXPECT_EQ(s["orb_y"], 15 + 50 * 2);
  EXPECT_EQ(report["grid"][7][10], 18);
  EXPECT_EQ(report["screen_mode"], 12);
}

TEST_F(Flow, TwoWithoutASavedGameIsFileNotFound) {
  const QuellmarshRun run = this->run("key 2\nkey x\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.report["ended"], "fatal");
  EXPECT_EQ(run.report["error"]["number"], 53);
  EXPECT_EQ(run.report["error"]["message"], "File not found");
}

TEST_F(Flow, TwoRestoresTheSavedGame) {
  // One number to a line, in the order room, tank_y, tank_x, four key states, strength. The y
  // comes before the x: 110 is tank_y and 300 is tank_x.
  std::ofstream(dir / "savegame.001", std::ios::binary)
      << "45\r\n110\r\n300\r\n3\r\n2\r\n1\r\n1\r\n71\r\n";
  IntArray table(1, 108);
  // The table counts from 1 and the report's array from 0, so entry 45 comes back as robostat[44].
  // The 9 keeps the o below from becoming an orb: orb_y is 0 instead of 115.
  table.at(45) = 9;
  write_memory_image(dir / "robostat.001", table);
  LevelsFile levels;
  levels.room(45, {"............", "............", ".....o......", "............", "............",
                   "............", "............", "............", "............"});
  levels.write(dir / "levels.001");

  const QuellmarshRun run = this->run("key 2\nreport room.json\n");

  EXPECT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = read_json(dir / "room.json");
  const nlohmann::json& s = report["state"];
  EXPECT_EQ(s["room"], 45);
  EXPECT_EQ(s["tank_y"], 110);
  EXPECT_EQ(s["tank_x"], 300);
  EXPECT_EQ(s["key_state"], nlohmann::json::parse("[3, 2, 1, 1]"));
  EXPECT_EQ(s["strength"], 71);
  EXPECT_EQ(s["tank_facing"], 9);
  EXPECT_EQ(s["orb_heading"], 5);
  EXPECT_EQ(s["move_command"], "down");
  EXPECT_EQ(s["orb_y"], 0) << "the room's orb was destroyed before the save";
  EXPECT_EQ(report["robostat"][44], 9);
}

TEST_F(Flow, MissingSpriteFileGivesTheFileNotFoundReport) {
  std::filesystem::remove(dir / "exit01.001");
  const QuellmarshRun run = this->run("report fatal.json\nkey x\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.report["ended"], "fatal");
  EXPECT_EQ(run.report["error"]["number"], 53);
  EXPECT_NE(run.err.find("File not found"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("exit01.001"), std::string::npos) << run.err;
  // At the report's final wait: no mode was ever set, nothing of the title drawn.
  const nlohmann::json report = read_json(dir / "fatal.json");
  EXPECT_EQ(report["at"], "wait");
  EXPECT_EQ(report["screen_mode"], nullptr);
  EXPECT_EQ(report["passes"], 0);
  EXPECT_NE(run.err.find("File not found in module QMZ1     at address "), std::string::npos)
      << run.err;
}

TEST_F(Flow, StoryTwiceLeavesItsKeysQueuedAndTheTitleTakesItsColour) {
  // Title 3; page keys 3 and x; title y; the menu reads 3: the story again, page keys 4 and
  // z, title w; the menu reads x, y and then 4.
  const QuellmarshRun run = this->run(
      "shot title1.png\n"
      "key 3\n"
      "report page1.json\n"
      "shot page1.png\n"
      "key 3\n"
      "report page2.json\n"
      "key x\n"
      "shot title2.png\n"
      "key y\n"
      "report page1again.json\n"
      "key 4\n"
      "key z\n"
      "report title3.json\n"
      "key w\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["ended"], "menu");

  const nlohmann::json page1 = read_json(dir / "page1.json");
  EXPECT_EQ(text_row(page1, 1), " This is the story...");
  EXPECT_EQ(text_row(page1, 9), " Directions:");
  EXPECT_EQ(text_row(page1, 11),
            " Use your Arrow Keys to control movement and your space bar to stop.");
  EXPECT_EQ(text_row(page1, 14), " Pressing the S key toggles your speed. You have no weapon.");
  for (int row : {2, 6, 8, 10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 29, 30})
    EXPECT_EQ(text_row(page1, row), "") << row;
  // A title screen was drawn between the two visits, so equal hashes show that the page leaves
  // nothing of it behind.
  EXPECT_EQ(read_json(dir / "page1again.json")["text"], page1["text"]);
  EXPECT_EQ(read_json(dir / "page1again.json")["screen_sha256"], page1["screen_sha256"]);

  const IndexedImage page = read_shot(dir / "page1.png");
  EXPECT_EQ(ink(page, 1, 1, 21), std::set<int>{14});
  EXPECT_EQ(ink(page, 3, 1, 67), std::set<int>{10});
  // Column 67 ends at x 535, just short of the exit picture, which starts at x 540 beside rows 11
  // to 14.
  EXPECT_EQ(ink(page, 11, 1, 67), std::set<int>{11});
  EXPECT_EQ(ink(page, 24, 1, 79), std::set<int>{9});
  EXPECT_TRUE(shows(page, 130, 240, fixture_picture(SpriteId::Tanke)));
  EXPECT_TRUE(shows(page, 450, 265, fixture_picture(SpriteId::Tbot02)));
  EXPECT_TRUE(shows(page, 250, 230, fixture_picture(SpriteId::Qmzkeys1)));

  const nlohmann::json page2 = read_json(dir / "page2.json");
  for (int row : {1, 2, 3, 4, 5, 8, 9, 13, 15, 17, 19, 20, 24})
    EXPECT_EQ(text_row(page2, row), "") << row;
  for (int row : {6, 7, 10, 11, 12, 14, 16, 18, 21, 22, 23})
    EXPECT_NE(text_row(page2, row), "") << row;

  // Row 26 is printed in whichever colour is current: 15 at the first title, 11 after the story,
  // whose last lines use 11. Row 27 is 14 both times.
  EXPECT_EQ(ink(read_shot(dir / "title1.png"), 26, 25, 45), std::set<int>{15});
  EXPECT_EQ(ink(read_shot(dir / "title2.png"), 26, 25, 45), std::set<int>{11});
  EXPECT_EQ(ink(read_shot(dir / "title2.png"), 27, 40, 43), std::set<int>{14});

  const nlohmann::json title3 = read_json(dir / "title3.json");
  EXPECT_EQ(text_row(title3, 26), std::string(24, ' ') + "EPISODE 1: Quellmarsh");
}

}  // namespace
}  // namespace qm::test
