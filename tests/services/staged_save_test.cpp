// The staged replace of the save pair: whatever write, flush or rename fails, the directory
// holds the old pair or the new pair, whole, and the failure is raised.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "services/files.h"
#include "support/case_names.h"
#include "support/failing_host_files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::FailingHostFiles;
using test::read_file;
using test::TempDir;
using test::write_file;
using Kind = FailingHostFiles::Kind;

// The directory's files and their contents.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const TempDir& dir) {
  Snapshot files;
  for (const std::string& name : dir.names()) files[name] = *read_file(dir / name);
  return files;
}

const float kNewFields[8] = {55, 70, 75, 1, 1, 1, 1, 123};

IntArray new_robostat() {
  IntArray robostat(1, 108);
  for (int room : {12, 55, 99}) robostat.at(room) = 9;
  return robostat;
}

// The pair a save of kNewFields and new_robostat() writes.
Snapshot new_pair() {
  std::string robostat("\xFD\x00\x00\x00\x00\xD8\x00", 7);
  robostat += std::string(216, '\0');
  for (int room : {12, 55, 99}) robostat[7 + 2 * (room - 1)] = 9;
  return {{"savegame.001", "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n"},
          {"robostat.001", robostat}};
}

FileSet pair_in(const TempDir& dir) {
  return FileSet{dir.path().string(), {"savegame.001", "robostat.001"}};
}

// As the game saves: staged text file, staged memory image, commit.
void save(Files& files, const TempDir& dir) {
  IntArray robostat = new_robostat();
  files.begin_staged_writes(pair_in(dir));
  files.open_file(dir / "savegame.001", 1, FileMode::Output);
  for (float field : kNewFields) files.write_numbers_line(1, field);
  files.close_file(1);
  files.save_memory_image(dir / "robostat.001", robostat, 216);
  files.commit_staged_writes();
}

struct Start {
  const char* what;
  Snapshot old_pair;
};

const Start kStarts[] = {
    {"an earlier save",
     {{"savegame.001", "9\r\n40\r\n20\r\n2\r\n1\r\n2\r\n1\r\n98\r\n"},
      {"robostat.001", std::string("\xFD\x00\x00\x00\x00\x02\x00\x09\x00", 9)}}},
    {"no save", {}},
    {"only an orb table", {{"robostat.001", std::string("\xFD\x00\x00\x00\x00\x00\x00", 7)}}},
    {"only a text file", {{"savegame.001", "1\r\n"}}},
};

void lay_out(const TempDir& dir, const Snapshot& files) {
  for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
}

TEST(StagedSave, WritesTheNewPairAndNothingElse) {
  for (const Start& start : kStarts) {
    TempDir dir;
    lay_out(dir, start.old_pair);
    FailingHostFiles host;
    Files files(host);
    save(files, dir);
    EXPECT_EQ(snapshot(dir), new_pair()) << start.what;
    EXPECT_FALSE(files.staging());
    // Both files and the directory flushed before the marker, the marker flushed, the
    // directory flushed after the renames.
    EXPECT_GE(host.count(Kind::Sync), 5) << start.what;
    EXPECT_EQ(host.count(Kind::Rename), 2) << start.what;
  }
}

TEST(StagedSave, RealFilesStayUntilTheCommit) {
  TempDir dir;
  lay_out(dir, kStarts[0].old_pair);
  auto host = make_posix_files();
  Files files(*host);
  IntArray robostat = new_robostat();
  files.begin_staged_writes(pair_in(dir));
  files.open_file(dir / "savegame.001", 1, FileMode::Output);
  for (float field : kNewFields) files.write_numbers_line(1, field);
  files.close_file(1);
  files.save_memory_image(dir / "robostat.001", robostat, 216);
  EXPECT_EQ(*read_file(dir / "savegame.001"), kStarts[0].old_pair.at("savegame.001"));
  EXPECT_EQ(*read_file(dir / "robostat.001"), kStarts[0].old_pair.at("robostat.001"));
  // The end of the program before the commit removes the temporaries.
  files.close_all();
  EXPECT_EQ(snapshot(dir), kStarts[0].old_pair);
  EXPECT_FALSE(files.staging());
}

TEST(StagedSave, AbandonKeepsTheOldPair) {
  TempDir dir;
  lay_out(dir, kStarts[0].old_pair);
  auto host = make_posix_files();
  Files files(*host);
  files.begin_staged_writes(pair_in(dir));
  files.open_file(dir / "savegame.001", 1, FileMode::Output);
  files.write_numbers_line(1, 5);
  IntArray robostat = new_robostat();
  files.save_memory_image(dir / "robostat.001", robostat, 216);
  files.abandon_staged_writes();
  EXPECT_EQ(snapshot(dir), kStarts[0].old_pair);
  // The staged file is closed with the abandon: its number is free.
  files.open_file(dir / "other.001", 1, FileMode::Output);
  files.close_file(1);
  EXPECT_EQ(read_file(dir / "other.001"), "");
}

