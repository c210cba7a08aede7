/*
 * Prints text at the cursor, which the Screen object holds; nothing is buffered here. Items pass
 * through print_item, which first moves one that does not fit to a new line, then put_characters,
 * which draws and advances. The column may stand one past the last until the next character or
 * line_end resolves it.
 */
#include "services/text.h"

#include <string>

#include "services/run_time_error.h"

namespace qm {

void Text::set_text_color(int colour) {
  if (colour < 0 || colour > 15) raise(err::illegal_function_call, ErrorSite::SetTextColor);
  screen_.set_text_color_unchecked(colour);
}

void Text::set_text_cursor(int row, int column) {
  const ModeInfo& info = screen_.info();
  bool row_ok = (row >= 1 && row <= info.window_rows) || row == info.rows;
  if (!row_ok || column < 1 || column > info.columns)
    raise(err::illegal_function_call, ErrorSite::SetTextCursor);
  screen_.set_cursor_unchecked(row, column);
}

void Text::line_end() {
  const ModeInfo& info = screen_.info();
  int row = screen_.cursor_row();
  // The last row of the window, and the row below it, scroll the window.
  if (row >= info.window_rows) {
    screen_.scroll_text_window();
    row = info.window_rows;
  } else {
    ++row;
  }
  screen_.set_cursor_unchecked(row, 1);
}

void Text::put_characters(std::string_view text) {
  for (char ch : text) {
    if (screen_.cursor_column() > screen_.info().columns) line_end();  // the pending wrap
    screen_.draw_character(screen_.cursor_row(), screen_.cursor_column(), ch);
    screen_.set_cursor_unchecked(screen_.cursor_row(), screen_.cursor_column() + 1);
  }
}

void Text::print_item(std::string_view text) {
  int left = screen_.info().columns - screen_.cursor_column() + 1;
  // At column 78 of 80, left is 3, so four characters start a new line. From column 1 a longer
  // text stays, as a new line gives no more room, and put_characters wraps it.
  if (static_cast<int>(text.size()) > left && screen_.cursor_column() != 1) line_end();
  put_characters(text);
}

void Text::print_text(std::string_view text) {
  print_item(text);
}

void Text::print_text_line(std::string_view text) {
  print_item(text);
  line_end();
}

void Text::print_number(float value) {
  // The trailing blank counts in the fit check.
  print_item(number_text(value) + ' ');
}

void Text::print_number_line(float value) {
  print_number(value);
  line_end();
}

}  // namespace qm
