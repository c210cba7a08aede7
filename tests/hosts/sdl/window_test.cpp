// The real program in a real window on a virtual display: what it shows against the
// headless run's shots of the same moments, keys pressed through the desktop, screenshots,
// closing, and a game recorded in the window replayed headless.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"
#include "support/temp_dir.h"
#include "window_fixture.h"
#include "x_session.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class WindowTest : public ::testing::Test {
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
    write_window_fixture(dir.path());
  }

  // Runs script headless in the data directory; every "shot NAME" line is written to the
  // shots directory and returned under NAME.
  std::map<std::string, IndexedImage> headless_shots(const std::string& script) {
    std::istringstream in(script);
    std::string rewritten;
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("shot ", 0) == 0) {
        names.push_back(line.substr(5));
        line = "shot " + (shots / names.back()).string();
      }
      rewritten += line + "\n";
    }
    const QuellmarshRun run = run_quellmarsh(dir.path(), rewritten);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, IndexedImage> images;
    for (const auto& name : names) {
      std::string why;
      EXPECT_TRUE(read_indexed_png((shots / name).string(), images[name], why)) << why;
    }
    return images;
  }

  // The window comes to show shot, every raster pixel as a 2 x 2 block of its colour.
  ::testing::AssertionResult shows(WindowGame& game, const IndexedImage& shot,
                                   std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last = "nothing captured";
    do {
      IndexedImage image;
      std::string why;
      if (!game.capture(image, why)) {
        last = why;
      } else {
        const long differing = differing_pixels(image, shot, 2);
        if (differing == 0) return ::testing::AssertionSuccess();
        last = differing < 0 ? "a window of " + std::to_string(image.width) + " x " +
                                   std::to_string(image.height)
                             : std::to_string(differing) + " pixels differ";
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return ::testing::AssertionFailure() << last << "; the program said: " << game.error_output();
  }

  TempDir dir;
  TempDir shots;
  std::unique_ptr<VirtualDisplay> display;
};

// The window's trace (QM_WINDOW_TRACE=1), for the tests that wait on what it tells.
const std::vector<std::string> kTrace = {"QM_WINDOW_TRACE=1"};

// The program's trace comes to hold count lines that begin with line.
::testing::AssertionResult traced(WindowGame& game, const std::string& line, int count = 1,
                                  std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string wanted = "qm-window: " + line;
  int seen = 0;
  for (;;) {
    std::istringstream lines(game.error_output());
    seen = 0;
    for (std::string l; std::getline(lines, l);) seen += l.rfind(wanted, 0) == 0;
    if (seen >= count) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(20ms);
  }
  return ::testing::AssertionFailure() << seen << " of " << count << " lines \"" << line
                                       << "\"; the program said: " << game.error_output();
}

// The window's picture stays the same from one capture to the next, as it does while the
// game waits for a key (in play the orb moves every pass).
::testing::AssertionResult holds_still(WindowGame& game, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<IndexedImage> last;
  std::string why;
  do {
    IndexedImage image;
    if (game.capture(image, why)) {
      if (last && image.width == last->width && image.pixels == last->pixels)
        return ::testing::AssertionSuccess();
      last = std::move(image);
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return ::testing::AssertionFailure() << "the picture kept changing " << why;
}

// The game has taken count keys in all, at passes or at waits.
::testing::AssertionResult keys_taken(WindowGame& game, int count) {
  return traced(game, "key taken at a", count);
}

const char* const kTitleMenuStory =
    "shot title.png\n"
    "key shift\n"
    "shot menu.png\n"
    "key 3\n"
    "shot story1.png\n"
    "key space\n"
    "shot story2.png\n"
    "key space\n"
    "shot title_again.png\n";

TEST_F(WindowTest, TitleMenuAndStoryLookAsInTheHeadlessShotsAndClosingTheWindowEndsTheGame) {
  auto shot = headless_shots(kTitleMenuStory);
  WindowGame game(*display, dir.path(), {});
  game.window();
  EXPECT_EQ(game.size(), std::make_pair(1280, 960)) << "twice 640 x 480 where the desktop has room";
  ASSERT_TRUE(shows(game, shot["title.png"]));
  // Shift alone ends the title's wait without a key: the menu picture, no choice yet.
  game.press({"shift"});
  ASSERT_TRUE(shows(game, shot["menu.png"]));
  game.press({"3"});
  ASSERT_TRUE(shows(game, shot["story1.png"]));
  game.press({"space"});
  ASSERT_TRUE(shows(game, shot["story2.png"]));
  game.press({"space"});
  ASSERT_TRUE(shows(game, shot["title_again.png"]));
  game.close_window();
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

// The path a machine with a GPU takes (a renderer and a streaming texture), forced here
// through SDL's own variables: SDL's software renderer on the window surface (the fallback
// for a surface that is not 32-bit), and OpenGL (Mesa on the CPU).
TEST_F(WindowTest, TheRendererPathShowsTheSamePictures) {
  auto shot = headless_shots(kTitleMenuStory);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::vector<std::pair<const char*, std::vector<std::string>>> paths = {
      {"software", {"SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0"}},
      // Mesa's compiler keeps memory to the end; in a sanitized build that is no leak of ours.
      {"opengl",
       {"SDL_RENDER_DRIVER=opengl",
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0"}},
  };
  for (const auto& [driver, environment] : paths) {
    SCOPED_TRACE(driver);
    std::vector<std::string> env = environment;
    env.push_back("QM_WINDOW_TRACE=1");
    WindowGame game(*display, dir.path(), {}, env);
    ASSERT_TRUE(shows(game, shot["title.png"]));
    game.press({"3"});
    ASSERT_TRUE(shows(game, shot["story1.png"]));
    game.close_window();
    EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
    EXPECT_THAT(game.error_output(), HasSubstr(std::string("renderer ") + driver));
  }
}

TEST_F(WindowTest, AGameRecordedInTheWindowReplaysHeadlessToTheSameReport) {
  TempDir out;
  const auto recording = out / "game.txt";
  const auto window_report = out / "window.json";
  WindowGame game(*display, dir.path(),
                  {"--record", recording.string(), "--report", window_report.string()}, kTrace);
  game.window();
  // The title's key, the menu's choice, the room's key; then driving with the window keys
  // in between, which never reach the game.
  game.press({"1", "x"});
  ASSERT_TRUE(keys_taken(game, 2));
  game.press({"Right"});
  ASSERT_TRUE(keys_taken(game, 3));
  // Driving for a while: the length of the run is what is wanted here, nothing shows it.
  std::this_thread::sleep_for(1500ms);
  game.press({"F12", "F11"});
  ASSERT_TRUE(traced(game, "wrote screenshot-001.png"));
  game.press({"F11", "p"});
  ASSERT_TRUE(keys_taken(game, 4));
  game.press({"Left"});
  ASSERT_TRUE(keys_taken(game, 5));
  game.press({"alt+Return", "shift", "Up"});
  ASSERT_TRUE(keys_taken(game, 7));
  game.send(SIGTERM);
  ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();

  const std::string script = read_file(recording).value_or("");
  const nlohmann::json played =
      nlohmann::json::parse(read_file(window_report).value_or(""), nullptr, false);
  ASSERT_TRUE(played.is_object()) << read_file(window_report).value_or("");
  EXPECT_EQ(played["ended"], nullptr);
  EXPECT_GT(played["passes"].get<int>(), 50) << script;
  // Every key the game got, in order: F12, F11 and Alt+Enter are none of them, and Shift
  // alone is one.
  std::vector<std::string> keys;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("key ", 0) != 0) continue;
    std::istringstream words(line.substr(4));
    for (std::string word; words >> word;) keys.push_back(word);
  }
  EXPECT_THAT(keys, ::testing::ElementsAre("1", "x", "right", "p", "left", "shift", "up"))
      << script;

  const QuellmarshRun replay = run_quellmarsh(dir.path(), script);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.report, played) << script;

  IndexedImage screenshot;
  std::string why;
  ASSERT_TRUE(read_indexed_png((dir / "screenshot-001.png").string(), screenshot, why)) << why;
  EXPECT_EQ(screenshot.width, 640);
  EXPECT_EQ(screenshot.height, 480);
}

TEST_F(WindowTest, F12WritesTheRasterAsNumberedIndexedPngsAndNeverOverwrites) {
  auto shot = headless_shots("shot title.png\n");
  std::ofstream(dir / "screenshot-001.png") << "keep me";
  WindowGame game(*display, dir.path(), {});
  ASSERT_TRUE(shows(game, shot["title.png"]));
  for (const char* name : {"screenshot-002.png", "screenshot-003.png"}) {
    game.press({"F12"});
    const auto file = dir / name;
    // The file may be there before all of it is written: wait until it reads whole.
    IndexedImage written;
    std::string why;
    bool whole = false;
    for (int i = 0; i < 200 && !whole; ++i) {
      whole = read_indexed_png(file.string(), written, why);
      if (!whole) std::this_thread::sleep_for(25ms);
    }
    ASSERT_TRUE(whole) << name << ": " << why;
    EXPECT_EQ(written.width, 640);
    EXPECT_EQ(written.height, 480);
    EXPECT_EQ(written.pixels, shot["title.png"].pixels) << name;
  }
  EXPECT_EQ(read_file(dir / "screenshot-001.png").value_or(""), "keep me");
  // F12 is no key for the game: the title still waits (a key would have put up the menu).
  EXPECT_TRUE(shows(game, shot["title.png"], 1s));
  game.send(SIGINT);
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

TEST_F(WindowTest, AScriptPlaysBackInTheWindowAndThenTheKeyboardPlaysOn) {
  auto shot = headless_shots(kTitleMenuStory);
  TempDir out;
  std::ofstream(out / "demo.txt") << "key 3\nkey space\n";
  WindowGame game(*display, dir.path(), {"--script", (out / "demo.txt").string()});
  ASSERT_TRUE(shows(game, shot["story2.png"]));
  game.press({"space"});
  ASSERT_TRUE(shows(game, shot["title_again.png"]));
  game.close_window();
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

// A script played back in the window writes no file of the saved game, named before the
// run or reached through a save folder made during it: the same loader as the headless run.
TEST_F(WindowTest, AScriptPlayedBackNeverWritesOverTheSavedGame) {
  const std::string save = "a saved game\n";
  std::ofstream(dir / "savegame.001") << save;
  const struct {
    const char* line;
    bool folder_of_its_own;
  } rows[] = {{"report savegame.001", false},
              {"shot robostat.001", false},
              {"report besttime.txt", false},
              {"report new/savegame.001", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    std::filesystem::remove_all(dir / "new");
    TempDir out;
    std::ofstream(out / "demo.txt") << "key 1\nkey space\n" << row.line << "\n";
    std::vector<std::string> arguments = {"--script", (out / "demo.txt").string()};
    if (row.folder_of_its_own)
      arguments.insert(arguments.end(), {"--save-dir", (dir / "new").string()});
    WindowGame game(*display, dir.path(), arguments);
    EXPECT_EQ(game.wait_for_exit(20s), std::optional<int>(2)) << game.error_output();
    EXPECT_THAT(game.error_output(), HasSubstr("script line 3: "));
    EXPECT_THAT(game.error_output(), HasSubstr("is a file of the saved game"));
    std::ifstream kept(dir / "savegame.001");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), save);
    EXPECT_FALSE(std::filesystem::exists(dir / "besttime.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "new" / "savegame.001"));
  }
}

TEST_F(WindowTest, AMissingPictureIsReportedInTheWindowAndOnStandardErrorWithItsName) {
  std::filesystem::remove(dir / "tankw.001");
  WindowGame game(*display, dir.path(), {});
  game.window();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (game.error_output().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_THAT(game.error_output(),
              ::testing::MatchesRegex("File not found in module QMZ1     at address "
                                      "[0-9A-F]{4}:[0-9A-F]{4} \\(tankw\\.001\\)\n"));
  // The host's text screen holds the report: some of the window is lit.
  IndexedImage image;
  std::string why;
  ASSERT_TRUE(game.capture(image, why)) << why;
  EXPECT_EQ(image.width, 1280);
  long lit = 0;
  for (auto pixel : image.pixels) lit += pixel != 0;
  EXPECT_GT(lit, 100);
  game.press({"Return"});
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(1)) << game.error_output();
}

// The program's own lines on standard error (a sanitized build adds its summary).
std::vector<std::string> own_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("quellmarsh:", 0) == 0) lines.push_back(line);
  return lines;
}

// The keys of a recording, in order.
std::vector<std::string> recorded_keys(const std::string& script) {
  std::vector<std::string> keys;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("key ", 0) != 0) continue;
    std::istringstream words(line.substr(4));
    for (std::string word; words >> word;) keys.push_back(word);
  }
  return keys;
}

TEST_F(WindowTest, ClosingTheWindowInPlayAsksTheQuitQuestionAndTheGameIsSaved) {
  TempDir out;
  const auto recording = out / "game.txt";
  const auto window_report = out / "window.json";
  WindowGame game(*display, dir.path(),
                  {"--record", recording.string(), "--report", window_report.string()}, kTrace);
  game.window();
  game.press({"1", "x"});
  ASSERT_TRUE(keys_taken(game, 2));
  game.press({"Right"});
  ASSERT_TRUE(keys_taken(game, 3));
  game.close_window();
  ASSERT_TRUE(traced(game, "closed in play: the game asks its question"));
  ASSERT_TRUE(keys_taken(game, 4)) << "the close's Q";
  // The question stands: the program waits for its answer.
  EXPECT_EQ(game.wait_for_exit(1500ms), std::nullopt) << game.error_output();
  EXPECT_FALSE(std::filesystem::exists(dir / "savegame.001"));
  game.press({"y", "Return"});
  ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
  EXPECT_TRUE(std::filesystem::exists(dir / "savegame.001"));
  EXPECT_TRUE(std::filesystem::exists(dir / "robostat.001"));

  // The close is a Q in the recording, so the replay asks and saves the same.
  const std::string script = read_file(recording).value_or("");
  EXPECT_THAT(recorded_keys(script), ::testing::ElementsAre("1", "x", "right", "Q", "y", "enter"))
      << script;
  const nlohmann::json played =
      nlohmann::json::parse(read_file(window_report).value_or(""), nullptr, false);
  ASSERT_TRUE(played.is_object()) << read_file(window_report).value_or("");
  EXPECT_EQ(played["ended"], "quit");
  const std::string saved = read_file(dir / "savegame.001").value_or("");
  std::filesystem::remove(dir / "savegame.001");
  const QuellmarshRun replay = run_quellmarsh(dir.path(), script);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.report, played) << script;
  EXPECT_EQ(read_file(dir / "savegame.001").value_or(""), saved);
}

TEST_F(WindowTest, ClosingDuringTheQuestionOrASecondTimeEndsAtOnceWithoutASave) {
  for (const bool by_q : {true, false}) {
    SCOPED_TRACE(by_q ? "the question asked by Q" : "the question asked by the close");
    WindowGame game(*display, dir.path(), {}, kTrace);
    game.window();
    game.press({"1", "x"});
    ASSERT_TRUE(keys_taken(game, 2));
    if (by_q) {
      game.press({"q"});
    } else {
      game.close_window();
    }
    ASSERT_TRUE(keys_taken(game, 3)) << "the Q";
    EXPECT_EQ(game.wait_for_exit(300ms), std::nullopt) << "the question stands";
    game.press({"y"});  // half an answer
    game.close_window();
    EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
    EXPECT_FALSE(std::filesystem::exists(dir / "savegame.001"));
  }
}

TEST_F(WindowTest, TheRoomsFirstKeyAndThePauseAlsoTakeTheCloseAsTheQuestion) {
  struct Where {
    const char* name;
    std::vector<std::string> keys;  // what the game got, the close's Q among them
  };
  const Where places[] = {
      // The pause ends with the Q, which the next pass reads.
      {"pause", {"1", "x", "p", "Q", "y", "enter"}},
      // The room's first key is thrown away, so the pass after it gets a Q of its own.
      {"room wait", {"1", "x", "up", "Q", "Q", "y", "enter"}},
  };
  for (const Where& where : places) {
    SCOPED_TRACE(where.name);
    std::filesystem::remove(dir / "savegame.001");
    TempDir out;
    const auto recording = out / "game.txt";
    const auto window_report = out / "window.json";
    WindowGame game(*display, dir.path(),
                    {"--record", recording.string(), "--report", window_report.string()}, kTrace);
    game.window();
    game.press({"1", "x"});
    ASSERT_TRUE(keys_taken(game, 2));
    if (std::string(where.name) == "pause") {
      game.press({"p"});
      ASSERT_TRUE(keys_taken(game, 3));
    } else {
      // Up and out of the room: the next room waits for its first key.
      game.press({"Up"});
      ASSERT_TRUE(keys_taken(game, 3));
      ASSERT_TRUE(holds_still(game)) << "the next room's wait";
    }
    game.close_window();
    ASSERT_TRUE(traced(game, "closed in play: the game asks its question"));
    EXPECT_EQ(game.wait_for_exit(300ms), std::nullopt) << "the question stands";
    game.press({"y", "Return"});
    ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
    EXPECT_TRUE(std::filesystem::exists(dir / "savegame.001"));
    const std::string script = read_file(recording).value_or("");
    EXPECT_THAT(recorded_keys(script), ::testing::ElementsAreArray(where.keys)) << script;
    const nlohmann::json played =
        nlohmann::json::parse(read_file(window_report).value_or(""), nullptr, false);
    ASSERT_TRUE(played.is_object());
    EXPECT_EQ(played["ended"], "quit");
    const QuellmarshRun replay = run_quellmarsh(dir.path(), script);
    EXPECT_EQ(replay.report, played) << script;
  }
}

TEST_F(WindowTest, TwoKeysWithinOnePassReachTheGameInTwoPassesAndReplaySo) {
  TempDir out;
  const auto recording = out / "game.txt";
  const auto window_report = out / "window.json";
  WindowGame game(*display, dir.path(),
                  {"--record", recording.string(), "--report", window_report.string()}, kTrace);
  game.window();
  game.press({"1", "x"});
  ASSERT_TRUE(keys_taken(game, 2));
  game.press({"Right"});
  ASSERT_TRUE(keys_taken(game, 3));
  // Left then Up a few ms apart, as a player turns a corner: handed over together the pass's
  // second poll would lose the Up.
  game.press({"Left", "Up"}, 2);
  ASSERT_TRUE(keys_taken(game, 5));
  game.send(SIGTERM);
  ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();

  const std::string script = read_file(recording).value_or("");
  EXPECT_THAT(recorded_keys(script), ::testing::ElementsAre("1", "x", "right", "left", "up"));
  EXPECT_EQ(script.find("key left up"), std::string::npos) << "one key a pass\n" << script;
  const nlohmann::json played =
      nlohmann::json::parse(read_file(window_report).value_or(""), nullptr, false);
  ASSERT_TRUE(played.is_object()) << read_file(window_report).value_or("");
  EXPECT_EQ(played["state"]["tank_facing"], 1) << "the turn north was not lost";
  const QuellmarshRun replay = run_quellmarsh(dir.path(), script);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.report, played) << script;
}

