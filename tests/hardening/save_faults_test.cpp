// Faults during the save of the quit dialogue: one injected failure at every open, write,
// flush and rename the save makes, in turn, with each kind of refusal, from every state the
// directory can be in. Afterwards the directory holds the earlier files or the new pair,
// whole and byte for byte, never a mix, a truncated file or a leftover; a save that kept the
// earlier files says so through the fatal error report; and a restore gives back the game of
// whichever pair is there.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_dir.h"
#include "saves/saved_game.h"
#include "support/failing_host_files.h"
#include "support/world.h"

namespace qm::hardening {
namespace {

using test::FailingHostFiles;
using Kind = FailingHostFiles::Kind;

// Opens counted, and the nth refused; everything else as the fault-injecting host does.
class CountingOpens final : public HostFiles {
 public:
  FailingHostFiles inner;

  void reset() {
    inner.reset();
    opens_ = 0;
    refuse_at_ = 0;
    fired_ = false;
  }
  void refuse_open(int nth, HostError error) {
    refuse_at_ = opens_ + nth;
    error_ = error;
  }
  int opens() const { return opens_; }
  bool fired() const { return fired_ || inner.fired(); }

  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override {
    if (++opens_ == refuse_at_) {
      fired_ = true;
      file.reset();
      return error_;
    }
    return inner.open(name, how, file);
  }
  bool exists(const std::string& name) override { return inner.exists(name); }
  HostError rename(const std::string& from, const std::string& to) override {
    return inner.rename(from, to);
  }
  HostError remove(const std::string& name) override { return inner.remove(name); }
  HostError sync_directory(const std::string& name) override { return inner.sync_directory(name); }
  HostError list(const std::string& directory, std::vector<std::string>& names) override {
    return inner.list(directory, names);
  }
  HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) override {
    return inner.lock(name, lock);
  }
  HostError inspect(const std::string& name, HostEntry& entry) override {
    return inner.inspect(name, entry);
  }
  HostError keep_mode(const std::string& replaced, const std::string& made) override {
    return inner.keep_mode(replaced, made);
  }
  std::string process_tag() override { return inner.process_tag(); }