TEST(StagedSave, WithoutStagingOutputWritesInPlace) {
  TempDir dir;
  auto host = make_posix_files();
  Files files(*host);
  files.open_file(dir / "savegame.001", 1, FileMode::Output);
  files.write_numbers_line(1, 5);
  files.close_file(1);
  EXPECT_EQ(snapshot(dir), (Snapshot{{"savegame.001", "5\r\n"}}));
  files.commit_staged_writes();  // nothing staged: nothing happens
  EXPECT_EQ(snapshot(dir), (Snapshot{{"savegame.001", "5\r\n"}}));
}

struct Sweep {
  Kind kind;
  HostError host;
  int error;  // the run-time error the failure raises
};

std::string kind_name(Kind kind) {
  switch (kind) {
    case Kind::Write:
      return "write";
    case Kind::Sync:
      return "flush";
    case Kind::Rename:
      return "rename";
  }
  return "?";
}

std::string host_error_name(HostError error) {
  switch (error) {
    case HostError::NoSpace:
      return "no_space";
    case HostError::Io:
      return "io";
    case HostError::Permission:
      return "permission";
    default:
      return std::to_string(static_cast<int>(error));
  }
}

void PrintTo(const Sweep& c, std::ostream* os) {
  *os << kind_name(c.kind) + "_" + host_error_name(c.host);
}

class StagedSaveFaults : public ::testing::TestWithParam<Sweep> {};

// Each operation of its kind fails in turn, from every starting directory. The failure is
// raised, the program's end closes all files, and the directory holds one whole pair.
TEST_P(StagedSaveFaults, LeaveTheOldPairOrTheNewPairWhole) {
  const Sweep& sweep = GetParam();
  for (const Start& start : kStarts) {
    int total = 0;
    {
      TempDir dir;
      lay_out(dir, start.old_pair);
      FailingHostFiles host;
      Files files(host);
      save(files, dir);
      total = host.count(sweep.kind);
    }
    ASSERT_GT(total, 0);
    int kept_old = 0;
    for (int nth = 1; nth <= total; ++nth) {
      SCOPED_TRACE(std::string(start.what) + ", failure " + std::to_string(nth) + " of " +
                   std::to_string(total));
      TempDir dir;
      lay_out(dir, start.old_pair);
      FailingHostFiles host;
      Files files(host);
      host.fail(sweep.kind, nth, sweep.host);
      std::optional<RunTimeError> raised;
      try {
        save(files, dir);
      } catch (const RunTimeError& error) {
        raised = error;
      }
      EXPECT_TRUE(host.fired());
      EXPECT_NO_THROW(files.close_all());
      Snapshot after = snapshot(dir);
      if (after == start.old_pair) {
        ++kept_old;
        ASSERT_TRUE(raised.has_value()) << "a save that kept the old pair must say so";
        EXPECT_EQ(raised->number, sweep.error);
      } else {
        EXPECT_EQ(after, new_pair()) << "neither the old nor the new pair";
        if (raised) {
          EXPECT_EQ(raised->number, sweep.error);
        }
      }
      EXPECT_FALSE(files.staging());
    }
    // Every write comes before the commit marker, every rename after it: a failed write
    // keeps the old pair, a failed rename is tried again and the new pair goes in.
    if (sweep.kind == Kind::Write) {
      EXPECT_EQ(kept_old, total) << start.what;
    }
    if (sweep.kind == Kind::Rename) {
      EXPECT_EQ(kept_old, 0) << start.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, StagedSaveFaults,
                         ::testing::Values(Sweep{Kind::Write, HostError::NoSpace, err::disk_full},
                                           Sweep{Kind::Write, HostError::Io, err::device_io_error},
                                           Sweep{Kind::Sync, HostError::NoSpace, err::disk_full},
                                           Sweep{Kind::Sync, HostError::Io, err::device_io_error},
                                           Sweep{Kind::Rename, HostError::NoSpace, err::disk_full},
                                           Sweep{Kind::Rename, HostError::Io, err::device_io_error},
                                           Sweep{Kind::Rename, HostError::Permission,
                                                 err::permission_denied}));

TEST(StagedSave, RefusedTemporaryKeepsTheOldPair) {
  TempDir dir;
  lay_out(dir, kStarts[0].old_pair);
  FailingHostFiles host;
  Files files(host);
  host.refuse_open([](const std::string& name) { return name.find("robostat") != name.npos; },
                   HostError::Permission);
  int error = 0;
  try {
    save(files, dir);
  } catch (const RunTimeError& e) {
    error = e.number;
  }
  EXPECT_EQ(error, err::permission_denied);
  files.close_all();
  EXPECT_EQ(snapshot(dir), kStarts[0].old_pair);
}

TEST(StagedSave, ASecondSaveReplacesTheFirst) {
  TempDir dir;
  auto host = make_posix_files();
  Files files(*host);
  IntArray robostat(1, 108);
  files.begin_staged_writes(pair_in(dir));
  files.open_file(dir / "savegame.001", 1, FileMode::Output);
  files.write_numbers_line(1, 3);
  files.close_file(1);
  files.save_memory_image(dir / "robostat.001", robostat, 216);
  files.commit_staged_writes();
  save(files, dir);
  EXPECT_EQ(snapshot(dir), new_pair());
}

}  // namespace
}  // namespace qm