// S then an arrow, however far apart: the speed is slow every time, and the recording
// replays headless to the same game. Left latched, S toggled the speed in every pass until
// the arrow came, so the speed hung on how many passes fell between the two keys.
TEST_F(WindowTest, SThenAnArrowIsTheSlowSpeedHoweverQuicklyTheyAreTyped) {
  for (const int apart_ms : {1, 25, 50, 75}) {
    SCOPED_TRACE(std::to_string(apart_ms) + " ms apart");
    TempDir out;
    const auto recording = out / "game.txt";
    const auto window_report = out / "window.json";
    WindowGame game(*display, dir.path(),
                    {"--record", recording.string(), "--report", window_report.string()}, kTrace);
    game.window();
    game.press({"1", "x"});
    ASSERT_TRUE(keys_taken(game, 2));
    game.press({"s", "Right"}, apart_ms);
    // The arrow, and the passes after it.
    ASSERT_TRUE(keys_taken(game, 4));
    std::this_thread::sleep_for(200ms);
    game.send(SIGTERM);
    ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
    const std::string script = read_file(recording).value_or("");
    const nlohmann::json played =
        nlohmann::json::parse(read_file(window_report).value_or(""), nullptr, false);
    ASSERT_TRUE(played.is_object()) << read_file(window_report).value_or("");
    EXPECT_EQ(played["state"]["speed_mode"], 2) << script;
    const QuellmarshRun replay = run_quellmarsh(dir.path(), script);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.report, played) << script;
  }
}

