// A win remembered: the time a game took as the passes are paced, the best time's file
// read back and refused when damaged, and the words the title shows.
#include "hosts/common/win_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/failing_host_files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// A normal pass counts 2 hundredths and a slow one 4, so 100 normal and 10 slow passes make 200 +
// 40 = 240. The pass started before the first room would have made it 242. The strength is not
// tallied but handed in when the figures are asked for.
TEST(WinTally, CountsPacedPassesAndRoomsFromTheFirstRoomOfANewGame) {
  WinTally tally;
  tally.menu_key("x");  // the title's key
  tally.menu_key("1");
  tally.pass_started(false);  // no game yet: not counted
  EXPECT_FALSE(tally.in_game());
  tally.room_entered();
  for (int i = 0; i < 100; ++i) tally.pass_started(false);
  for (int i = 0; i < 10; ++i) tally.pass_started(true);
  tally.room_entered();
  tally.room_entered();
  EXPECT_FALSE(tally.restored());
  EXPECT_EQ(tally.figures(64), (WinFigures{240, 3, 64}));
}

// The menu key alone marks the game as restored. Its one normal pass after the room counts 2
// hundredths. With no earlier best any new game would win, so the last check shows that the
// restored flag by itself refuses it.
TEST(WinTally, ARestoredGameCountsFromItsRestoreAndIsNoBest) {
  WinTally tally;
  tally.menu_key("2");
  tally.room_entered();
  tally.pass_started(false);
  EXPECT_TRUE(tally.restored());
  EXPECT_EQ(tally.figures(10), (WinFigures{2, 1, 10}));
  EXPECT_FALSE(is_new_best(tally.figures(10), std::nullopt, tally.restored()));
}

TEST(BestTime, TimesReadAsTheyAreShown) {
  struct Row {
    std::int64_t hundredths;
    const char* text;
  };
  for (const Row& row :
       {Row{0, "0:00.00"}, Row{19240, "3:12.40"}, Row{5999, "0:59.99"}, Row{372304, "1:02:03.04"},
        Row{360000, "1:00:00.00"}, Row{kLongestPlayedTime, "100000:00:00.00"}}) {
    EXPECT_EQ(played_time_text(row.hundredths), row.text);
    const WinFigures won{row.hundredths, 7, 3};
    EXPECT_EQ(parse_best_time(format_best_time(won)), won) << format_best_time(won);
  }
  EXPECT_EQ(format_best_time({19240, 23, 64}),
            "# Quellmarsh's best time, written by the game after a faster win.\n"
            "time = 3:12.40\nrooms = 23\nstrength = 64\n");
}

TEST(BestTime, ADamagedFileIsNoBestTime) {
  for (const char* text :
       {"", "# nothing\n", "time = 3:12\n", "time = 3:72.00\n", "time = 12.40\n", "time = 3:12.4\n",
        "time = -1:00.00\n", "time = 3:12.40\nrooms = many\n", "time 3:12.40\n",
        "time = 1:2:3:04.00\n", "\x89PNG\r\n",
        // Past the longest time, and past what a whole number holds.
        "time = 100000:00:00.01\n", "time = 999999999999999999:00:00.00\n",
        "time = 9223372036854775807:00.00\n", "time = 99999999999999999999999:00.00\n"}) {
    EXPECT_EQ(parse_best_time(text), std::nullopt) << text;
  }
  // Unknown names and blanks are fine, so a newer file still reads.
  EXPECT_EQ(parse_best_time("\n time=1:00.00 \r\nmode = hard\n"), (WinFigures{6000, 0, 0}));
}

