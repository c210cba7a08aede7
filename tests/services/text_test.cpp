/*
 * Checks text output through Text onto a Screen, both as stored characters and as drawn pixels.
 * Text moves the screen's cursor and uses its colour, so each test places the cursor, prints, then
 * reads rows, pixels and cursor back from the screen. The rules under test are the fit check
 * before an item, the wrap held back at the end of a row, and scrolling in a window that leaves
 * out the bottom row.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen_helpers.h"
#include "services/fonts.h"
#include "services/text.h"
#include "support/case_names.h"

namespace qm {
namespace {

using testing::expect_error;

class TextTest : public ::testing::Test {
 protected:
  // Mode 12 gives 80 columns and 30 rows of cells 8 wide and 16 high, which the numbers in the
  // tests below rely on.
  void SetUp() override { screen.set_screen_mode(12); }
  std::string row(int r) const { return screen.text_rows()[static_cast<std::size_t>(r - 1)]; }
  // The row's characters without the blanks at its end.
  std::string trimmed(int r) const {
    // A blank row gives npos, and npos + 1 wraps to 0, so the result is empty.
    std::string s = row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  void at(int r, int c) { text.set_text_cursor(r, c); }
  // Column 81 is a valid expectation: it means that the row is full and the wrap has not happened
  // yet.
  void expect_cursor(int r, int c) const {
    EXPECT_EQ(screen.cursor_row(), r);
    EXPECT_EQ(screen.cursor_column(), c);
  }
  // Whether text cell (r, c) shows ch in colour ink on black.
  bool shows(int r, int c, char ch, int ink) const {
    const int h = screen.info().cell_height;
    const std::uint8_t* glyph = glyph_rows(h, static_cast<unsigned char>(ch));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 8; ++x) {
        // The top bit is the leftmost pixel. Pixels outside the glyph must be 0, so a cell whose
        // background was not painted fails too.
        int want = (glyph[y] & (0x80 >> x)) ? ink : 0;
        // Cells count from 1 and pixels from 0: cell (3, 10) in mode 12 starts at x = 72, y = 32.
        if (screen.read_pixel((c - 1) * 8 + x, (r - 1) * h + y) != want) return false;
      }
    return true;
  }
  // Declared before text, which is built on it.
  Screen screen;
  Text text{screen};
};

TEST_F(TextTest, PrintsInTheTextColourAtTheCursor) {
  text.set_text_color(4);
  at(3, 10);
  text.print_text("Ab");
  EXPECT_TRUE(shows(3, 10, 'A', 4));
  EXPECT_TRUE(shows(3, 11, 'b', 4));
  EXPECT_EQ(row(3).substr(9, 2), "Ab");
  expect_cursor(3, 12);
}

TEST_F(TextTest, CharacterCellIsRepaintedWholly) {
  // Fills exactly the first cell, so printing a blank has to clear all 128 of its pixels.
  screen.fill_box(0, 0, 7, 15, 9);
  text.print_text(" ");
  EXPECT_TRUE(shows(1, 1, ' ', 15));
  EXPECT_EQ(testing::lit_pixels(screen), 0);
}

struct FitCase {
  int column;
  int length;
  int start_row, start_column;  // where the item's first character lands
  int end_row, end_column;      // the cursor afterwards
};

// GoogleTest finds this overload by the argument's namespace and uses it to show the case.
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << "column_" + std::to_string(c.column) + "_length_" + std::to_string(c.length);
}

class FitCheckTest : public TextTest, public ::testing::WithParamInterface<FitCase> {};

// Column 76 leaves 5 columns: 5 characters fit, 6 go to the next row. An item longer than a row is
// split: 100 characters from column 1 put 80 on row 5 and 20 on row 6, which leaves the cursor at
// column 21.
TEST_P(FitCheckTest, ItemMovesToTheNextRowWhenItDoesNotFit) {
  const FitCase& c = GetParam();
  at(5, c.column);
  std::string item(static_cast<std::size_t>(c.length), 'x');
  // Marks the first character, so that the check finds where the item starts and not just some
  // part of it.
  item[0] = 'S';
  text.print_text(item);
  EXPECT_EQ(row(c.start_row)[static_cast<std::size_t>(c.start_column - 1)], 'S');
  expect_cursor(c.end_row, c.end_column);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitCheckTest,
    ::testing::Values(FitCase{76, 6, 6, 1, 6, 7},    // does not fit: the next row
                      FitCase{76, 5, 5, 76, 5, 81},  // fits exactly: the wrap is pending
                      FitCase{80, 1, 5, 80, 5, 81},
                      FitCase{1, 100, 5, 1, 6, 21},  // at column 1 there is no fit check
                      FitCase{1, 80, 5, 1, 5, 81},
                      FitCase{41, 81, 6, 1, 7, 2}));  // too long even for a whole row

TEST_F(TextTest, PendingWrapResolvesAtTheNextCharacter) {
  at(2, 1);
  text.print_text(std::string(80, 'a'));
  expect_cursor(2, 81);
  text.print_text("");  // nothing to print: the cursor stays past the end
  expect_cursor(2, 81);
  text.print_text("b");
  EXPECT_EQ(trimmed(3), "b");
  expect_cursor(3, 2);
}

// The line end takes the place of the pending wrap. If both took effect, the text would go on at
// row 4 and leave row 3 empty.
TEST_F(TextTest, FullRowThenLineEndLeavesNoEmptyRow) {
  at(2, 1);
  text.print_text_line(std::string(80, 'a'));
  expect_cursor(3, 1);
  text.print_text_line("next");
  EXPECT_EQ(trimmed(3), "next");
  expect_cursor(4, 1);
}

TEST_F(TextTest, PrintNumberHasBlankSignAndTrailingBlank) {
  at(1, 74);
  text.print_number(123);
  // The blank for the sign, three digits and the trailing blank fill columns 74 to 78.
  EXPECT_EQ(row(1).substr(73, 5), " 123 ");
  expect_cursor(1, 79);

  at(2, 1);
  text.print_number(-3);
  text.print_number(0.5f);
  text.print_number(100000000);
  // Two blanks between numbers are the trailing blank of one and the sign blank of the next. The
  // widths 3, 4 and 7 add up to 14, so the cursor ends at column 15.
  EXPECT_EQ(trimmed(2), "-3  .5  1E+08");
  expect_cursor(2, 15);

  at(3, 1);
  text.print_number_line(13.25f);
  EXPECT_EQ(trimmed(3), " 13.25");
  expect_cursor(4, 1);
}

TEST_F(TextTest, NumberFitCheckCountsTheTrailingBlank) {
  at(1, 77);  // 4 columns left, " 123 " needs 5
  text.print_number(123);
  EXPECT_EQ(trimmed(2), " 123");
  // From column 76 exactly 5 columns are left, so the number stays on the row with its trailing
  // blank in column 80.
  at(3, 76);
  text.print_number(123);
  EXPECT_EQ(row(3).substr(75), " 123 ");
}

TEST_F(TextTest, LineEndOnTheLastWindowRowScrolls) {
  // Each row is placed by the cursor and printed without a line end, so nothing scrolls before the
  // test asks for it.
  for (int r = 1; r <= 29; ++r) {
    at(r, 1);
    text.print_text("row " + std::to_string(r));
  }
  at(30, 1);
  text.print_text("status");
  // Pixels must scroll with the text: this box at y 16 to 31 moves up one cell to y 0 to 15.
  screen.fill_box(600, 16, 639, 31, 12);    // a picture in text row 2
  screen.fill_box(600, 464, 639, 479, 13);  // and one in row 30
  at(29, 7);
  text.line_end();

  expect_cursor(29, 1);
  EXPECT_EQ(trimmed(1), "row 2");
  EXPECT_EQ(trimmed(28), "row 29");
  EXPECT_EQ(trimmed(29), "");
  EXPECT_EQ(trimmed(30), "status");  // row 30 lies outside the window
  testing::Span moved = testing::span_of(screen, 12);
  EXPECT_EQ(moved.top, 0);
  EXPECT_EQ(moved.bottom, 15);
  testing::Span kept = testing::span_of(screen, 13);
  EXPECT_EQ(kept.top, 464);
  EXPECT_EQ(kept.count, 40 * 16);
  for (int y = 448; y < 464; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(screen.read_pixel(x, y), 0) << x << "," << y;
  EXPECT_TRUE(shows(1, 1, 'r', 15));
}

TEST_F(TextTest, LineEndOnRowThirtyScrollsAndLandsOnRowTwentyNine) {
  at(29, 1);
  text.print_text("last window row");
  at(30, 1);
  // Row 30 lies below the window, yet its line end scrolls rows 1 to 29 and puts the cursor on row
  // 29. The text on row 30 itself stays.
  text.print_text_line("bottom");
  expect_cursor(29, 1);
  EXPECT_EQ(trimmed(28), "last window row");
  EXPECT_EQ(trimmed(30), "bottom");
  text.print_text("after");
  EXPECT_EQ(trimmed(29), "after");
}

TEST_F(TextTest, WrapOnRowThirtyContinuesOnRowTwentyNine) {
  at(30, 76);
  text.print_text("123456");  // does not fit: line end first
  EXPECT_EQ(trimmed(29), "123456");
  expect_cursor(29, 7);
}

TEST_F(TextTest, ManyLinesKeepScrolling) {
  for (int i = 1; i <= 100; ++i) text.print_text_line("line " + std::to_string(i));
  EXPECT_EQ(trimmed(28), "line 100");
  EXPECT_EQ(trimmed(1), "line 73");
  expect_cursor(29, 1);
}

TEST_F(TextTest, ClearScreenForgetsTheText) {
  text.print_text_line("hello");
  screen.clear_screen();
  for (const std::string& r : screen.text_rows()) EXPECT_EQ(r, std::string(80, ' '));
}

TEST_F(TextTest, CursorLimits) {
  // The last row allowed is the screen's last, not the window's: row 30 in mode 12 and row 25 in
  // modes 0, 7 and 9. A refused position leaves the cursor where it was.
  struct Case {
    int mode, row, column;
    bool ok;
  } cases[] = {{12, 1, 1, true},   {12, 29, 80, true}, {12, 30, 1, true},  {12, 0, 1, false},
               {12, 31, 1, false}, {12, 1, 0, false},  {12, 1, 81, false}, {9, 24, 1, true},
               {9, 25, 80, true},  {9, 26, 1, false},  {7, 25, 40, true},  {7, 1, 41, false},
               {0, 25, 80, true},  {0, 26, 1, false}};
  for (const Case& c : cases) {
    Screen s;
    // A new screen is already the host text screen, so mode 0 needs no call.
    if (c.mode != 0) s.set_screen_mode(c.mode);
    Text t(s);
    if (c.ok) {
      t.set_text_cursor(c.row, c.column);
      EXPECT_EQ(s.cursor_row(), c.row);
      EXPECT_EQ(s.cursor_column(), c.column);
    } else {
      expect_error([&] { t.set_text_cursor(c.row, c.column); }, 5, ErrorSite::SetTextCursor);
      EXPECT_EQ(s.cursor_row(), 1);
    }
  }
}

TEST_F(TextTest, ColourLimits) {
  text.set_text_color(0);
  text.set_text_color(15);
  EXPECT_EQ(screen.text_color(), 15);
  expect_error([&] { text.set_text_color(16); }, 5, ErrorSite::SetTextColor);
  expect_error([&] { text.set_text_color(-1); }, 5, ErrorSite::SetTextColor);
  // The refused colours must not replace the last good one.
  EXPECT_EQ(screen.text_color(), 15);
}

TEST(TextModeTest, ModeSevenHasFortyColumnsOfEightByEight) {
  Screen screen;
  screen.set_screen_mode(7);
  Text text(screen);
  // From column 1 there is no fit check: 40 characters fill row 1 and 5 go to row 2, which leaves
  // the cursor at column 6.
  text.print_text(std::string(45, 'w'));
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 6);
  int ink = 0;  // the 'w' of column 40 is drawn
  for (int y = 0; y < 8; ++y)
    for (int x = 39 * 8; x < 320; ++x) ink += screen.read_pixel(x, y) == 15;
  EXPECT_GT(ink, 4);
  EXPECT_EQ(screen.text_rows()[0], std::string(40, 'w'));
}

TEST(TextModeTest, HostScreenPrintsAndScrollsItsTwentyFourRows) {
  Screen screen;  // no mode set
  Text text(screen);
  for (int i = 1; i <= 30; ++i) text.print_text_line(std::to_string(i));
  // The window is rows 1 to 24. After 23 lines the cursor is on row 24 and the other 7 lines
  // scroll, so "30" ends up on row 23.
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.text_rows()[22].substr(0, 2), "30");
}

TEST(TextModeTest, ModeNineCellsAreFourteenHigh) {
  Screen screen;
  screen.set_screen_mode(9);
  Text text(screen);
  text.set_text_cursor(25, 1);
  text.print_text("|");
  testing::Span bar = testing::span_of(screen, 15);
  EXPECT_GT(bar.count, 0);
  // Row 25 covers y = 336 to 349, which ends exactly at the last line of the 350-line screen.
  EXPECT_GE(bar.top, 24 * 14);
  EXPECT_LE(bar.bottom, 349);
}

}  // namespace
}  // namespace qm