TEST_F(WindowTest, TheWindowsSizeAndSoundAreKeptAndADamagedSettingsFileGivesTheDefaults) {
  TempDir config;
  const std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.path().string()};
  const auto settings = config / "quellmarsh" / "settings";
  {
    WindowGame game(*display, dir.path(), {}, env);
    game.window();
    game.resize(1000, 600);
    // Three steps down and one up from the full volume; then the sound off.
    game.press({"ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+plus", "F9"});
    for (int i = 0; i < 60 && !std::filesystem::exists(settings); ++i)
      std::this_thread::sleep_for(50ms);
    game.close_window();
    ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
  }
  EXPECT_THAT(read_file(settings).value_or(""), HasSubstr("window = 1000 x 600\n"));
  EXPECT_THAT(read_file(settings).value_or(""), HasSubstr("mute = yes\n"));
  EXPECT_THAT(read_file(settings).value_or(""), HasSubstr("volume = 80\n"));
  {
    WindowGame game(*display, dir.path(), {}, env);
    EXPECT_EQ(game.size(), std::make_pair(1000, 600));
    game.close_window();
    ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
    EXPECT_THAT(own_lines(game.error_output()), ::testing::IsEmpty());
  }
  std::ofstream(settings, std::ios::trunc) << "window = 1000 x 600\nfullscreen = perhaps\n";
  {
    auto shot = headless_shots("shot title.png\n");
    WindowGame game(*display, dir.path(), {}, env);
    EXPECT_EQ(game.size(), std::make_pair(1280, 960)) << "the defaults";
    ASSERT_TRUE(shows(game, shot["title.png"]));
    game.close_window();
    ASSERT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
    EXPECT_THAT(own_lines(game.error_output()),
                ::testing::ElementsAre(::testing::MatchesRegex(
                    "quellmarsh: .*settings: line 2 is not a setting: fullscreen = perhaps; "
                    "the defaults are used")));
  }
}