 private:
  int opens_ = 0;
  int refuse_at_ = 0;
  HostError error_ = HostError::Io;
  bool fired_ = false;
};

// What a save holds: the eight fields and the orb table.
struct SavedFields {
  float room, tank_y, tank_x, key1, key2, key3, key4, strength;
  std::vector<std::int16_t> robostat;
  friend bool operator==(const SavedFields&, const SavedFields&) = default;
};

const SavedFields kOldGame = {37, 207, 123, 2, 3, 1, 2, 84, {}};
const SavedFields kNewGame = {64, 315, 470, 3, 2, 2, 1, 45, {}};

SavedFields with_dead_orbs(SavedFields fields, std::initializer_list<int> rooms) {
  fields.robostat.assign(108, 0);
  for (int room : rooms) fields.robostat[static_cast<std::size_t>(room - 1)] = 9;
  return fields;
}

// A game over the directory in the current working directory, its run ended by the first pass
// or a wait with no key left.
struct World : test::World {
  explicit World(HostFiles& host) : test::World(host) {
    platform.end_as_script();
    platform.hundredths = 0;
    game.robostat = allocate_int_array(1, kRobostatEntries);
    services.screen.set_screen_mode(12);
  }
};

std::optional<SavedFields> restored(const GameDir& dir) {
  test::CurrentDirectory here(dir.path());
  auto host = make_posix_files();
  World world(*host);
  try {
    restore_game(world.game);
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
  const GameState& s = world.game.state;
  SavedFields fields = {s.room,         s.tank_y,       s.tank_x,
                        s.key_state[1], s.key_state[2], s.key_state[3],
                        s.key_state[4], s.strength,     {}};
  for (int room = 1; room <= kRobostatEntries; ++room)
    fields.robostat.push_back(world.game.robostat.at(room));
  return fields;
}

// The quit dialogue answered "y", under the fatal error report as in the program.
ProgramEnded quit_with_save(const GameDir& dir, HostFiles& host,
                            std::vector<std::string>* fatal_lines = nullptr) {
  test::CurrentDirectory here(dir.path());
  World world(host);
  GameState& s = world.game.state;
  s.room = kNewGame.room;
  s.tank_y = kNewGame.tank_y;
  s.tank_x = kNewGame.tank_x;
  s.key_state = {0, kNewGame.key1, kNewGame.key2, kNewGame.key3, kNewGame.key4};
  s.strength = kNewGame.strength;
  for (int room : {5, 64, 99}) world.game.robostat.at(room) = 9;
  world.platform.set_keys({"y", "\r", "a"});  // the answer, Enter, and a key for a report
  const ProgramEnded ended = run_program(world.services, [&] { ask_save_and_quit(world.game); });
  if (fatal_lines) *fatal_lines = world.platform.fatal_lines;
  return ended;
}

// Where a save can start from.
struct Start {
  const char* what;
  std::optional<std::string> save;
  std::optional<std::string> table;
  std::optional<SavedFields> game;  // what a restore gives before the save
};

const Start kStarts[] = {
    {"an earlier save", kOldSave, old_orb_table(), with_dead_orbs(kOldGame, {12, 37})},
    {"no save yet", std::nullopt, std::nullopt, std::nullopt},
    {"a saved game without its orb table", kOldSave, std::nullopt, std::nullopt},
    {"an orb table without its saved game", std::nullopt, old_orb_table(), std::nullopt},
};

void PrintTo(const Start& start, std::ostream* out) {
  *out << start.what;
}

void lay_out(const GameDir& dir, const Start& start) {
  dir.remove(kSaveFile);
  dir.remove(kOrbTableFile);
  if (start.save) dir.write(kSaveFile, *start.save);
  if (start.table) dir.write(kOrbTableFile, *start.table);
}

// The injected failure of one case.
struct Fault {
  enum class At { Open, Write, Sync, Rename } at;
  int nth;
  HostError error;
};

const char* at_name(Fault::At at) {
  switch (at) {
    case Fault::At::Open:
      return "open";
    case Fault::At::Write:
      return "write";
    case Fault::At::Sync:
      return "flush";
    case Fault::At::Rename:
      return "rename";
  }
  return "?";
}

class SaveFaults : public ::testing::TestWithParam<Start> {};

TEST_P(SaveFaults, EveryFailureLeavesTheEarlierFilesOrTheNewPairWhole) {
  const Start& start = GetParam();
  GameDir dir(GameDir::Levels::None);

  // One clean save: the new pair, and how many of each operation it takes.
  lay_out(dir, start);
  CountingOpens host;
  ASSERT_EQ(quit_with_save(dir, host).why, Ending::Quit);
  const std::string new_save = *dir.read(kSaveFile);
  const std::string new_table = *dir.read(kOrbTableFile);
  ASSERT_EQ(restored(dir), with_dead_orbs(kNewGame, {5, 64, 99}));
  const int counts[] = {host.opens(), host.inner.count(Kind::Write), host.inner.count(Kind::Sync),
                        host.inner.count(Kind::Rename)};
  ASSERT_GT(counts[1], 0);
  ASSERT_EQ(counts[3], 2) << "one rename per file of the pair";

  lay_out(dir, start);
  const Snapshot before = dir.snapshot();
  Snapshot after_new = before;
  after_new[kSaveFile] = new_save;
  after_new[kOrbTableFile] = new_table;

  int cases = 0;
  for (Fault::At at : {Fault::At::Open, Fault::At::Write, Fault::At::Sync, Fault::At::Rename}) {
    const int total = counts[static_cast<int>(at)];
    for (int nth = 1; nth <= total; ++nth) {
      for (HostError error : {HostError::Io, HostError::NoSpace, HostError::Permission}) {
        SCOPED_TRACE(std::string(start.what) + ": failing " + at_name(at) + " " +
                     std::to_string(nth) + " of " + std::to_string(total) + " with host error " +
                     std::to_string(static_cast<int>(error)));
        lay_out(dir, start);
        host.reset();
        switch (at) {
          case Fault::At::Open:
            host.refuse_open(nth, error);
            break;
          case Fault::At::Write:
            host.inner.fail(Kind::Write, nth, error);
            break;
          case Fault::At::Sync:
            host.inner.fail(Kind::Sync, nth, error);
            break;
          case Fault::At::Rename:
            host.inner.fail(Kind::Rename, nth, error);
            break;
        }
        std::vector<std::string> fatal_lines;
        const ProgramEnded ended = quit_with_save(dir, host, &fatal_lines);
        ++cases;
        ASSERT_TRUE(host.fired()) << "the save took other steps than the clean one";

        const Snapshot after = dir.snapshot();
        const bool kept = after == before;
        const bool replaced = after == after_new;
        EXPECT_TRUE(kept || replaced) << "a mix, a truncated file or a leftover";
        if (!replaced) {
          EXPECT_EQ(ended.why, Ending::Fatal) << "a save that kept the earlier files must say so";
          EXPECT_EQ(fatal_lines.size(), 1u);
          EXPECT_EQ(restored(dir), start.game) << "the earlier game, as before";
        } else {
          EXPECT_EQ(restored(dir), with_dead_orbs(kNewGame, {5, 64, 99}));
        }
      }
    }
  }
  EXPECT_GE(cases, 3 * (counts[0] + counts[1] + counts[2] + counts[3]));
}

INSTANTIATE_TEST_SUITE_P(Starts, SaveFaults, ::testing::ValuesIn(kStarts), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

// The full directory row of the bad-input table, injected in the file layer: the first write
// of the save runs out of space after taking part of its bytes.
TEST(SaveFaults, ADiskFullAtTheFirstWriteIsReportedAndKeepsTheEarlierPair) {
  GameDir dir(GameDir::Levels::None);
  const Snapshot before = dir.snapshot();
  CountingOpens host;
  host.inner.fail(Kind::Write, 1, HostError::NoSpace);
  std::vector<std::string> fatal_lines;
  const ProgramEnded ended = quit_with_save(dir, host, &fatal_lines);
  EXPECT_TRUE(host.fired());
  EXPECT_EQ(ended.why, Ending::Fatal);
  ASSERT_EQ(fatal_lines.size(), 1u);
  EXPECT_EQ(fatal_lines[0].rfind("Disk full in module QMZ1     at address ", 0), 0u)
      << fatal_lines[0];
  EXPECT_EQ(dir.snapshot(), before);
  EXPECT_EQ(restored(dir), with_dead_orbs(kOldGame, {12, 37}));
}

// The read-only directory row, in the file layer: creating the save's files is refused.
TEST(SaveFaults, ARefusedCreateIsPermissionDeniedAndKeepsTheEarlierPair) {
  GameDir dir(GameDir::Levels::None);
  const Snapshot before = dir.snapshot();
  CountingOpens host;
  host.inner.refuse_open([](const std::string& name) { return name != kLevelsFile; },
                         HostError::Permission);
  std::vector<std::string> fatal_lines;
  const ProgramEnded ended = quit_with_save(dir, host, &fatal_lines);
  EXPECT_EQ(ended.why, Ending::Fatal);
  ASSERT_EQ(fatal_lines.size(), 1u);
  EXPECT_EQ(fatal_lines[0].rfind("Permission denied in module QMZ1     at address ", 0), 0u)
      << fatal_lines[0];
  EXPECT_EQ(dir.snapshot(), before);
}

// A restore lets go of the pair's lock once both files are read, before the game goes on:
// another program may save while this one plays.
TEST(Restore, LetsGoOfTheLockOnceThePairIsRead) {
  GameDir dir(GameDir::Levels::None);
  test::CurrentDirectory here(dir.path());
  auto host = make_posix_files();
  World world(*host);
  restore_game(world.game);
  EXPECT_EQ(world.game.state.room, kOldGame.room);
  EXPECT_FALSE(dir.read(std::string(kSaveFile) + ".qm-lock").has_value())
      << "the lock is still held";
}

// Where the lock cannot be taken, a restore still finishes a save that was committed and
// cut short before it reads: it reads the new pair, never the old one beside a marker.
TEST(Restore, WithoutALockStillFinishesACommittedSaveFirst) {
  GameDir dir(GameDir::Levels::None);
  const std::string new_save = "64\r\n315\r\n470\r\n3\r\n2\r\n2\r\n1\r\n45\r\n";
  dir.write(std::string(kSaveFile) + ".qm-new.4242", new_save);
  dir.write(std::string(kOrbTableFile) + ".qm-new.4242", orb_table_file({5, 64, 99}));
  dir.write(std::string(kSaveFile) + ".qm-commit.4242", "");
  FailingHostFiles host;
  host.refuse_lock(HostError::Permission);
  {
    test::CurrentDirectory here(dir.path());
    World world(host);
    restore_game(world.game);
    EXPECT_EQ(world.game.state.room, kNewGame.room) << "the old pair was read beside a marker";
    EXPECT_EQ(world.game.robostat.at(64), 9);
  }
  EXPECT_EQ(dir.read(kSaveFile), new_save);
  const Snapshot left = dir.snapshot();
  for (const auto& [name, bytes] : left)
    EXPECT_EQ(name.find(".qm-"), std::string::npos) << name << " left";
}

}  // namespace
}  // namespace qm::hardening
