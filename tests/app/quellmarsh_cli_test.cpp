// The quellmarsh program's command line and the exit statuses of its headless run, through
// the real binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "services/indexed_png.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"

namespace qm {
namespace {

using test::run_quellmarsh;
using test::run_quellmarsh_args;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

nlohmann::json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(QuellmarshCommandLine, HelpListsTheOptions) {
  test::TempDir dir;
  auto run = run_quellmarsh_args(dir.path(), {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("--headless"));
  EXPECT_THAT(run.out, HasSubstr("--script FILE"));
  EXPECT_THAT(run.out, HasSubstr("--report FILE"));
  EXPECT_THAT(run.out, HasSubstr("--mute"));
}

TEST(QuellmarshCommandLine, BadCommandLinesEndWithStatusTwo) {
  test::TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {"--headless"},
      {"--script", "s.txt"},
      {"--report", "r.json"},
      {"--headless", "--script"},
      {"--window-size", "3"},
      {"extra"},
      // The headless run never sounds.
      {"--headless", "--script", "s.txt", "--mute"},
  };
  for (const auto& arguments : cases) {
    auto run = run_quellmarsh_args(dir.path(), arguments);
    EXPECT_EQ(run.status, 2) << arguments.front();
    EXPECT_FALSE(run.err.empty()) << arguments.front();
    EXPECT_THAT(run.out, IsEmpty()) << arguments.front();
  }
}

TEST(QuellmarshCommandLine, MissingScriptIsOneClearLine) {
  test::TempDir dir;
  auto run = run_quellmarsh_args(dir.path(), {"--headless", "--script", "nope.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quellmarsh: cannot read the script nope.txt: No such file or directory\n");
  auto directory = run_quellmarsh_args(dir.path(), {"--headless", "--script", "."});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, "quellmarsh: cannot read the script .: Not a regular file\n");
}

TEST(QuellmarshHeadless, ABadLineAnywhereStopsTheRunBeforeTheGameStarts) {
  test::TempDir dir;
  test::write_fixture_sprites(dir.path());
  auto run = run_quellmarsh(dir.path(), "key 4\n\n# the game has ended by here\nkey f13\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "script line 4: unknown key name 'f13'\n");
  EXPECT_THAT(run.out, IsEmpty()) << "no report for a script that never ran";
}

TEST(QuellmarshHeadless, MenuChoiceFourEndsWithStatusZeroAndTheReportOfTheEnd) {
  test::TempDir dir;
  test::write_fixture_sprites(dir.path());
  auto run = run_quellmarsh(dir.path(), "report title.json\nshot title.png\nkey 4\nkey 1\n");
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.report.is_object()) << run.out;
  EXPECT_EQ(run.report["at"], "ended");
  EXPECT_EQ(run.report["ended"], "menu");
  EXPECT_TRUE(run.report["error"].is_null());
  EXPECT_TRUE(run.report["screen_mode"].is_null()) << "the end restores the host's text screen";
  EXPECT_TRUE(run.report["screen_sha256"].is_null());
  EXPECT_EQ(run.report["text"], nlohmann::json::array());

  // Carried out at the title's wait.
  const auto title = read_json(dir / "title.json");
  ASSERT_TRUE(title.is_object());
  EXPECT_EQ(title["at"], "wait");
  EXPECT_EQ(title["screen_mode"], 12);
  ASSERT_EQ(title["text"].size(), 30u);
  EXPECT_THAT(title["text"][25].get<std::string>(), HasSubstr("EPISODE 1: Quellmarsh"));
  IndexedImage shot;
  std::string error;
  ASSERT_TRUE(read_indexed_png((dir / "title.png").string(), shot, error)) << error;
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_EQ(shot.pixels[1 * 640 + 1], 1) << "the title's blue rim";
}

TEST(QuellmarshHeadless, ReportOptionWritesTheFinalReportToAFile) {
  test::TempDir dir;
  test::write_fixture_sprites(dir.path());
  std::ofstream(dir / "run.script") << "key 4\n";
  auto run = run_quellmarsh_args(
      dir.path(), {"--headless", "--script", "run.script", "--report", "final.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_EQ(read_json(dir / "final.json")["ended"], "menu");

  auto nowhere = run_quellmarsh_args(
      dir.path(), {"--headless", "--script", "run.script", "--report", "no/final.json"});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err, "quellmarsh: cannot write no/final.json: No such file or directory\n");
}

// Whether process pid holds back SIGINT and SIGTERM, from its /proc status.
bool holds_back_interrupts(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    const unsigned long long wanted = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    return (mask & wanted) == wanted;
  }
  return false;
}

// A run of a trillion passes, sent each signal once it holds them back: it ends at its next
// pause point with the report of an interrupted run and the shell's status for the signal.
TEST(QuellmarshHeadless, SigintAndSigtermEndTheRunWithItsReport) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    test::TempDir dir;
    test::write_fixture_sprites(dir.path());
    // The second space stops the tank, so that it stays in its room for ever.
    std::ofstream(dir / "run.script") << "key 1\nkey space\nkey space\npasses 1000000000000\n";
    const std::string program = test::quellmarsh_path().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      execl(program.c_str(), program.c_str(), "--headless", "--script", "run.script", "--report",
            "final.json", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holds_back_interrupts(child) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its passes
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not at a pause point";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    const auto report = read_json(dir / "final.json");
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["ended"], "interrupted");
    EXPECT_EQ(report["at"], "ended");
    EXPECT_TRUE(report["error"].is_null());
    EXPECT_GT(report["passes"].get<std::int64_t>(), 0);
  }
}

