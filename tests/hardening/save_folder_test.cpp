// Foreign things where the game keeps its files, through the real program: another user's
// file, a stale lock, a directory at a leftover name, a forged marker, a script that names
// the pair, a dangling levels.001 link. Whatever is in the way, the folder afterwards holds
// the old pair or the new, whole, never a mix and never a save applied after it was
// reported failed; and what the game writes keeps the mode of what it replaces.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game_dir.h"
#include "labyrinth/room_grid.h"
#include "saves/saved_game.h"

namespace qm::hardening {
namespace save_folder_rows {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using json = nlohmann::json;

constexpr const char* kRestore = "key 2\nkey space\npasses 1\nkey a\n";
constexpr const char* kPlay = "key 1\nkey space\npasses 2\nkey a\n";
// A new game quit with a save; the last key ends a report's wait.
constexpr const char* kQuitSave =
    "key 1\nkey space\npasses 2\nkey q\npasses 1\ntype y\nkey enter\nkey a\n";
constexpr uid_t kNobody = 65534;

bool is_old_game(const json& report) {
  return report.is_object() && report["error"].is_null() && report["state"]["room"] == 37 &&
         report["robostat"][36] == 9;
}
bool is_new_game(const json& report) {
  return report.is_object() && report["error"].is_null() && report["state"]["room"] == 55 &&
         report["robostat"][36] == 0;
}

// The pair of the folder: "old", "new", or what else it is.
std::string pair_in(const GameDir& dir) {
  const auto save = dir.read(kSaveFile);
  const auto table = dir.read(kOrbTableFile);
  if (save == kOldSave && table == old_orb_table()) return "old";
  if (save && save->rfind("55\r\n", 0) == 0 && table == orb_table_file({})) return "new";
  return "mixed or damaged: " + save.value_or("(none)");
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void own(const GameDir& dir, const std::string& name, uid_t user) {
  if (::lchown(dir.path_of(name).c_str(), user, user) != 0) throw std::runtime_error("lchown");
}

bool running_as_root() {
  return ::geteuid() == 0;
}

// As another user. Each row: how the folder is laid out, what the ordinary user runs, and
// the outcome.
struct ForeignRow {
  const char* name;
  std::function<void(const GameDir&)> lay_out;
  const char* script;
  int error;          // 0: the run goes on
  const char* names;  // what the failure line names
  const char* pair;   // the pair afterwards
};

void PrintTo(const ForeignRow& row, std::ostream* out) {
  *out << row.name;
}

const ForeignRow kForeignRows[] = {
    // Another user's robostat.001 in a sticky folder (/tmp): the rename over it would be
    // refused, so the save is refused before its marker, and nothing of it stays.
    {"SaveBesideAnotherUsersOrbTableInAStickyFolder",
     [](const GameDir& d) {
       fs::permissions(d.path(), fs::perms::all | fs::perms::sticky_bit);
       own(d, kSaveFile, kNobody);
     },
     kQuitSave, 70, "robostat.001", "old"},
    {"RestoreBesideAnotherUsersOrbTableInAStickyFolder",
     [](const GameDir& d) {
       fs::permissions(d.path(), fs::perms::all | fs::perms::sticky_bit);
       own(d, kSaveFile, kNobody);
     },
     kRestore, 0, "", "old"},
    // A lock file left by a run as root that was killed: one the player may only read is
    // locked read-only; one the player cannot open at all, which no run holds, is removed
    // where the folder lets the player remove it (a held one: LockHeldByAnotherUser).
    {"SaveWithAStaleLockOnlyReadable",
     [](const GameDir& d) {
       fs::permissions(d.path(), fs::perms::all);
       d.write("savegame.001.qm-lock", "");
       fs::permissions(d.path() / "savegame.001.qm-lock",
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read);
     },
     kQuitSave, 0, "", "new"},
    {"SaveWithAStaleLockNotReadable",
     [](const GameDir& d) {
       fs::permissions(d.path(), fs::perms::all);
       d.write("savegame.001.qm-lock", "");
       fs::permissions(d.path() / "savegame.001.qm-lock",
                       fs::perms::owner_read | fs::perms::owner_write);
     },
     kQuitSave, 0, "", "new"},
    {"SaveWithAStaleLockNotReadableInThePlayersOwnFolder",
     [](const GameDir& d) {
       d.write("savegame.001.qm-lock", "");
       fs::permissions(d.path() / "savegame.001.qm-lock",
                       fs::perms::owner_read | fs::perms::owner_write);
       own(d, "", kNobody);
       fs::permissions(d.path(), fs::perms::owner_all);
     },
     kQuitSave, 0, "", "new"},
    {"RestoreWithAStaleLockNotReadable",
     [](const GameDir& d) {
       fs::permissions(d.path(), fs::perms::all);
       d.write("savegame.001.qm-lock", "");
       fs::permissions(d.path() / "savegame.001.qm-lock",
                       fs::perms::owner_read | fs::perms::owner_write);
     },
     kRestore, 0, "", "old"},
};

class ForeignThings : public ::testing::TestWithParam<ForeignRow> {};

TEST_P(ForeignThings, NeverMixNorApplyLaterAFailedSave) {
  const ForeignRow& row = GetParam();
  if (!running_as_root()) GTEST_SKIP() << "another user's files need root to lay out";
  GameDir dir;
  row.lay_out(dir);
  const Snapshot before = dir.snapshot();
  const test::QuellmarshRun run = run_quellmarsh_as_ordinary_user(dir.path(), row.script);
  if (run.status == kOrdinaryUserCannotRun) GTEST_SKIP() << run.err;
  ASSERT_TRUE(run.report.is_object()) << run.out << run.err;
  if (row.error == 0) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.report["error"].is_null()) << run.report["error"];
    if (std::string(row.script) == kRestore) {
      EXPECT_TRUE(is_old_game(run.report));
    }
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.report["error"]["number"], row.error);
    EXPECT_THAT(run.err, HasSubstr(row.names));
    EXPECT_TRUE(dir.snapshot() == before) << "a refused save left something";
  }
  EXPECT_EQ(pair_in(dir), row.pair);
  // The next run (as root, who may do anything here) finds the same pair: nothing of a
  // failed save is applied later.
  const test::QuellmarshRun next = dir.run(kRestore);
  EXPECT_TRUE(std::string(row.pair) == "old" ? is_old_game(next.report) : is_new_game(next.report))
      << next.out << next.err;
  EXPECT_EQ(pair_in(dir), row.pair);
}

