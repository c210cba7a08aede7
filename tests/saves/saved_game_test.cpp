// The quit question, the save that never loses the previous one, and the restore with its
// refusal of rooms off the map.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "saves/saved_game.h"
#include "support/case_names.h"
#include "support/failing_host_files.h"
#include "support/world.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Checks the way out of a game and back in: the quit question, the two files a save writes, and
// the restore that reads them. Most tests put known files in place or save a known state, then
// compare whole files, the restored values or the error number. The last fixture makes the file
// system fail at a chosen operation and checks that the two files still belong together. The save
// is eight numbers, one to a line: room, tank_y, tank_x, the states of key sets 1 to 4, and
// strength.
const std::string kNewGameSave = "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n";

// Builds the expected bytes of the orb table: 7 bytes of header, then 108 two-byte integers, low
// byte first. Room 3 with value 9 puts 9 at offset 7 + 2 * 2 = 11 and 0 at offset 12. Rooms must
// lie in 1 to 108, as the index is not checked.
std::string robostat_file(const std::vector<std::pair<int, std::int16_t>>& entries) {
  // A list of characters keeps the zero bytes; a plain string literal would be cut at the first
  // one.
  std::string bytes = {'\xFD', 0, 0, 0, 0, '\xD8', 0};  // length 216
  bytes.append(216, '\0');
  for (auto [room, value] : entries) {
    bytes[static_cast<std::size_t>(7 + 2 * (room - 1))] = static_cast<char>(value & 0xFF);
    bytes[static_cast<std::size_t>(8 + 2 * (room - 1))] = static_cast<char>(value >> 8);
  }
  return bytes;
}

// Bare names of files and folders directly in dir, without going into subfolders. The set makes
// the comparison independent of the order in which the directory is listed.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class SavedGame : public ::testing::Test {
 protected:
  void SetUp() override { w.set_up_new_game(); }

  // A game some way in: another room and place, keys in every state, two orbs gone.
  void play_a_while() {
    s.room = 37;
    s.tank_y = 207;
    s.tank_x = 123;
    // Index 0 belongs to no key set and is not saved; sets 1 to 4 hold 2, 3, 1 and 2.
    s.key_state = {0, 2, 3, 1, 2};
    s.strength = 84;
    w.game.robostat.at(12) = 9;
    w.game.robostat.at(37) = 9;
  }

  // The dialogue ends by throwing ProgramEnded, which is caught here and handed back for the test
  // to check.
  ProgramEnded quit_answering(const std::string& answer) {
    w.type_line(answer);
    try {
      ask_save_and_quit(w.game);
    } catch (const ProgramEnded& ended) {
      return ended;
    }
    // ADD_FAILURE and not FAIL, because FAIL returns without a value and does not compile in a
    // function that returns one.
    ADD_FAILURE() << "the quit dialogue must end the program";
    return {};
  }

  World w{Pictures::Solid};
  GameState& s = w.game.state;
};

struct Answer {
  const char* typed;
  bool saves;
};

void PrintTo(const Answer& c, std::ostream* os) {
  *os << readable(c.typed);
}

class QuitAnswer : public SavedGame, public ::testing::WithParamInterface<Answer> {};

TEST_P(QuitAnswer, SavesOnlyOnExactlyYOrLowerY) {
  const Answer a = GetParam();
  // The files already there differ from what a new game would save, so both a replaced pair and an
  // untouched one can be told apart.
  write_file(kSaveFile, "1\r\n2\r\n3\r\n4\r\n4\r\n4\r\n4\r\n5\r\n");
  write_file(kOrbTableFile, robostat_file({{3, 9}}));

  const ProgramEnded ended = quit_answering(a.typed);

  EXPECT_EQ(ended.why, Ending::Quit);
  EXPECT_EQ(ended.status, 0);
  if (a.saves) {
    EXPECT_EQ(read_file(kSaveFile), kNewGameSave);
    EXPECT_EQ(read_file(kOrbTableFile), robostat_file({}));
  } else {
    EXPECT_EQ(read_file(kSaveFile), "1\r\n2\r\n3\r\n4\r\n4\r\n4\r\n4\r\n5\r\n");
    EXPECT_EQ(read_file(kOrbTableFile), robostat_file({{3, 9}}));
  }
}

