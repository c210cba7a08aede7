// Crashes and races of the real program around its save. A save killed (SIGKILL, through
// strace's fault injection) at each open, write, flush, rename and unlink in turn, then a
// restore:
// every time the old game or the new one comes back whole, and the folder holds the pair and
// nothing else. Two games saving into one folder at once, many times: each reports its save
// as made, the pair is whole and is one of the two games, and the game that restored while
// the other saved read a whole pair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_dir.h"
#include "saves/saved_game.h"

namespace qm::hardening {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A new game quit with a save; the last key ends a report's wait.
constexpr const char* kQuitSave =
    "key 1\nkey space\npasses 2\nkey q\npasses 1\ntype y\nkey enter\nkey a\n";
// The saved game restored, a few passes, quit with a save.
constexpr const char* kRestoreAndSave =
    "key 2\nkey space\npasses 3\nkey q\npasses 1\ntype y\nkey enter\nkey a\n";
constexpr const char* kRestore = "key 2\nkey space\npasses 1\nkey a\n";

// The calls of a run that make, change, flush or remove a file, as strace names them.
constexpr const char* kFaultCalls[] = {"openat", "write",    "pwrite64",  "fsync",  "fdatasync",
                                       "rename", "renameat", "renameat2", "unlink", "unlinkat"};

// LeakSanitizer cannot work under a tracer: a sanitizer build's traced runs go without it.
constexpr const char* kEnv = "/usr/bin/env";
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (fs::exists(path)) return path;
  return {};
}