// Another user's lock the player cannot open, held by a run of that user: it is no stale
// lock, so the save is refused rather than let through beside that run's.
TEST(LockHeldByAnotherUser, RefusesTheSaveAndLeavesTheOldPair) {
  if (!running_as_root()) GTEST_SKIP() << "another user's files need root to lay out";
  GameDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const std::string lock = dir.path_of("savegame.001.qm-lock");
  const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const test::QuellmarshRun run = run_quellmarsh_as_ordinary_user(dir.path(), kQuitSave);
  ::close(held);
  if (run.status == kOrdinaryUserCannotRun) GTEST_SKIP() << run.err;
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.report["error"]["number"], 70);
  EXPECT_THAT(run.err, HasSubstr("savegame.001.qm-lock"));
  EXPECT_TRUE(fs::exists(lock)) << "a held lock was removed";
  EXPECT_EQ(pair_in(dir), "old");
}

INSTANTIATE_TEST_SUITE_P(Rows, ForeignThings, ::testing::ValuesIn(kForeignRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Things at our own leftover names that are not ours: left alone, and no save or restore
// fails for them; a marker that is no empty file commits nothing.
struct LeftoverRow {
  const char* name;
  std::function<void(const GameDir&)> lay_out;
  std::vector<std::string> stays;  // names still there after a restore and a save
};

void PrintTo(const LeftoverRow& row, std::ostream* out) {
  *out << row.name;
}

const LeftoverRow kLeftoverRows[] = {
    {"DirectoriesAtATemporaryAndAMarkerName",
     [](const GameDir& d) {
       fs::create_directory(d.path() / "savegame.001.qm-new.4242");
       fs::create_directory(d.path() / "robostat.001.qm-new.4242");
       fs::create_directory(d.path() / "savegame.001.qm-commit.4242");
     },
     {"savegame.001.qm-new.4242", "robostat.001.qm-new.4242", "savegame.001.qm-commit.4242"}},
    {"AForgedMarkerHoldingAReportBesideAShotNamedAsATemporary",
     [](const GameDir& d) {
       d.write("savegame.001.qm-commit.4242", "{\"at\": \"pass\"}\n");
       d.write("savegame.001.qm-new.4242", "\x89PNG\r\n\x1a\n");
     },
     {}},
    {"AnEmptyMarkerWithTemporariesOfNoSaveKind",
     [](const GameDir& d) {
       d.write("savegame.001.qm-commit.4242", "");
       d.write("savegame.001.qm-new.4242", "55\r\n70\r\n");
       d.write("robostat.001.qm-new.4242", std::string(30, 'x'));
     },
     {}},
    {"NamesOfNoFormOfOurs",
     [](const GameDir& d) {
       d.write("savegame.001.qm-notes", "mine");
       d.write("savegame.001.qm-new.12ab", "mine");
     },
     {"savegame.001.qm-notes", "savegame.001.qm-new.12ab"}},
};

class LeftoverNames : public ::testing::TestWithParam<LeftoverRow> {};

TEST_P(LeftoverNames, AreNotTakenForASaveAndBlockNothing) {
  const LeftoverRow& row = GetParam();
  GameDir dir;
  row.lay_out(dir);
  const test::QuellmarshRun restored = dir.run(kRestore);
  EXPECT_TRUE(is_old_game(restored.report)) << restored.out << restored.err;
  EXPECT_EQ(pair_in(dir), "old");
  const test::QuellmarshRun saved = dir.run(kQuitSave);
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(pair_in(dir), "new");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".qm-") != std::string::npos) left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> stays = row.stays;
  std::sort(stays.begin(), stays.end());
  EXPECT_EQ(left, stays);
}

