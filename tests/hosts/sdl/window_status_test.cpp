// What the window says beside its picture: the title at a room's first wait, in the pause,
// at the slow speed, after a fatal report and after a win (with the best time kept in the
// save folder); the key help of F1 outside the raster; screenshots kept out of the home
// folder; no frame sent while nothing on the screen changes; and the title again after a
// win, a loss or 2 with no save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"
#include "support/temp_dir.h"
#include "x_session.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class WindowStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (find_program("Xvfb").empty()) {
      GTEST_SKIP() << "Xvfb is not installed; ./scripts/test installs it";
    }
    for (const char* tool : {"xdotool", "import", "xwininfo"}) {
      ASSERT_FALSE(find_program(tool).empty())
          << tool << " is not installed; ./scripts/test installs it";
    }
    display = std::make_unique<VirtualDisplay>(1600, 1200);
    write_fixture_sprites(dir.path());
    // The start room without an orb: a key, its door and the exit east along the tank's
    // row; the tank starts driving down, towards the open rows below.
    LevelsFile levels;
    levels.room(55, {"............", "...G..g..E..", "............", "............", "............",
                     "............", "............", "............", "............"});
    levels.write(dir / "levels.001");
  }

  // Waits until the title is wanted (or starts with it, with prefix); the last title seen.
  static std::string title_until(WindowGame& game, const std::string& wanted, bool prefix = false,
                                 std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string title;
    do {
      title = game.title();
      if (prefix ? title.rfind(wanted, 0) == 0 : title == wanted) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return title;
  }

  // The headless run's shot of the title screen in this data folder.
  IndexedImage title_shot() {
    TempDir shots;
    const QuellmarshRun run =
        run_quellmarsh(dir.path(), "shot " + (shots / "title.png").string() + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    IndexedImage shot;
    std::string why;
    EXPECT_TRUE(read_indexed_png((shots / "title.png").string(), shot, why)) << why;
    return shot;
  }

  // The window comes to show shot, every raster pixel as a 2 x 2 block of its colour.
  static ::testing::AssertionResult shows(WindowGame& game, const IndexedImage& shot) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string last = "nothing captured";
    do {
      IndexedImage image;
      std::string why;
      if (!game.capture(image, why)) {
        last = why;
      } else {
        const long differing = differing_pixels(image, shot, 2);
        if (differing == 0) return ::testing::AssertionSuccess();
        last = std::to_string(differing) + " pixels differ";
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return ::testing::AssertionFailure() << last << "; the program said: " << game.error_output();
  }

  TempDir dir;
  std::unique_ptr<VirtualDisplay> display;
};

const std::string kName = "Quellmarsh";
const std::string kDash = " - ";

TEST_F(WindowStatusTest, TheTitleSaysARoomsWaitThePauseTheSpeedAndF1ShowsTheKeysBesideIt) {
  WindowGame game(*display, dir.path(), {}, {"QM_WINDOW_TRACE=1"});
  game.window();
  EXPECT_EQ(title_until(game, kName), kName) << "the title screen says nothing more";
  // The title's key stays for the menu: a new game, its first room waiting.
  game.press({"1"});
  EXPECT_EQ(title_until(game, kName + kDash + "Press a key"), kName + kDash + "Press a key");
  game.press({"x", "space"});
  EXPECT_EQ(title_until(game, kName), kName) << "plain play";
  game.press({"p"});
  EXPECT_EQ(title_until(game, kName + kDash + "Paused"), kName + kDash + "Paused");
  // Any key ends the pause and is read by the pass after it: S, the slow speed. Left as the
  // latched command, S toggles the speed every pass (the game's own rule); the title says
  // Slow throughout rather than flickering.
  game.press({"s"});
  EXPECT_EQ(title_until(game, kName + kDash + "Slow"), kName + kDash + "Slow");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(game.title(), kName + kDash + "Slow");

  // The state line has faded by now; the tank stands (Slow, then the latched S's command).
  std::this_thread::sleep_for(4500ms);
  IndexedImage before;
  std::string why;
  ASSERT_TRUE(game.capture(before, why)) << why;
  game.press({"F1"});
  // The help stands over the picture, drawn by the window: many yellow pixels mid-window.
  const auto yellow_in = [](const IndexedImage& image) {
    long yellow = 0;
    for (std::uint8_t i : image.pixels) yellow += i == 14;
    return yellow;
  };
  long help_yellow = 0;
  for (int i = 0; i < 100 && help_yellow < 10000; ++i) {
    IndexedImage image;
    if (game.capture(image, why)) help_yellow = yellow_in(image) - yellow_in(before);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(help_yellow, 10000) << "no key help; the program said: " << game.error_output();
  // Keys other than the help's own reach nobody: the game waits under it.
  game.press({"Right", "q"});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(game.title(), kName + kDash + "Slow");
  game.press({"Return"});
  // Gone with Return, and never in the picture: the tank stood, nothing changed.
  IndexedImage after;
  bool same = false;
  for (int i = 0; i < 100 && !same; ++i) {
    std::this_thread::sleep_for(50ms);
    same = game.capture(after, why) && after.pixels == before.pixels;
  }
  EXPECT_TRUE(same) << "the help is no part of the picture; " << game.error_output();
  EXPECT_EQ(game.title(), kName + kDash + "Slow")
      << "the game goes on where it was; the program said: " << game.error_output();
  game.send(SIGTERM);
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

// The state on the window itself: under the picture in the letterbox, never in the picture,
// fading after a few seconds; the win's figures standing with the win screen.
TEST_F(WindowStatusTest, TheStateLineStandsUnderThePictureAndFades) {
  TempDir shots;
  ASSERT_EQ(
      run_quellmarsh(dir.path(), "key 1\nshot " + (shots / "room.png").string() + "\n").status, 0);
  IndexedImage room;
  std::string why;
  ASSERT_TRUE(read_indexed_png((shots / "room.png").string(), room, why)) << why;

  WindowGame game(*display, dir.path(), {}, {"QM_WINDOW_TRACE=1"});
  game.window();
  // 1280 x 1080: the picture at twice its size (89 % of the height), 60 rows under it.
  game.resize(1280, 1080);
  for (int i = 0; i < 40 && game.size() != std::make_pair(1280, 1080); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(game.size(), std::make_pair(1280, 1080));
  game.press({"1"});
  EXPECT_EQ(title_until(game, kName + kDash + "Press a key"), kName + kDash + "Press a key");
  // The band under the picture: the line's yellow; the picture: the room as headless.
  const auto look = [&](long& yellow_below, long& differing) {
    IndexedImage image;
    std::string error;
    if (!game.capture(image, error) || image.width != 1280 || image.height != 1080) return false;
    yellow_below = 0;
    for (int y = 60 + 960; y < 1080; ++y)
      for (int x = 0; x < 1280; ++x) yellow_below += image.pixels[y * 1280 + x] == 14;
    IndexedImage picture{1280, 960, {}};
    picture.pixels.assign(image.pixels.begin() + 60 * 1280, image.pixels.begin() + 1020 * 1280);
    differing = differing_pixels(picture, room, 2);
    return true;
  };
  long yellow = 0;
  long differing = -1;
  bool seen = false;
  for (int i = 0; i < 40 && !seen; ++i) {
    seen = look(yellow, differing) && yellow > 0 && differing == 0;
    if (!seen) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(seen) << yellow << " yellow pixels under the picture, " << differing
                    << " differing in it; " << game.error_output();
  // A few seconds on, the line is gone and the picture unchanged.
  std::this_thread::sleep_for(4500ms);
  ASSERT_TRUE(look(yellow, differing));
  EXPECT_EQ(yellow, 0) << "the line did not fade";
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(game.title(), kName + kDash + "Press a key") << "the title keeps the state";
  // The win's figures stand under the picture for as long as the win screen does.
  game.press({"Right", "Right"});
  const std::string won = title_until(game, "Quellmarsh - You won in ", true);
  ASSERT_EQ(won.rfind("Quellmarsh - You won in ", 0), 0u) << won;
  std::this_thread::sleep_for(4500ms);
  IndexedImage image;
  ASSERT_TRUE(game.capture(image, why)) << why;
  ASSERT_EQ(image.height, 1080);
  long win_yellow = 0;
  for (int y = 60 + 960; y < 1080; ++y)
    for (int x = 0; x < 1280; ++x) win_yellow += image.pixels[y * 1280 + x] == 14;
  EXPECT_GT(win_yellow, 0) << "the win's figures faded with the win screen still up";
  game.send(SIGTERM);
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

TEST_F(WindowStatusTest, RestoringWithoutASaveSaysSoInPlainWords) {
  WindowGame game(*display, dir.path(), {});
  game.window();
  game.press({"2"});
  EXPECT_EQ(title_until(game, kName + kDash + "No saved game yet"),
            kName + kDash + "No saved game yet");
  game.send(SIGTERM);
  game.wait_for_exit(10s);
}

TEST_F(WindowStatusTest, AWinShowsItsFiguresBesideTheBestTimeKeptInTheSaveFolder) {
  const std::string won = "Quellmarsh - You won in ";
  const auto best = dir / "besttime.txt";
  struct Case {
    const char* what;
    std::string best_before;  // empty: no file
    std::string said;         // what the title says after the figures
    bool directory = false;   // a directory stands at the file's name
  };
  const Case cases[] = {
      {"the first win", "", "a new best time"},
      {"slower than the best", "time = 0:00.50\nrooms = 1\nstrength = 1\n", "best 0:00.50"},
      {"faster than the best", "time = 9:59.00\n", "a new best time"},
      {"a damaged best time", "time = soon\n", "the best time kept cannot be read"},
      {"a directory in its place", "", "the best time kept cannot be read", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(best);
    if (!c.best_before.empty()) std::ofstream(best) << c.best_before;
    if (c.directory) std::filesystem::create_directory(best);
    WindowGame game(*display, dir.path(), {});
    game.window();
    game.press({"1"});
    title_until(game, kName + kDash + "Press a key");
    // Right at once, along the row to the key, the door and the exit.
    game.press({"Right", "Right"});
    const std::string title = title_until(game, won, true);
    // "You won in 0:01.68, 1 room entered, strength 123 left; ..."
    char time[16] = {};
    int strength = -1;
    int said_at = 0;
    ASSERT_EQ(std::sscanf(title.c_str(),
                          "Quellmarsh - You won in %15[0-9:.], 1 room entered, strength %d "
                          "left; %n",
                          time, &strength, &said_at),
              2)
        << title << "; " << game.error_output();
    ASSERT_GT(said_at, 0) << title;
    EXPECT_EQ(std::string(time).rfind("0:0", 0), 0u) << title;
    EXPECT_EQ(title.substr(static_cast<std::size_t>(said_at)), c.said);
    const std::string kept = c.directory ? "" : read_file(best).value_or("");
    if (c.said == "a new best time") {
      EXPECT_EQ(kept,
                "# Quellmarsh's best time, written by the game after a faster win.\n"
                "time = " +
                    std::string(time) + "\nrooms = 1\nstrength = " + std::to_string(strength) +
                    "\n");
    } else {
      EXPECT_EQ(kept, c.best_before) << "a slower win leaves the best time as it was";
    }
    if (c.said == "the best time kept cannot be read") {
      EXPECT_EQ(std::filesystem::is_directory(best), c.directory);
    }
    game.close_window();
    EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
  }
  // Only the best time joins the saved pair's folder; no temporary is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("besttime.txt."), std::string::npos)
        << entry.path();
  }
}

TEST_F(WindowStatusTest, StartedInTheHomeFolderF12WritesIntoThePicturesFolder) {
  TempDir pictures;
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::filesystem::path folder;
    std::string shown;
  };
  const Case cases[] = {
      {"~/Pictures",
       {"HOME=" + dir.path().string()},
       dir / "Pictures" / "Quellmarsh",
       "~/Pictures/Quellmarsh/screenshot-001.png written"},
      {"XDG_PICTURES_DIR",
       {"HOME=" + dir.path().string(), "XDG_PICTURES_DIR=" + pictures.path().string()},
       pictures / "Quellmarsh",
       (pictures / "Quellmarsh" / "screenshot-001.png").string() + " written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowGame game(*display, dir.path(), {}, c.env);
    game.window();
    game.press({"F12"});
    EXPECT_EQ(title_until(game, c.shown), c.shown);
    IndexedImage shot;
    std::string why;
    EXPECT_TRUE(read_indexed_png((c.folder / "screenshot-001.png").string(), shot, why)) << why;
    EXPECT_FALSE(std::filesystem::exists(dir / "screenshot-001.png")) << "not in the home folder";
    game.send(SIGTERM);
    EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
  }
}

// The strength bar is drawn again every pass with the same pixels: standing still in a room
// without an orb sends the display nothing.
TEST_F(WindowStatusTest, StandingStillInARoomSendsNoFrames) {
  int passes = 0;
  int frames = -1;
  std::string trace;
  // A hundred passes standing still make the count of frames mean something; a machine too
  // busy to run them in the first stand gets a longer one.
  for (const auto stand : {3s, 6s, 12s}) {
    WindowGame game(*display, dir.path(), {}, {"QM_WINDOW_TRACE=1"});
    game.window();
    game.press({"1"});
    title_until(game, kName + kDash + "Press a key");
    game.press({"x", "space"}, 5);
    std::this_thread::sleep_for(stand);
    game.send(SIGTERM);
    ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
    trace = game.error_output();
    const std::size_t at = trace.find("longest run ");
    ASSERT_NE(at, std::string::npos) << trace;
    ASSERT_EQ(std::sscanf(trace.c_str() + at,
                          "longest run %d passes in %*f s: %*f passes/s; longest gap %*f ms; %d "
                          "frames",
                          &passes, &frames),
              2)
        << trace;
    if (passes >= 100) break;
  }
  EXPECT_GE(passes, 100) << "passes standing still, even in 12 s";
  // The title, the room drawn and its first steps before the stop.
  EXPECT_LE(frames, 15) << trace;
}

// Standing still, the window runs the passes in batches and closes the sound device; the
// passes keep their number and their clock, the key after the stop is taken as ever, the
// device opens again for the effects that follow, and the recording replays so.
TEST_F(WindowStatusTest, StandingStillThePassesRunInBatchesAndTheRecordingReplaysTheSame) {
  TempDir out;
  const auto recording = out / "game.txt";
  const auto window_report = out / "window.json";
  WindowGame game(*display, dir.path(),
                  {"--record", recording.string(), "--report", window_report.string()},
                  {"QM_WINDOW_TRACE=1"});
  game.window();
  game.press({"1"});
  title_until(game, kName + kDash + "Press a key");
  game.press({"x", "space"});
  const auto stopped = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  // East along the row: the key, its door and the exit, each with its effect.
  game.press({"Right"});
  const std::string won = title_until(game, "Quellmarsh - You won in ", true);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  ASSERT_EQ(won.rfind("Quellmarsh - You won in ", 0), 0u) << won << game.error_output();
  // The win screen's key ends the recorded run.
  game.press({"x"});
  EXPECT_EQ(title_until(game, kName), kName);
  game.close_window();
  ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();

  const std::string trace = game.error_output();
  EXPECT_THAT(trace, HasSubstr("qm-window: sound device closed: standing still"));
  EXPECT_THAT(trace, HasSubstr("qm-window: sound device opened again"));
  EXPECT_THAT(trace, HasSubstr("qm-window: sound key_taken set 1 pass "));
  EXPECT_THAT(trace, Not(HasSubstr("not mixed"))) << "every effect played";

  const std::string script = read_file(recording).value_or("");
  const nlohmann::json played =
      nlohmann::json::parse(read_file(window_report).value_or(""), nullptr, false);
  ASSERT_TRUE(played.is_object()) << read_file(window_report).value_or("");
  EXPECT_EQ(played["ended"], "win");
  // 50 passes a second, held back or not: 2 s standing still and the drive to the exit
  // (84 passes) between the stop and the win.
  const int passes = played["passes"].get<int>();
  EXPECT_GE(passes, static_cast<int>(50 * 2.0 * 0.9) + 84) << script;
  EXPECT_LE(passes, static_cast<int>(50 * seconds * 1.1) + 10) << script;
  const QuellmarshRun replay = run_quellmarsh(dir.path(), script);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.report, played) << script;
}

// Play again: a win, then a key, and the window is back at the title as a new program is,
// and plays a second game; the recording and the report are of the first run and replay so.
TEST_F(WindowStatusTest, AWinThenAKeyIsTheTitleAgainAndTheRecordingOfTheFirstRunReplays) {
  const IndexedImage title = title_shot();
  TempDir out;
  const auto recording = out / "game.txt";
  const auto window_report = out / "window.json";
  WindowGame game(*display, dir.path(),
                  {"--record", recording.string(), "--report", window_report.string()});
  game.window();
  ASSERT_TRUE(shows(game, title));
  game.press({"1"});
  title_until(game, kName + kDash + "Press a key");
  game.press({"Right", "Right"});
  const std::string won = title_until(game, "Quellmarsh - You won in ", true);
  ASSERT_EQ(won.rfind("Quellmarsh - You won in ", 0), 0u) << won << game.error_output();
  // The win screen's key ends the first run; the second starts at the title.
  game.press({"x"});
  EXPECT_TRUE(shows(game, title));
  EXPECT_EQ(title_until(game, kName), kName);
  EXPECT_EQ(game.wait_for_exit(10ms), std::nullopt) << "the window stays";
  game.press({"1"});
  EXPECT_EQ(title_until(game, kName + kDash + "Press a key"), kName + kDash + "Press a key")
      << "a new game in the second run";
  // The second win's time and rooms are its own, counted from its own first room.
  game.press({"Right", "Right"});
  const std::string again = title_until(game, "Quellmarsh - You won in ", true);
  const auto figures = [](const std::string& title) {
    int minutes = -1, seconds = -1, hundredths = -1, rooms = -1;
    std::sscanf(title.c_str(), "Quellmarsh - You won in %d:%d.%d, %d room", &minutes, &seconds,
                &hundredths, &rooms);
    return std::make_pair((minutes * 60 + seconds) * 100 + hundredths, rooms);
  };
  const auto [first_time, first_rooms] = figures(won);
  const auto [second_time, second_rooms] = figures(again);
  EXPECT_EQ(first_rooms, 1) << won;
  EXPECT_EQ(second_rooms, 1) << again;
  ASSERT_GT(first_time, 0) << won;
  // The same drive, give or take the pass a key fell into: not the two runs together.
  EXPECT_LT(second_time, first_time * 3 / 2) << won << " | " << again;
  game.close_window();
  ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();

  const std::string script = read_file(recording).value_or("");
  const nlohmann::json played =
      nlohmann::json::parse(read_file(window_report).value_or(""), nullptr, false);
  ASSERT_TRUE(played.is_object()) << read_file(window_report).value_or("");
  EXPECT_EQ(played["ended"], "win");
  const QuellmarshRun replay = run_quellmarsh(dir.path(), script);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.report, played) << script;
}

// Play again after a loss: a saved game one orb from the end, restored in a room whose orb
// starts on the tank's cell, and the lose screen's key brings the title back.
TEST_F(WindowStatusTest, ALossThenAKeyIsTheTitleAgain) {
  const IndexedImage title = title_shot();
  // The tank's first step is pushed back by the orb's picture but gives it its cell; the
  // orb's first step west stays in that cell and hits, whatever the clock says.
  LevelsFile levels;
  levels.room(55, {"............", ".o..........", "............", "............", "............",
                   "............", "............", "............", "............"});
  levels.write(dir / "levels.001");
  std::ofstream(dir / "savegame.001", std::ios::binary)
      << "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n6\r\n";
  write_bytes(dir / "robostat.001", memory_image_bytes(allocate_int_array(1, 108), 216));

  // Headless, at two times of day: the strike in the first pass, the loss in the second.
  for (const char* clock : {"00:00:00.00", "17:43:29.51"}) {
    const QuellmarshRun headless = run_quellmarsh(
        dir.path(), std::string("clock ") + clock + "\nkey 2\nkey x\npasses 5\nkey x\n");
    ASSERT_EQ(headless.report["ended"], "lose") << clock << headless.err;
    EXPECT_EQ(headless.report["passes"], 2) << clock;
    EXPECT_EQ(headless.report["state"]["strength"], -7) << clock;
  }

  WindowGame game(*display, dir.path(), {});
  game.window();
  ASSERT_TRUE(shows(game, title));
  game.press({"2"});
  EXPECT_EQ(title_until(game, kName + kDash + "Press a key"), kName + kDash + "Press a key");
  game.press({"x"});
  EXPECT_EQ(title_until(game, kName + kDash + "Out of strength"), kName + kDash + "Out of strength")
      << game.error_output();
  // The lose screen's key ends the first run; the second starts at the title.
  game.press({"x"});
  EXPECT_TRUE(shows(game, title));
  EXPECT_EQ(title_until(game, kName), kName);
  EXPECT_EQ(game.wait_for_exit(10ms), std::nullopt) << "the window stays";
  // And the second run plays: the same save restored, to the same end.
  game.press({"x", "2"});
  EXPECT_EQ(title_until(game, kName + kDash + "Press a key"), kName + kDash + "Press a key");
  game.press({"x"});
  EXPECT_EQ(title_until(game, kName + kDash + "Out of strength"),
            kName + kDash + "Out of strength");
  game.close_window();
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

// The likely first move of a new player: 2 with nothing saved. The report says why in the
// title, and its key brings the title screen back instead of closing the window.
TEST_F(WindowStatusTest, RestoringWithNoSaveThenAKeyIsTheTitleAgain) {
  const IndexedImage title = title_shot();
  WindowGame game(*display, dir.path(), {});
  game.window();
  game.press({"2"});
  EXPECT_EQ(title_until(game, kName + kDash + "No saved game yet"),
            kName + kDash + "No saved game yet");
  game.press({"x"});
  EXPECT_TRUE(shows(game, title));
  EXPECT_EQ(title_until(game, kName), kName);
  EXPECT_EQ(game.wait_for_exit(10ms), std::nullopt) << "the window stays";
  // 4 at the menu still ends the program.
  game.press({"x", "4"});
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

// Q with an answer and 4 at the menu end the program, as before.
TEST_F(WindowStatusTest, QuittingWithAnAnswerOrAtTheMenuStillEndsTheProgram) {
  const std::vector<std::vector<std::string>> endings = {
      {"1", "x", "space", "q", "n", "Return"},  // quit without saving
      {"x", "4"},                               // the menu's quit
  };
  for (const auto& keys : endings) {
    SCOPED_TRACE(keys.front() + " ... " + keys.back());
    WindowGame game(*display, dir.path(), {});
    game.window();
    game.press(keys, 150);
    EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
  }
}

}  // namespace
}  // namespace qm::test
