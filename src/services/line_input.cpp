#include "services/line_input.h"

#include "services/run_time_error.h"

namespace qm {

namespace {

// The longest line accepted; further characters are ignored.
constexpr std::size_t kLongestLine = 255;

constexpr char kBackspace = 8;
constexpr char kTab = 9;
constexpr char kEnter = 13;

std::string_view trim(std::string_view line) {
  const char* blanks = " \t";
  std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string LineInput::read_text_input(std::string_view prompt) {
  struct Reading {
    Keyboard& keyboard;
    explicit Reading(Keyboard& k) : keyboard(k) { keyboard.set_reading_line(true); }
    ~Reading() { keyboard.set_reading_line(false); }
  } reading(keyboard_);
  for (;;) {
    text_.print_text(prompt);
    std::string line;
    for (;;) {
      keyboard_.wait_until_key_queued();
      std::string key = keyboard_.poll_key();
      if (key.size() != 1) continue;  // keys without a character do not edit the line
      const char ch = key[0];
      if (ch == kEnter) break;
      if (ch == kBreakCharacter) raise(0, ErrorSite::LineInput);
      if (ch == kBackspace) {
        if (line.empty()) continue;
        line.pop_back();
        // Step back over the echoed character, to the previous row after a wrap, and blank it.
        int row = screen_.cursor_row(), column = screen_.cursor_column() - 1;
        if (column < 1 && row > 1) {
          --row;
          column = screen_.info().columns;
        }
        if (column < 1) column = 1;
        screen_.draw_character(row, column, ' ');
        screen_.set_cursor_unchecked(row, column);
      } else if (ch == kTab) {
        do {
          if (line.size() == kLongestLine) break;
          line += ' ';
          text_.put_characters(" ");
        } while (line.size() % 8 != 0);
      } else if (static_cast<unsigned char>(ch) >= 32 && ch != 127) {
        if (line.size() == kLongestLine) continue;
        line += ch;
        text_.put_characters(key);
      }
    }
    text_.line_end();

    std::string_view answer = trim(line);
    std::string_view rest = answer;  // the part where a comma asks for the line again
    if (!answer.empty() && answer.front() == '"') {
      std::size_t close = answer.find('"', 1);
      rest = close == std::string_view::npos ? std::string_view{} : answer.substr(close + 1);
      answer = answer.substr(1, close == std::string_view::npos ? close : close - 1);
    }
    if (rest.find(',') == std::string_view::npos) return std::string(answer);
    text_.line_end();
    text_.print_text("Redo from start");
    text_.line_end();
  }
}

}  // namespace qm