TEST(WinWords, SayTheRunBesideTheBestSoFar) {
  const WinFigures won{19240, 23, 64};
  struct Row {
    std::optional<WinFigures> best;
    bool restored;
    bool new_best;
    const char* words;
  };
  // A new best must be strictly faster: the tie at 19240 keeps the old one. A restored game is
  // refused both when it beats the best (19240 against 20000) and when there is none, and the
  // words differ between the two.
  const Row rows[] = {
      {std::nullopt, false, true,
       "You won in 3:12.40, 23 rooms entered, strength 64 left; a new best time"},
      {WinFigures{20000, 30, 1}, false, true,
       "You won in 3:12.40, 23 rooms entered, strength 64 left; a new best time"},
      {WinFigures{17810, 20, 90}, false, false,
       "You won in 3:12.40, 23 rooms entered, strength 64 left; best 2:58.10"},
      {WinFigures{19240, 20, 90}, false, false,
       "You won in 3:12.40, 23 rooms entered, strength 64 left; best 3:12.40"},
      {WinFigures{20000, 30, 1}, true, false,
       "You won in 3:12.40, 23 rooms entered, strength 64 left; best 3:20.00 (a restored game "
       "does not count)"},
      {std::nullopt, true, false,
       "You won in 3:12.40, 23 rooms entered, strength 64 left; a restored game does not "
       "count for the best time"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(is_new_best(won, row.best, row.restored), row.new_best) << row.words;
    EXPECT_EQ(win_words(won, row.best, row.restored), row.words);
  }
  // A single room takes the singular, and seconds below ten keep their leading zero.
  EXPECT_EQ(win_words({168, 1, 100}, std::nullopt, false),
            "You won in 0:01.68, 1 room entered, strength 100 left; a new best time");
}

// What each host does after a win, against the file it keeps: read, words, a new best
// written over the old one, and nothing written otherwise.
TEST(RememberWin, KeepsOnlyANewBestAndSaysTheBestBefore) {
  const WinFigures best{19240, 23, 64};
  struct Row {
    const char* name;
    std::optional<std::string> file;  // the best time's file before the win
    WinFigures won;
    bool restored;
    bool new_best;
    std::optional<WinFigures> best_before;
    std::optional<WinFigures> kept;  // the file after
  };
  const Row rows[] = {
      {"the first win", std::nullopt, best, false, true, std::nullopt, best},
      {"faster", format_best_time({20000, 30, 1}), best, false, true, WinFigures{20000, 30, 1},
       best},
      {"slower", format_best_time({17810, 20, 90}), best, false, false, WinFigures{17810, 20, 90},
       WinFigures{17810, 20, 90}},
      {"a restored game keeps no best", std::nullopt, best, true, false, std::nullopt,
       std::nullopt},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    const std::string path = (dir / kBestTimeFile).string();
    if (row.file) test::write_file(path, *row.file);
    auto files = make_posix_files();
    const WinRemembered remembered = remember_win(*files, path, row.won, row.restored);
    EXPECT_EQ(remembered.new_best, row.new_best) << row.name;
    EXPECT_EQ(remembered.best_before, row.best_before) << row.name;
    EXPECT_EQ(remembered.words, win_words(row.won, row.best_before, row.restored)) << row.name;
    EXPECT_EQ(remembered.error, "") << row.name;
    const std::optional<std::string> after = test::read_file(path);
    EXPECT_EQ(after ? parse_best_time(*after) : std::nullopt, row.kept) << row.name;
    EXPECT_EQ(dir.names().size(), row.kept ? 1u : 0u) << row.name << ": a temporary left";
  }
}

// A best time's file that is there but holds no best time, or is no file at all: said,
// never taken for none, never written over, and no new best claimed.
TEST(RememberWin, AFileThatCannotBeReadIsSaidAndLeftAsItIs) {
  struct Row {
    const char* name;
    std::function<void(const std::string& path)> lay_out;
    const char* why;  // in the error line, after the path
  };
  auto text = [](std::string bytes) {
    return [bytes](const std::string& path) { test::write_file(path, bytes); };
  };
  const Row rows[] = {
      {"empty", text(""), " holds no best time"},
      {"garbage", text("time = soon\n"), " holds no best time"},
      {"escapes", text("time = \x1b[2J3:12.40\n"), " holds no best time"},
      {"a time past a whole number", text("time = 999999999999999999:00:00.00\n"),
       " holds no best time"},
      {"10 MB", text(std::string(10 << 20, '#')), ": larger than 4096 bytes"},
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); },
       ": Not a regular file"},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       ": Not a regular file"},
      {"a link to /dev/zero",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       ": Not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    const std::string path = (dir / kBestTimeFile).string();
    row.lay_out(path);
    const auto kind = std::filesystem::symlink_status(path).type();
    const std::optional<std::string> before =
        kind == std::filesystem::file_type::regular ? test::read_file(path) : std::nullopt;
    auto files = make_posix_files();
    const WinRemembered remembered = remember_win(*files, path, {19240, 23, 64}, false);
    EXPECT_FALSE(remembered.new_best);
    EXPECT_EQ(remembered.best_before, std::nullopt);
    EXPECT_EQ(remembered.words,
              "You won in 3:12.40, 23 rooms entered, strength 64 left; the best time kept "
              "cannot be read");
    EXPECT_THAT(remembered.error, ::testing::HasSubstr(path + row.why));
    EXPECT_THAT(remembered.error, ::testing::HasSubstr("left as it is"));
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
    if (before) {
      EXPECT_EQ(test::read_file(path), before);
    }
    EXPECT_EQ(dir.names().size(), 1u) << "a temporary left";
  }
}

TEST(RememberWin, AFailedWriteLeavesTheOldBestAndSaysWhy) {
  test::TempDir dir;
  const std::string path = (dir / kBestTimeFile).string();
  const std::string old = format_best_time({20000, 30, 1});
  test::write_file(path, old);
  test::FailingHostFiles files;
  files.fail(test::FailingHostFiles::Kind::Rename, 1, HostError::NoSpace);
  const WinRemembered remembered = remember_win(files, path, {19240, 23, 64}, false);
  EXPECT_TRUE(remembered.new_best);
  EXPECT_EQ(remembered.words,
            "You won in 3:12.40, 23 rooms entered, strength 64 left; a new best time, but it "
            "could not be kept");
  EXPECT_EQ(remembered.error, "cannot write " + path + ": No space left on device");
  EXPECT_EQ(test::read_file(path), old);
}

}  // namespace
}  // namespace qm