// quellmarsh --headless over script in dir, started by fork and exec; its pid.
pid_t start_headless(const test::TempDir& dir, const std::string& script) {
  std::ofstream(dir / "run.script") << script;
  const std::string program = test::quellmarsh_path().string();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), "--headless", "--script", "run.script", "--report",
          "final.json", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// A SIGTERM at any moment once the program runs, whatever its script is doing: the run
// ends at its next script line or pause point with the whole report and status 143. Rows:
// the first moments (the script being read and parsed, the game starting), and long runs
// of report and shot lines, each a file written and flushed.
TEST(QuellmarshHeadless, SigtermAtAnyMomentEndsTheRunWithItsWholeReport) {
  struct Row {
    const char* what;
    std::string script;
    int runs;
    // Microseconds after the program has begun to hold the signals back; or, with a file
    // to wait for, once that file is written.
    std::function<int(int run)> delay_us;
    const char* first_file;
  };
  std::string reports;
  std::string shots = "key 1\n";
  for (int i = 1; i <= 3000; ++i) {
    reports += "report r" + std::to_string(i) + ".json\n";
    shots += "shot s" + std::to_string(i) + ".png\n";
  }
  const Row rows[] = {
      {"0 to 10 ms after the start", "key 1\nkey space\nkey space\npasses 1000000000000\n", 30,
       [](int run) { return run * 10000 / 29; }, nullptr},
      {"after the first of 3,000 report lines", reports + "key 1\nkey 4\n", 2,
       [](int) { return 0; }, "r1.json"},
      {"after the first of 3,000 shot lines", shots + "key 4\n", 2, [](int) { return 0; },
       "s1.png"},
  };
  for (const Row& row : rows) {
    for (int run = 0; run < row.runs; ++run) {
      SCOPED_TRACE(std::string(row.what) + ", run " + std::to_string(run));
      test::TempDir dir;
      test::write_fixture_sprites(dir.path());
      const pid_t child = start_headless(dir, row.script);
      ASSERT_GE(child, 0);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!holds_back_interrupts(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (row.first_file) {
        while (!std::filesystem::exists(dir / row.first_file) &&
               std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(row.delay_us(run)));
      kill(child, SIGTERM);
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, with no report";
      EXPECT_EQ(WEXITSTATUS(status), 143);
      const auto report = read_json(dir / "final.json");
      ASSERT_TRUE(report.is_object()) << "no whole report";
      EXPECT_EQ(report["ended"], "interrupted");
      EXPECT_EQ(report["robostat"].size(), 108u);
      if (row.first_file) {
        // Cut short at the next line: the files after it are never written.
        int written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
          written += entry.path().filename().string()[0] == row.first_file[0];
        EXPECT_LT(written, 3000) << "the signal waited for the whole run of lines";
        EXPECT_LT(written, 100) << written << " files written after the signal";
      }
    }
  }
}

TEST(QuellmarshHeadless, TheFatalReportGivesStatusOne) {
  // No sprite files at all; the room file alone makes the folder the data folder.
  test::TempDir dir;
  std::ofstream(dir / "levels.001", std::ios::binary);
  auto run = run_quellmarsh(dir.path(), "key a\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.report["at"], "ended");
  EXPECT_EQ(run.report["ended"], "fatal");
  EXPECT_EQ(run.report["error"],
            nlohmann::json::parse(R"({"number":53,"message":"File not found"})"));
  EXPECT_THAT(run.err, HasSubstr("File not found in module QMZ1     at address "));
  EXPECT_THAT(run.err, HasSubstr("(key01.001)"));

  // The script runs out in the report's last wait: the report has been shown all the same.
  auto cut = run_quellmarsh(dir.path(), "");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.report["at"], "wait");
  EXPECT_TRUE(cut.report["ended"].is_null());
  EXPECT_EQ(cut.report["error"]["number"], 53);
}

TEST(QuellmarshHeadless, ScriptRunningOutMidGameEndsWithStatusZeroWhereItStands) {
  test::TempDir dir;
  test::write_fixture_sprites(dir.path());
  // Title wait, menu "1", the room-entry wait, then three passes.
  auto run = run_quellmarsh(dir.path(), "key 1\nkey space\npasses 3\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.report["at"], "pass");
  EXPECT_TRUE(run.report["ended"].is_null());
  EXPECT_EQ(run.report["passes"], 3);
  EXPECT_EQ(run.report["screen_mode"], 12);
  EXPECT_EQ(run.report["state"]["room"], 55);
  EXPECT_EQ(run.report["state"]["move_command"], "down");
  EXPECT_EQ(run.report["screen_sha256"].get<std::string>().size(), 64u);
}

TEST(QuellmarshHeadless, PassesWhileTheGameWaitsIsAScriptError) {
  test::TempDir dir;
  test::write_fixture_sprites(dir.path());
  auto run = run_quellmarsh(dir.path(), "# the title waits\npasses 1\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "script line 2: passes while the game waits for a key press\n");
}

}  // namespace
}  // namespace qm