TEST_F(WindowTest, F12SaysInTheTitleWhichShotItWroteForTwoSeconds) {
  auto shot = headless_shots("shot title.png\n");
  WindowGame game(*display, dir.path(), {});
  ASSERT_TRUE(shows(game, shot["title.png"]));
  EXPECT_EQ(game.title(), "Quellmarsh");
  game.press({"F12"});
  std::string title;
  for (int i = 0; i < 40 && title != "screenshot-001.png written"; ++i) {
    std::this_thread::sleep_for(25ms);
    title = game.title();
  }
  ASSERT_EQ(title, "screenshot-001.png written");
  // Seen from the first sight of the new title, so a little less than it stood.
  const auto written = std::chrono::steady_clock::now();
  while (title != "Quellmarsh" && std::chrono::steady_clock::now() < written + 10s) {
    std::this_thread::sleep_for(25ms);
    title = game.title();
  }
  const auto stood = std::chrono::steady_clock::now() - written;
  EXPECT_EQ(title, "Quellmarsh") << "back, while the title waits for a key";
  EXPECT_GE(stood, 1500ms) << "two seconds";
  EXPECT_LE(stood, 4s) << "two seconds";
  game.close_window();
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(0)) << game.error_output();
}

TEST(WindowWithoutDisplay, SaysSoOnOneLineAndFails) {
  TempDir dir;
  write_window_fixture(dir.path());
  const auto out = dir / "out.txt";
  const auto err = dir / "err.txt";
  Child child({QM_QUELLMARSH_PATH}, dir.path(),
              {"DISPLAY=:4093", "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY="}, out, err);
  EXPECT_EQ(child.wait_for(20s), std::optional<int>(1));
  EXPECT_THAT(read_file(err).value_or(""),
              ::testing::MatchesRegex("quellmarsh: cannot open a window: .*\n"));
}

