// The save pair after a crash at any instant of a save: what each moment leaves in the
// directory, and what recovery makes of it (the old pair or the new one, and nothing else);
// the lock that keeps two programs apart; names that must be new never followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "services/files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& dir) {
  Snapshot files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                     : *read_file(entry.path().string());
  }
  return files;
}

const Snapshot kOld = {{"savegame.001", "old text"}, {"robostat.001", "old table"}};
const Snapshot kNew = {{"savegame.001", "new text"}, {"robostat.001", "new table"}};

Snapshot with(Snapshot files, const Snapshot& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

// What a crash at each moment of a save leaves, and the pair recovery must make of it.
struct Moment {
  const char* name;
  Snapshot left;
  Snapshot recovered;
};

void PrintTo(const Moment& moment, std::ostream* out) {
  *out << moment.name;
}

const Moment kMoments[] = {
    {"BeforeAnything", kOld, kOld},
    {"LockTaken", with(kOld, {{"savegame.001.qm-lock", ""}}), kOld},
    {"FirstTemporaryHalfWritten", with(kOld, {{"savegame.001.qm-new.77", "new t"}}), kOld},
    {"BothTemporariesWritten",
     with(kOld, {{"savegame.001.qm-new.77", "new text"}, {"robostat.001.qm-new.77", "new table"}}),
     kOld},
    {"MarkerMade",
     with(kOld, {{"savegame.001.qm-new.77", "new text"},
                 {"robostat.001.qm-new.77", "new table"},
                 {"savegame.001.qm-commit.77", ""}}),
     kNew},
    {"FirstRenameDone",
     {{"savegame.001", "new text"},
      {"robostat.001", "old table"},
      {"robostat.001.qm-new.77", "new table"},
      {"savegame.001.qm-commit.77", ""}},
     kNew},
    {"BothRenamesDone", with(kNew, {{"savegame.001.qm-commit.77", ""}}), kNew},
    {"MarkerRemovedLockLeft", with(kNew, {{"savegame.001.qm-lock", ""}}), kNew},
    {"FirstSaveMarkerMade",
     {{"savegame.001.qm-new.77", "new text"},
      {"robostat.001.qm-new.77", "new table"},
      {"savegame.001.qm-commit.77", ""}},
     kNew},
    {"FirstSaveBeforeMarker", {{"savegame.001.qm-new.77", "new text"}}, {}},
    {"AnotherProgramsTemporariesBesideACommit",
     with(kOld, {{"savegame.001.qm-new.77", "new text"},
                 {"robostat.001.qm-new.77", "new table"},
                 {"savegame.001.qm-commit.77", ""},
                 {"savegame.001.qm-new.78", "other"},
                 {"robostat.001.qm-new.78", "other"}}),
     kNew},
    // The form saves took before the commit marker: a copy of each file but the last.
    {"OldFormBeforeItsRenames",
     with(kOld, {{"savegame.001.qm-new", "new text"},
                 {"robostat.001.qm-new", "new table"},
                 {"savegame.001.qm-old", "old text"}}),
     kOld},
    {"OldFormBetweenItsRenames",
     {{"savegame.001", "new text"},
      {"savegame.001.qm-old", "old text"},
      {"robostat.001", "old table"},
      {"robostat.001.qm-new", "new table"}},
     kOld},
    {"OldFormAfterItsRenames", with(kNew, {{"savegame.001.qm-old", "old text"}}), kNew},
};

FileSet pair_in(const fs::path& dir) {
  return FileSet{dir.string(), {"savegame.001", "robostat.001"}};
}

class Recovery : public ::testing::TestWithParam<Moment> {};

// In a directory that is not the current one, as a save folder of its own would be.
TEST_P(Recovery, LeavesTheOldPairOrTheNewPairAndNothingElse) {
  const Moment& moment = GetParam();
  TempDir dir;
  const fs::path folder = dir.path() / "saves";
  fs::create_directory(folder);
  for (const auto& [name, bytes] : moment.left) write_file((folder / name).string(), bytes);
  write_file(dir / "elsewhere", "untouched");
  auto host = make_posix_files();
  Files files(*host);
  EXPECT_TRUE(files.recover_file_set(pair_in(folder)));
  EXPECT_EQ(snapshot(folder), moment.recovered);
  EXPECT_EQ(read_file(dir / "elsewhere"), "untouched");
  // Recovered once, there is nothing more to do.
  EXPECT_TRUE(files.recover_file_set(pair_in(folder)));
  EXPECT_EQ(snapshot(folder), moment.recovered);
}

INSTANTIATE_TEST_SUITE_P(Moments, Recovery, ::testing::ValuesIn(kMoments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Recovery, FollowsNoLinkAndRemovesOnlyTheLink) {
  TempDir dir;
  write_file(dir / "outside", "precious");
  for (const auto& [name, bytes] : kOld) write_file(dir / name, bytes);
  fs::create_symlink(dir / "outside", dir / "savegame.001.qm-new.5");
  fs::create_symlink(dir / "outside", dir / "robostat.001.qm-old");
  auto host = make_posix_files();
  Files files(*host);
  files.recover_file_set(pair_in(dir.path()));
  EXPECT_EQ(snapshot(dir.path()), with(kOld, {{"outside", "precious"}}));
}

TEST(Recovery, ACleanReadOnlyDirectoryIsNotWritten) {
  TempDir dir;
  for (const auto& [name, bytes] : kOld) write_file(dir / name, bytes);
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto host = make_posix_files();
  Files files(*host);
  EXPECT_TRUE(files.recover_file_set(pair_in(dir.path())));
  // Reading takes no lock where none can be made.
  EXPECT_NO_THROW(files.lock_file_set(pair_in(dir.path()), true));
  files.unlock_file_set();
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(snapshot(dir.path()), kOld);
}

TEST(HostFiles, ANameThatMustBeNewIsNeverWrittenThroughALink) {
  TempDir dir;
  write_file(dir / "outside", "precious");
  fs::create_symlink(dir / "outside", dir / "link");
  fs::create_symlink(dir / "nothing-there", dir / "dangling");
  auto host = make_posix_files();
  for (const char* name : {"link", "dangling", "outside"}) {
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host->open((dir / name).string(), HostOpen::CreateNew, file), HostError::Exists)
        << name;
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_FALSE(fs::exists(dir / "nothing-there"));
  EXPECT_EQ(read_file(dir / "outside"), "precious");
}

// Two programs' locks are two open files of the lock; two in one process conflict the same way.
TEST(FileSetLock, ASecondHolderWaitsUntilTheFirstLetsGo) {
  TempDir dir;
  auto first_host = make_posix_files();
  auto second_host = make_posix_files();
  Files first(*first_host);
  Files second(*second_host);
  first.lock_file_set(pair_in(dir.path()));
  std::atomic<bool> second_holds = false;
  std::thread waiting([&] {
    second.lock_file_set(pair_in(dir.path()));
    second_holds = true;
    second.unlock_file_set();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_holds) << "both held the lock at once";
  first.unlock_file_set();
  waiting.join();
  EXPECT_TRUE(second_holds);
  EXPECT_TRUE(dir.names().empty()) << "the lock file goes with the last holder";
}

TEST(FileSetLock, ALinkAtTheLockNameIsRemovedNotFollowed) {
  TempDir dir;
  write_file(dir / "outside", "precious");
  fs::create_symlink(dir / "outside", dir / "savegame.001.qm-lock");
  auto host = make_posix_files();
  Files files(*host);
  files.lock_file_set(pair_in(dir.path()));
  files.unlock_file_set();
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"outside", "precious"}}));
}

}  // namespace
}  // namespace qm