// Blanks around the letter are dropped, but a word that merely starts with y does not count, and
// an empty line means no.
INSTANTIATE_TEST_SUITE_P(Answers, QuitAnswer,
                         ::testing::Values(Answer{"y", true}, Answer{"Y", true},
                                           Answer{"  y  ", true}, Answer{"n", false},
                                           Answer{"yes", false}, Answer{"YES", false},
                                           Answer{"", false}, Answer{"N", false}));

TEST_F(SavedGame, TheQuestionStandsAtRow10Column30OnACleanScreenAndEndsInMode9) {
  std::string row10;
  int mode_at_question = 0;
  // Starts at -1 so that a question that never waits cannot pass for a cleared screen.
  int frame_pixels = -1;
  // The screen has to be looked at while the program waits, since the ending changes the mode
  // before control returns here. Only the first wait is recorded; row10 is filled by then.
  w.platform.on_wait = [&] {
    if (!row10.empty()) return;
    row10 = w.game.svc.screen.text_rows().at(9);
    mode_at_question = w.game.svc.screen.mode();
    frame_pixels = w.count(0, 0, 639, 479, colour::border);
  };
  w.platform.set_keys({"n", "\r"});
  int mode_at_end = 0;
  try {
    ask_save_and_quit(w.game);
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.why, Ending::Quit);
  }
  mode_at_end = w.game.svc.screen.mode();
  EXPECT_EQ(row10.substr(29, 20), "Save This Game (y/n)");
  EXPECT_EQ(row10.substr(49), std::string(row10.size() - 49, ' ')) << "nothing appended";
  EXPECT_EQ(mode_at_question, 12);
  EXPECT_EQ(frame_pixels, 0) << "the screen is cleared first";
  EXPECT_EQ(mode_at_end, 0) << "the end restores the start-up screen";
}

TEST_F(SavedGame, ANewGameSavesItsEightLinesAndAZeroTable) {
  save_game(w.game);
  EXPECT_EQ(read_file(kSaveFile), kNewGameSave);
  EXPECT_EQ(read_file(kOrbTableFile), robostat_file({}));
  EXPECT_EQ(names_in(w.dir().path()), (std::set<std::string>{kSaveFile, kOrbTableFile}));
}

TEST_F(SavedGame, TheFirstSaveMakesItsOwnFolderForThePlayerAloneAndTheRestoreReadsIt) {
  const std::set<std::string> before = names_in(w.dir().path());
  const fs::path saves = w.dir() / "home/.local/share/quellmarsh";
  w.game.save_directory = saves.string();
  play_a_while();
  save_game(w.game);
  EXPECT_EQ(names_in(saves), (std::set<std::string>{kSaveFile, kOrbTableFile}));
  // Masking with perms::all compares just the nine read, write and execute bits and ignores
  // special bits such as set-group-ID.
  EXPECT_EQ((fs::status(saves).permissions() & fs::perms::all), fs::perms::owner_all);
  std::set<std::string> after = before;
  after.insert("home");
  EXPECT_EQ(names_in(w.dir().path()), after) << "nothing else is written";

  // Wiped so that room 37 can only come from the file.
  s = GameState{};
  restore_game(w.game);
  EXPECT_EQ(s.room, 37);
  EXPECT_EQ(w.game.robostat.at(37), 9);
}

TEST_F(SavedGame, ASaveFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
  // A plain file named home blocks the creation of any folder below it.
  write_file(w.dir() / "home", "a file where the folder should be");
  const std::set<std::string> before = names_in(w.dir().path());
  w.game.save_directory = (w.dir() / "home/quellmarsh").string();
  try {
    save_game(w.game);
    FAIL() << "the save went through";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::path_not_found);
  }
  EXPECT_EQ(names_in(w.dir().path()), before);
}

TEST_F(SavedGame, ASaveRestoredIntoTheSameGameGivesBackEveryValue) {
  play_a_while();
  save_game(w.game);
  EXPECT_EQ(read_file(kSaveFile), "37\r\n207\r\n123\r\n2\r\n3\r\n1\r\n2\r\n84\r\n");

  // State and table are both cleared, so every value checked below has to come from the files.
  s = GameState{};
  w.game.robostat = allocate_int_array(1, kRobostatEntries);
  restore_game(w.game);

  EXPECT_EQ(s.room, 37);
  EXPECT_EQ(s.tank_y, 207);
  EXPECT_EQ(s.tank_x, 123);
  EXPECT_EQ(s.key_state, (std::array<float, 5>{0, 2, 3, 1, 2}));
  EXPECT_EQ(s.strength, 84);
  for (int room = 1; room <= kRobostatEntries; ++room)
    EXPECT_EQ(w.game.robostat.at(room), room == 12 || room == 37 ? 9 : 0) << room;
  EXPECT_EQ(s.tank_facing, 0) << "nothing else is restored";
}

