// Text output at 1-based text positions: colour, cursor, printing with the fit check, the
// pending wrap past the last column and the scrolling text window; the number text form.
#pragma once

#include <string>
#include <string_view>

#include "services/screen.h"

namespace qm {

// " 123", "-3", " .5", " 1E+08", " 1.234567E-02": the sign (blank or "-") and the number.
std::string number_text(float value);

class Text {
 public:
  explicit Text(Screen& screen) : screen_(screen) {}

  void set_text_color(int colour);            // 0..15, else error 5
  void set_text_cursor(int row, int column);  // window rows or the last row, else error 5
  void print_text(std::string_view text);
  void print_text_line(std::string_view text);
  void print_number(float value);  // number_text and one trailing blank
  void print_number_line(float value);
  void line_end();
  // Prints characters without the fit check (echo of line input).
  void put_characters(std::string_view text);

 private:
  void print_item(std::string_view text);
  Screen& screen_;
};

}  // namespace qm
