// Line input from the keyboard with echo: read_text_input.
#pragma once

#include <string>
#include <string_view>

#include "services/keyboard.h"
#include "services/text.h"

namespace qm {

class LineInput {
 public:
  LineInput(Text& text, Screen& screen, Keyboard& keyboard)
      : text_(text), screen_(screen), keyboard_(keyboard) {}

  // Prompt as passed, echo, Backspace, Tab to the next multiple of 8, Enter; trimmed;
  // a leading double quote takes the text up to the next one; a comma gives
  // "Redo from start" and the prompt again; Ctrl+C raises the break.
  std::string read_text_input(std::string_view prompt);

 private:
  Text& text_;
  Screen& screen_;
  Keyboard& keyboard_;
};

}  // namespace qm