INSTANTIATE_TEST_SUITE_P(Rows, LeftoverNames, ::testing::ValuesIn(kLeftoverRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A script never writes the pair, its lock, its marker or a temporary of ours in the save
// folder, however it names them; a name merely like them is fine.
TEST(ScriptNames, OfTheSavedGameAreRefusedBeforeTheRunStarts) {
  GameDir dir;
  const std::string here = dir.path().string();
  for (const std::string& name :
       {std::string("savegame.001"), std::string("robostat.001"), std::string("./savegame.001"),
        here + "/robostat.001", std::string("savegame.001.qm-lock"),
        std::string("savegame.001.qm-commit.77"), std::string("robostat.001.qm-new.77"),
        here + "/../" + dir.path().filename().string() + "/savegame.001.qm-new.5"}) {
    for (const char* command : {"shot", "report"}) {
      SCOPED_TRACE(std::string(command) + " " + name);
      const Snapshot before = dir.snapshot();
      const test::QuellmarshRun run =
          dir.run("key 1\nkey space\n" + std::string(command) + " " + name + "\n");
      EXPECT_EQ(run.status, 2);
      EXPECT_THAT(run.err, HasSubstr("script line 3: " + std::string(command) + ": "));
      EXPECT_THAT(run.err, HasSubstr("is a file of the saved game"));
      EXPECT_TRUE(dir.snapshot() == before);
    }
  }
  const test::QuellmarshRun fine = dir.run("key 1\nkey space\nreport savegame.001.json\n");
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_TRUE(dir.read("savegame.001.json").has_value());
}

// The best time and its temporaries are the save folder's too.
TEST(ScriptNames, OfTheBestTimeAreRefusedToo) {
  GameDir dir;
  for (const std::string name : {"besttime.txt", "besttime.txt.qm-tmp.77"}) {
    SCOPED_TRACE(name);
    const test::QuellmarshRun run = dir.run("key 1\nkey space\nreport " + name + "\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("is a file of the saved game"));
    EXPECT_FALSE(fs::exists(dir.path() / name));
  }
}

// A save folder that does not exist before the run matches no folder then; the write itself
// finds it the save folder, however the script's path reaches it.
TEST(ScriptNames, ReachingASaveFolderMadeDuringTheRunAreRefusedAtTheWrite) {
  GameDir dir;
  const std::string saves = dir.path_of("new");
  fs::create_directory(dir.path() / "elsewhere");
  for (const std::string line : {"report new/savegame.001", "shot new/robostat.001",
                                 "report elsewhere/../new/besttime.txt"}) {
    SCOPED_TRACE(line);
    fs::remove_all(saves);
    const test::ScriptFile script("key 1\nkey space\n" + line + "\n");
    const test::QuellmarshRun run = test::run_quellmarsh_args(
        dir.path(), {"--headless", "--script", script.path().string(), "--save-dir", saves});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("script line 3: "));
    EXPECT_THAT(run.err, HasSubstr("is a file of the saved game"));
    ASSERT_TRUE(fs::is_directory(saves));
    EXPECT_TRUE(fs::is_empty(saves)) << "written into the save folder";
  }
}

// The save folder is made at start-up, for its owner alone: a restore with nothing saved
// finds no save file, as in the data folder, and never fails on the folder or its lock.
TEST(SaveFolderOfItsOwn, IsMadeAtStartUpSoARestoreFindsNoSaveFile) {
  GameDir dir;
  test::TempDir home;
  const fs::path saves = home.path() / "deep" / "quellmarsh";
  const test::ScriptFile script(kRestore);
  const test::QuellmarshRun run = test::run_quellmarsh_args(
      dir.path(), {"--headless", "--script", script.path().string(), "--save-dir", saves.string()});
  EXPECT_THAT(run.err, HasSubstr("File not found")) << run.err;
  EXPECT_THAT(run.err, HasSubstr(saves.string() + "/savegame.001"));
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("Path not found")));
  ASSERT_TRUE(fs::is_directory(saves));
  EXPECT_EQ(fs::status(saves).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A dangling levels.001 link creates nothing through it, in the current folder or in a
// data folder named with --data; a data folder of its own is never written.
TEST(DataFolder, ADanglingLevelsLinkCreatesNothing) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "--data" : "the current folder");
    GameDir data(GameDir::Levels::None);
    test::TempDir elsewhere;
    data.remove(kLevelsFile);
    fs::create_symlink(elsewhere / "made-through-the-link", data.path() / kLevelsFile);
    test::TempDir other;
    const test::ScriptFile script(kPlay);
    const test::QuellmarshRun run =
        named ? test::run_quellmarsh_args(
                    other.path(), {"--headless", "--script", script.path().string(), "--data",
                                   data.path().string(), "--save-dir", other.path().string()})
              : data.run(kPlay);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.report.is_object()) << run.out;
    EXPECT_FALSE(fs::exists(elsewhere / "made-through-the-link"));
    EXPECT_TRUE(fs::is_symlink(data.path() / kLevelsFile));
  }
}