TEST_F(SavedGame, ASecondSaveReplacesBothFilesAndLeavesNoTemporaries) {
  save_game(w.game);
  play_a_while();
  save_game(w.game);
  EXPECT_EQ(read_file(kSaveFile), "37\r\n207\r\n123\r\n2\r\n3\r\n1\r\n2\r\n84\r\n");
  EXPECT_EQ(read_file(kOrbTableFile), robostat_file({{12, 9}, {37, 9}}));
  EXPECT_EQ(names_in(w.dir().path()), (std::set<std::string>{kSaveFile, kOrbTableFile}));
}

// Blanks, commas and line ends all separate numbers. The first eight are 12, 400, 300, 3, 3, 2, 1
// and -7; the 99 and 100 after them are left unread.
TEST_F(SavedGame, AnyEightNumbersInARowAreReadAndMoreAreIgnored) {
  write_file(kSaveFile, "  12, 400 300\r\n3,3\r\n2 1 -7 99 100\r\n");
  write_file(kOrbTableFile, robostat_file({{12, 9}}));
  restore_game(w.game);
  EXPECT_EQ(s.room, 12);
  EXPECT_EQ(s.tank_y, 400);
  EXPECT_EQ(s.tank_x, 300);
  EXPECT_EQ(s.key_state, (std::array<float, 5>{0, 3, 3, 2, 1}));
  EXPECT_EQ(s.strength, -7) << "values other than the room are taken as they stand";
  EXPECT_EQ(w.game.robostat.at(12), 9);
}

class RestoredRoom : public SavedGame, public ::testing::WithParamInterface<const char*> {};

TEST_P(RestoredRoom, OffTheMapIsRefusedAsABadRecordNumberBeforeTheTableIsRead) {
  write_file(kSaveFile, std::string(GetParam()) + "\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n");
  write_file(kOrbTableFile, robostat_file({{1, 9}}));
  try {
    restore_game(w.game);
    FAIL() << "room " << GetParam() << " must be refused";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::bad_record_number);
    EXPECT_EQ(error.site, ErrorSite::RestoreGame);
    EXPECT_EQ(error_message(error.number), "Bad record number");
  }
  EXPECT_EQ(w.game.robostat.at(1), 0) << "the orb table is not loaded";
}

// Fractions are refused without rounding: 100.5 would round to 100, which is on the map. Minus
// zero compares equal to zero and is refused with it.
INSTANTIATE_TEST_SUITE_P(OffTheMap, RestoredRoom,
                         ::testing::Values("0", "101", "55.5", "-3", "100.5", "0.5", "1E+09",
                                           "-0"));

class RestoredMapRoom : public SavedGame, public ::testing::WithParamInterface<int> {};

TEST_P(RestoredMapRoom, OnTheMapIsTaken) {
  write_file(kSaveFile, std::to_string(GetParam()) + "\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n5\r\n");
  write_file(kOrbTableFile, robostat_file({}));
  restore_game(w.game);
  EXPECT_EQ(s.room, GetParam());
}

// The four corners of the ten by ten map and the starting room.
INSTANTIATE_TEST_SUITE_P(Edges, RestoredMapRoom, ::testing::Values(1, 10, 55, 91, 100));

TEST_F(SavedGame, RestoreFailuresReportTheFileServicesErrors) {
  // Returns the error number of one restore, or 0 if it succeeds. Files are closed after a failure
  // so that one left open does not carry over into the next attempt.
  const auto error_of = [&]() {
    try {
      restore_game(w.game);
    } catch (const RunTimeError& error) {
      w.game.svc.files.close_all();
      return error.number;
    }
    return 0;
  };
  EXPECT_EQ(error_of(), err::file_not_found) << "no save";
  // Each step mends the fault before it and leaves the next one: a save that is too short, then a
  // full save without a table, then a table cut to 100 of its 223 bytes.
  write_file(kSaveFile, "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n");
  EXPECT_EQ(error_of(), err::input_past_end) << "seven numbers";
  write_file(kSaveFile, kNewGameSave);
  EXPECT_EQ(error_of(), err::file_not_found) << "no orb table";
  write_file(kOrbTableFile, robostat_file({}).substr(0, 100));
  EXPECT_EQ(error_of(), err::bad_file_mode) << "a short orb table";
}

