// A win remembered: the time a game took as the passes are paced, the best time's file
// read back and refused when damaged, and the words the title shows.
#include "hosts/common/win_record.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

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
  for (const Row& row : {Row{0, "0:00.00"}, Row{19240, "3:12.40"}, Row{5999, "0:59.99"},
                         Row{372304, "1:02:03.04"}}) {
    EXPECT_EQ(played_time_text(row.hundredths), row.text);
    const WinFigures won{row.hundredths, 7, 3};
    EXPECT_EQ(parse_best_time(format_best_time(won)), won) << format_best_time(won);
  }
  EXPECT_EQ(format_best_time({19240, 23, 64}),
            "# Quellmarsh's best time, written by the game after a faster win.\n"
            "time = 3:12.40\nrooms = 23\nstrength = 64\n");
}

TEST(BestTime, ADamagedFileIsNoBestTime) {
  for (const char* text : {"", "# nothing\n", "time = 3:12\n", "time = 3:72.00\n",
                           "time = 12.40\n", "time = 3:12.4\n", "time = -1:00.00\n",
                           "time = 3:12.40\nrooms = many\n", "time 3:12.40\n",
                           "time = 1:2:3:04.00\n", "\x89PNG\r\n"}) {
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
  EXPECT_EQ(win_words({168, 1, 100}, std::nullopt, false),
            "You won in 0:01.68, 1 room entered, strength 100 left; a new best time");
}

}  // namespace
}  // namespace qm