// How often each of kFaultCalls happens in a run of script under strace.
std::map<std::string, int> count_calls(const GameDir& dir, const std::string& strace,
                                       const std::string& script) {
  const test::ScriptFile file(script);
  const fs::path log = dir.path().parent_path() / (dir.path().filename().string() + ".trace");
  std::string calls;
  for (const char* call : kFaultCalls) calls += std::string(calls.empty() ? "" : ",") + call;
  const test::QuellmarshRun run =
      test::run_command(dir.path(), {kEnv, kNoLeakCheck, strace, "-f", "-qq", "-o", log.string(),
                                     "-e", "trace=" + calls, test::quellmarsh_path().string(),
                                     "--headless", "--script", file.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, int> counts;
  std::ifstream lines(log);
  std::vector<std::string> traced;
  for (std::string line; std::getline(lines, line);) traced.push_back(line);
  fs::remove(log);
  for (const std::string& line : traced) {
    const auto paren = line.find('(');
    if (paren == std::string::npos) continue;
    std::string head = line.substr(0, paren);
    head = head.substr(head.find_last_of(' ') + 1);
    ++counts[head];
  }
  return counts;
}

struct Pair {
  std::vector<float> fields;  // the eight numbers
  std::string table;
  friend bool operator==(const Pair&, const Pair&) = default;
};

Pair pair_of(const GameDir& dir) {
  Pair pair;
  std::istringstream numbers(dir.read(kSaveFile).value_or(""));
  for (float value; numbers >> value;) pair.fields.push_back(value);
  pair.table = dir.read(kOrbTableFile).value_or("");
  return pair;
}

// The pair a game's report shows at its end: the saved fields and the orb table.
Pair pair_of(const json& report) {
  const json& s = report["state"];
  Pair pair;
  for (const char* field : {"room", "tank_y", "tank_x"}) pair.fields.push_back(s[field]);
  for (const json& key : s["key_state"]) pair.fields.push_back(key);
  pair.fields.push_back(s["strength"]);
  std::string table(216, '\0');
  for (std::size_t i = 0; i < 108; ++i)
    table[2 * i] = static_cast<char>(report["robostat"][i].get<int>());
  pair.table = std::string("\xFD\0\0\0\0\xD8\0", 7) + table;
  return pair;
}

TEST(CrashDuringSave, EveryKillLeavesTheOldGameOrTheNewGameWholeAndTheFolderClean) {
  const std::string strace = strace_path();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (./scripts/test installs it)";
  GameDir dir;
  if (test::run_command(dir.path(), {strace, "-qq", "-o", "/dev/null", "true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace here (ptrace refused)";

  const Snapshot old_folder = dir.snapshot();
  const std::map<std::string, int> counts = count_calls(dir, strace, kQuitSave);
  const Snapshot new_folder = dir.snapshot();
  ASSERT_NE(new_folder, old_folder) << "the clean save saved nothing";
  ASSERT_GT(counts.count("fsync") + counts.count("fdatasync"), 0u);

  int faults = 0;
  int old_games = 0;
  int new_games = 0;
  std::string tally;
  for (const auto& [call, total] : counts) {
    tally += " " + call + " " + std::to_string(total);
    for (int nth = 1; nth <= total; ++nth) {
      SCOPED_TRACE("SIGKILL at " + call + " " + std::to_string(nth) + " of " +
                   std::to_string(total));
      for (const auto& [name, bytes] : old_folder) dir.write(name, bytes);
      for (const auto& [name, bytes] : dir.snapshot())
        if (!old_folder.count(name)) dir.remove(name);
      ASSERT_EQ(dir.snapshot(), old_folder);

      const test::ScriptFile script(kQuitSave);
      const test::QuellmarshRun killed = test::run_command(
          dir.path(),
          {kEnv, kNoLeakCheck, strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
           "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth),
           test::quellmarsh_path().string(), "--headless", "--script", script.path().string()});
      ++faults;
      EXPECT_EQ(killed.status, -1) << "the program was not killed: " << killed.err;

      const test::QuellmarshRun restored = dir.run(kRestore);
      ASSERT_TRUE(restored.report.is_object()) << restored.out << restored.err;
      EXPECT_TRUE(restored.report["error"].is_null()) << restored.report["error"];
      const Snapshot after = dir.snapshot();
      if (after == old_folder) {
        ++old_games;
        EXPECT_EQ(restored.report["state"]["room"], 37);
        EXPECT_EQ(restored.report["robostat"][36], 9);
      } else {
        ++new_games;
        EXPECT_EQ(after, new_folder) << "neither the old pair nor the new, or a leftover";
        EXPECT_EQ(restored.report["state"]["room"], 55);
        EXPECT_EQ(restored.report["robostat"][36], 0);
      }
    }
  }
  EXPECT_GT(old_games, 0);
  EXPECT_GT(new_games, 0);
  std::cout << "crash test: " << faults << " kills (" << tally.substr(1) << "): " << old_games
            << " left the old game, " << new_games << " the new game, all whole\n";
  RecordProperty("kills", faults);
  RecordProperty("old_games", old_games);
  RecordProperty("new_games", new_games);
}

TEST(TwoGamesSaving, EachSavesWholeAndSaysSoAndThePairIsOneOfThem) {
  const char* asked = std::getenv("QM_TWO_GAMES_ROUNDS");
  const int rounds = asked ? std::atoi(asked) : 300;
  GameDir dir;
  const Snapshot start = dir.snapshot();
  const Pair old_pair = pair_of(dir);
  int last_new = 0;
  int last_restored = 0;
  int restored_the_new = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const auto& [name, bytes] : start) dir.write(name, bytes);
    test::QuellmarshRun fresh;
    test::QuellmarshRun restoring;
    std::thread other([&] { restoring = dir.run(kRestoreAndSave); });
    fresh = dir.run(kQuitSave);
    other.join();
    for (const test::QuellmarshRun* run : {&fresh, &restoring}) {
      ASSERT_TRUE(run->report.is_object()) << run->out << run->err;
      EXPECT_EQ(run->status, 0) << run->err;
      EXPECT_EQ(run->report["ended"], "quit") << run->err;
      EXPECT_TRUE(run->report["error"].is_null()) << run->report["error"];
    }
    const Pair fresh_pair = pair_of(fresh.report);
    const Pair restoring_pair = pair_of(restoring.report);
    // The restore read the old pair or the fresh game's, never a mix of the two.
    const bool read_old =
        restoring_pair.table == old_pair.table && restoring_pair.fields[0] == old_pair.fields[0];
    const bool read_new = restoring_pair.table == fresh_pair.table &&
                          restoring_pair.fields[0] == fresh_pair.fields[0];
    EXPECT_TRUE(read_old || read_new) << "the restore read a mixed pair";
    restored_the_new += read_new && !read_old;

    const Pair on_disk = pair_of(dir);
    if (on_disk == fresh_pair) {
      ++last_new;
    } else {
      EXPECT_EQ(on_disk, restoring_pair) << "the pair on the disk is neither game's";
      ++last_restored;
    }
    Snapshot names = dir.snapshot();
    for (const auto& [name, bytes] : start) names.erase(name);
    EXPECT_TRUE(names.empty()) << names.begin()->first << " left behind";
  }
  std::cout << "two games: " << rounds << " rounds, both saved whole every time; the pair on "
            << "the disk was the new game's " << last_new << " times, the restored game's "
            << last_restored << " times; the restore read the new game's pair " << restored_the_new
            << " times\n";
  RecordProperty("rounds", rounds);
}

}  // namespace
}  // namespace qm::hardening