// The save under a file system that fails at a chosen operation.
class FailedSave : public ::testing::Test {
 protected:
  FailedSave() : w(make_host(), Pictures::Solid) {}
  // Static because it runs in the constructor's initialiser list, before w exists.
  static std::unique_ptr<HostFiles> make_host() { return std::make_unique<FailingHostFiles>(); }
  // The cast holds because make_host creates a FailingHostFiles for this World.
  FailingHostFiles& host() { return static_cast<FailingHostFiles&>(w.host_files); }

  void SetUp() override {
    w.set_up_new_game();
    save_game(w.game);  // the old pair: a new game's
    old_save = read_file(kSaveFile).value_or("");
    old_table = read_file(kOrbTableFile).value_or("");
    // Changes both the saved numbers and the table, so the new pair differs from the old one in
    // each file.
    w.game.state.room = 37;
    w.game.state.strength = 84;
    w.game.robostat.at(37) = 9;
  }

  // Runs a save that fails as the file system is set; the report's closing of all files
  // follows, as after every failure.
  int failing_save() {
    // Gives the error number, or 0 when the save went through.
    try {
      save_game(w.game);
    } catch (const RunTimeError& error) {
      w.game.svc.files.close_all();
      return error.number;
    }
    return 0;
  }

  World w;
  std::string old_save;
  std::string old_table;
};

TEST_F(FailedSave, ADiskFullWhileWritingLeavesTheOldPairWhole) {
  host().reset();
  host().fail(FailingHostFiles::Kind::Write, 1, HostError::NoSpace);
  EXPECT_EQ(failing_save(), err::disk_full);
  // Confirms that the planned failure was reached and the error did not come from elsewhere.
  EXPECT_TRUE(host().fired());
  EXPECT_EQ(read_file(kSaveFile), old_save);
  EXPECT_EQ(read_file(kOrbTableFile), old_table);
  EXPECT_EQ(names_in(w.dir().path()), (std::set<std::string>{kSaveFile, kOrbTableFile}));
}

// First counts the writes, syncs and renames of an undisturbed save, then repeats the save once
// for each of them with that one operation failing. A new save beside an old table, or the
// reverse, matches neither pair and fails the test.
TEST_F(FailedSave, AFailureAtAnyStepLeavesEitherTheOldPairOrTheNewOne) {
  host().reset();
  save_game(w.game);  // counts the operations of one whole save
  const std::string new_save = read_file(kSaveFile).value_or("");
  const std::string new_table = read_file(kOrbTableFile).value_or("");
  // With equal contents the old and new pairs could not be told apart.
  ASSERT_NE(new_save, old_save);
  // The counts are copied here because the loop resets the host before each round.
  const std::pair<FailingHostFiles::Kind, int> kinds[] = {
      {FailingHostFiles::Kind::Write, host().count(FailingHostFiles::Kind::Write)},
      {FailingHostFiles::Kind::Sync, host().count(FailingHostFiles::Kind::Sync)},
      {FailingHostFiles::Kind::Rename, host().count(FailingHostFiles::Kind::Rename)}};
  // Without a counted write the loop would try no write failure and still pass.
  ASSERT_GT(kinds[0].second, 0);
  for (auto [kind, total] : kinds) {
    for (int nth = 1; nth <= total; ++nth) {
      // The round before may have ended with the new pair, so the old one is put back.
      write_file(kSaveFile, old_save);
      write_file(kOrbTableFile, old_table);
      host().reset();
      host().fail(kind, nth, HostError::Io);
      const int error = failing_save();
      const std::string save = read_file(kSaveFile).value_or(""),
                        table = read_file(kOrbTableFile).value_or("");
      const bool old_pair = save == old_save && table == old_table;
      const bool new_pair = save == new_save && table == new_table;
      EXPECT_TRUE(old_pair || new_pair) << "kind " << static_cast<int>(kind) << " nth " << nth;
      // An error together with the new pair is accepted, since the failing operation may come
      // after both files were replaced.
      if (!new_pair) {
        EXPECT_NE(error, 0) << "a save that kept the old pair must say so";
      }
      EXPECT_EQ(names_in(w.dir().path()), (std::set<std::string>{kSaveFile, kOrbTableFile}))
          << "kind " << static_cast<int>(kind) << " nth " << nth;
    }
  }
}

}  // namespace
}  // namespace qm::test