TEST(DataFolder, AMissingLevelsFileIsMadeOnlyInTheCurrentFolder) {
  GameDir data(GameDir::Levels::None);
  data.remove(kLevelsFile);
  test::TempDir other;
  const test::ScriptFile script(kPlay);
  const test::QuellmarshRun named = test::run_quellmarsh_args(
      other.path(), {"--headless", "--script", script.path().string(), "--data",
                     data.path().string(), "--save-dir", other.path().string()});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_FALSE(data.read(kLevelsFile).has_value()) << "written into the --data folder";
  EXPECT_FALSE(fs::exists(other / kLevelsFile));
  // The room reads as empty either way.
  const test::QuellmarshRun here = data.run(kPlay);
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(data.read(kLevelsFile), "");
  EXPECT_EQ(named.report["grid"], here.report["grid"]);
}

// What replaces a file keeps its mode; a new file is no more open than its folder.
TEST(Modes, AReplacedSaveOrReportKeepsItsModeAndANewPairFollowsItsFolder) {
  for (const unsigned mode : {0600u, 0640u, 0664u}) {
    SCOPED_TRACE(std::to_string(mode));
    GameDir dir;
    for (const char* name : {kSaveFile, kOrbTableFile, "final.json"}) {
      if (!dir.read(name)) dir.write(name, "{}\n");
      fs::permissions(dir.path() / name, static_cast<fs::perms>(mode));
    }
    const test::ScriptFile script(kQuitSave);
    const test::QuellmarshRun run = test::run_quellmarsh_args(
        dir.path(), {"--headless", "--script", script.path().string(), "--report", "final.json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pair_in(dir), "new");
    for (const char* name : {kSaveFile, kOrbTableFile, "final.json"})
      EXPECT_EQ(mode_of(dir.path() / name), mode) << name;
  }
  // A save folder for the player alone (the XDG one is 0700): a pair for the player alone.
  GameDir data;
  test::TempDir saves;
  fs::permissions(saves.path(), fs::perms::owner_all);
  const test::ScriptFile script(kQuitSave);
  const test::QuellmarshRun run = test::run_quellmarsh_args(
      data.path(),
      {"--headless", "--script", script.path().string(), "--save-dir", saves.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(mode_of(saves / kSaveFile), 0600u);
  EXPECT_EQ(mode_of(saves / kOrbTableFile), 0600u);
}

// A whole-file write removes the temporaries of writes whose programs are gone, quietly,
// and keeps those of a program still running.
TEST(Temporaries, OfProgramsGoneAreRemovedByTheNextWholeFileWrite) {
  GameDir dir;
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string dead = "final.json.qm-tmp." + std::to_string(child);
  const std::string other_dead = "shot.png.qm-tmp." + std::to_string(child);
  const std::string living = "final.json.qm-tmp.1";
  for (const std::string& name : {dead, other_dead, living}) dir.write(name, "half");
  fs::create_directory(dir.path() / ("dir.qm-tmp." + std::to_string(child)));
  const test::ScriptFile script(kPlay);
  const test::QuellmarshRun run = test::run_quellmarsh_args(
      dir.path(), {"--headless", "--script", script.path().string(), "--report", "final.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_FALSE(dir.read(dead).has_value());
  EXPECT_FALSE(dir.read(other_dead).has_value());
  EXPECT_TRUE(dir.read(living).has_value()) << "pid 1 still runs";
  EXPECT_TRUE(fs::is_directory(dir.path() / ("dir.qm-tmp." + std::to_string(child))));
}

}  // namespace save_folder_rows
}  // namespace qm::hardening