TEST_F(WindowTest, NoDataIsOneLineOnStandardErrorAndAMessageBoxBeforeAnyWindow) {
  TempDir nothing;
  WindowGame game(*display, nothing.path(), {"--data", nothing.path().string()});
  // The box is a top-level window titled as the game, far smaller than its window.
  const auto env = display->environment();
  std::string box;
  int box_width = 0;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (box.empty() && std::chrono::steady_clock::now() < deadline) {
    std::istringstream tree(
        run_tool({find_program("xwininfo").string(), "-root", "-tree"}, env).out);
    for (std::string line; std::getline(tree, line);) {
      std::istringstream words(line);
      std::string id, name, size;
      if (words >> id >> name >> std::ws && name == "\"Quellmarsh\":" &&
          std::getline(words, size) && size.rfind("()", 0) == 0) {
        box = id;
        box_width = std::stoi(size.substr(size.find_first_of("0123456789")));
      }
    }
    if (box.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(box.empty()) << "no message box; the program said: " << game.error_output();
  EXPECT_LT(box_width, 1280) << "a box, not the game's window";
  EXPECT_EQ(game.wait_for_exit(300ms), std::nullopt) << "the box waits to be closed";
  run_tool({find_program("xdotool").string(), "windowfocus", box, "key", "Return"}, env, 5s);
  EXPECT_EQ(game.wait_for_exit(10s), std::optional<int>(1));
  EXPECT_EQ(game.error_output(), "quellmarsh: no data files (levels.001 and the 28 pictures) in " +
                                     nothing.path().string() + "\n");
}

}  // namespace
}  // namespace qm::test
