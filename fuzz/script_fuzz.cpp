// The headless run's script parser on any text. A script either parses whole or names its
// first bad line; what parses must hold together: key presses that name themselves back,
// clock times that format and parse back, counts and steps within their limits.
#include <string>
#include <string_view>

#include "harness.h"
#include "script/script.h"

namespace qm::fuzz {
namespace {

// Parses the input as a script and holds the result against facts worked out apart from the
// parser. This function counts the lines itself, which bounds the line numbers of both errors and
// parsed lines. Each parsed line is then checked by its command, with key presses going through
// check_press to be named and parsed back.
int line_count(std::string_view text) {
  int lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ++lines;
    // Text after the last line feed counts as a line, but a closing line feed starts no new one:
    // "a\nb" and "a\nb\n" both give 2, and empty text gives 0.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

void check_press(const KeyPress& press) {
  const std::string name = key_name(press.key_string);
  if (press.key_string.empty()) return;  // Shift: no key string, named "shift" in scripts
  const auto back = key_press_of_name(name);
  fuzz_check(back.has_value(), "a key name that does not parse back");
  // Compares the key strings, not the names, so a key may have more than one name in scripts.
  fuzz_check(back->key_string == press.key_string, "a key name that gives another key");
}

}  // namespace
}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedScript parsed = parse_script(text);
  const int lines = line_count(text);
  if (parsed.error) {
    // For empty text the count is 0, so no line number can pass and the parser must accept it.
    fuzz_check(parsed.error->line >= 1 && parsed.error->line <= lines,
               "an error on a line the script does not have");
    fuzz_check(!parsed.error->message.empty(), "an error without a message");
    fuzz_check(parsed.script.lines.empty(), "a bad script kept some of its lines");
    return 0;
  }
  int previous = 0;
  for (const ScriptLine& line : parsed.script.lines) {
    // Numbers must rise but may skip, so lines that yield no command can leave gaps. Starting from
    // 0 makes the first number at least 1.
    fuzz_check(line.number > previous && line.number <= lines, "line numbers out of order");
    previous = line.number;
    switch (line.command) {
      case ScriptCommand::Key:
      case ScriptCommand::Type:
        fuzz_check(!line.presses.empty(), "a key or type line without a press");
        for (const KeyPress& press : line.presses) check_press(press);
        break;
      case ScriptCommand::Passes:
        fuzz_check(line.count >= 1 && line.count <= kMaxPassCount, "a pass count out of range");
        break;
      case ScriptCommand::Clock: {
        fuzz_check(line.hundredths >= 0 && line.hundredths < kDayHundredths,
                   "a clock time outside the day");
        const auto back = parse_clock_time(format_clock(line.hundredths));
        fuzz_check(back && *back == line.hundredths, "a clock time that formats differently");
        break;
      }
      case ScriptCommand::ClockStep:
        fuzz_check(line.hundredths >= 0 && line.hundredths <= kMaxClockStep,
                   "a clock step out of range");
        // Starts from the last hundredth of the day, where any step above 0 crosses midnight and
        // the clock has to wrap.
        fuzz_check(advance_clock(kDayHundredths - 1, line.hundredths) < kDayHundredths,
                   "the clock left the day");
        break;
      case ScriptCommand::Shot:
      case ScriptCommand::Report:
        fuzz_check(!line.file.empty(), "a shot or report line without its file");
        for (const char c : line.file) {
          // Plain char may be signed: byte 0xE9 would then be -23 and fail the test, while as
          // unsigned it is 233 and passes.
          const auto code = static_cast<unsigned char>(c);
          fuzz_check(code >= 32 && code != 127, "a control character in a file name");
        }
        break;
    }
  }
  return 0;
}
