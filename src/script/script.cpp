#include "script/script.h"

#include <array>
#include <cstdio>

#include "services/key_codes.h"
#include "services/quoting.h"
#include "services/whole_file.h"

namespace qm {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

struct NamedKey {
  std::string_view name;
  std::string key_string;
};

// Built on the first call and searched both ways, by name and by key string. The entry for shift
// has an empty key string, so its press carries no characters.
const std::array<NamedKey, 11>& named_keys() {
  static const std::array<NamedKey, 11> keys{{
      {"up", extended_key(kScanUp)},
      {"down", extended_key(kScanDown)},
      {"left", extended_key(kScanLeft)},
      {"right", extended_key(kScanRight)},
      {"space", " "},
      {"enter", character_key(kEnterCharacter)},
      {"esc", character_key(kEscapeCharacter)},
      {"backspace", character_key(kBackspaceCharacter)},
      {"tab", character_key(kTabCharacter)},
      {"ctrl-c", character_key(kBreakCharacter)},
      {"shift", ""},
  }};
  return keys;
}

// Decimal digits only, at most max_digits of them.
std::optional<std::int64_t> parse_digits(std::string_view text, std::size_t max_digits) {
  // An empty text is no number. The callers allow 13 digits at most, so the value built below
  // cannot overflow 64 bits.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> parse_code(std::string_view name, std::string_view prefix) {
  // substr clips at the end of a shorter name, which then fails to match. With the prefix ext:,
  // the name ext:72 gives 72, while ext:256 and a bare ext: give nothing.
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto code = parse_digits(name.substr(prefix.size()), 3);
  if (!code || *code > 255) return std::nullopt;
  return static_cast<int>(*code);
}

// The words are views into the line, not copies: they last only as long as its text, and
// parse_line relies on this to find the offset of the command.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // Trailing blanks leave start at the end of the line, and no empty word is added for them.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string quoted(std::string_view word) {
  return "'" + quote_safely(word) + "'";
}

using Words = std::vector<std::string_view>;

// shot FILE, report FILE.
std::string parse_file(const Words& words, ScriptLine& out) {
  const std::string command(words.front());
  if (words.size() == 1) return command + " needs a file name";
  if (words.size() > 2) return command + " takes one file name";
  // A NUL would end the name where the host reads it: "a.001<NUL>.png" would write a.001.
  for (char c : words[1]) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) {
      return command + ": the file name holds the control character code " + std::to_string(code);
    }
  }
  out.file = std::string(words[1]);
  return {};
}

std::string parse_key(const Words& words, ScriptLine& out) {
  if (words.size() == 1) return "key needs at least one key name";
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto press = key_press_of_name(words[i]);
    if (!press) return "unknown key name " + quoted(words[i]);
    out.presses.push_back(*press);
  }
  return {};
}

// type TEXT: the rest of the line after "type" and one blank, blanks kept.
std::string parse_type(std::string_view line, std::string_view command, ScriptLine& out) {
  const std::size_t end = static_cast<std::size_t>(command.data() - line.data()) + 4;
  const std::string_view text = end < line.size() ? line.substr(end + 1) : std::string_view{};
  if (text.empty()) return "type needs text";
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c != '\t' && (code < 32 || code > 126)) {
      return "type: character code " + std::to_string(code) + " cannot be typed (use a key line)";
    }
    out.presses.push_back(KeyPress{std::string(1, c)});
  }
  return {};
}

std::string parse_passes(const Words& words, ScriptLine& out) {
  if (words.size() == 1) return "passes needs a count";
  if (words.size() > 2) return "passes takes one count";
  auto count = parse_digits(words[1], 13);
  if (!count || *count < 1) {
    return "bad pass count " + quoted(words[1]) + " (want a whole number from 1)";
  }
  if (*count > kMaxPassCount) {
    return "pass count " + quoted(words[1]) + " is too large (at most " +
           std::to_string(kMaxPassCount) + ")";
  }
  out.count = *count;
  return {};
}

std::string parse_clock(const Words& words, ScriptLine& out) {
  if (words.size() == 1) return "clock needs a time HH:MM:SS.hh";
  if (words.size() > 2) return "clock takes one time";
  auto time = parse_clock_time(words[1]);
  if (!time) return "bad clock time " + quoted(words[1]) + " (want HH:MM:SS.hh)";
  out.hundredths = *time;
  return {};
}

std::string parse_clock_step_line(const Words& words, ScriptLine& out) {
  if (words.size() == 1) return "clock-step needs seconds";
  if (words.size() > 2) return "clock-step takes one number of seconds";
  auto step = parse_clock_step(words[1]);
  if (!step) {
    return "bad clock step " + quoted(words[1]) +
           " (want seconds from 0 to 86400, a multiple of 0.01)";
  }
  out.hundredths = *step;
  return {};
}

// Parses one non-blank, non-comment line; returns the error message, empty when good.
std::string parse_line(std::string_view line, ScriptLine& out) {
  const Words words = split_words(line);
  const std::string_view command = words.front();
  if (command == "key") {
    out.command = ScriptCommand::Key;
    return parse_key(words, out);
  }
  if (command == "type") {
    out.command = ScriptCommand::Type;
    return parse_type(line, command, out);
  }
  if (command == "passes") {
    out.command = ScriptCommand::Passes;
    return parse_passes(words, out);
  }
  if (command == "clock") {
    out.command = ScriptCommand::Clock;
    return parse_clock(words, out);
  }
  if (command == "clock-step") {
    out.command = ScriptCommand::ClockStep;
    return parse_clock_step_line(words, out);
  }
  if (command == "shot" || command == "report") {
    out.command = command == "shot" ? ScriptCommand::Shot : ScriptCommand::Report;
    return parse_file(words, out);
  }
  return "unknown command " + quoted(command);
}

}  // namespace

bool read_script_file(const std::string& path, std::string& text, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, kMaxScriptBytes, bytes, error)) {
    // Swaps the start of the message for one that names the script. This relies on read_whole_file
    // beginning its error with the same twelve characters.
    error = "cannot read the script " + error.substr(std::string("cannot read ").size());
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

ParsedScript parse_script(std::string_view text) {
  ParsedScript result;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Steps over the newline, or past the end of the text after a last line without one, which
    // ends the loop. A final newline therefore adds no extra line.
    start = end + 1;
    // Blank and comment lines count too, so an error names the line's real position in the text.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') continue;

    ScriptLine parsed;
    parsed.number = number;
    std::string message = parse_line(line, parsed);
    if (!message.empty()) {
      result.error = ScriptError{number, std::move(message)};
      // The first bad line drops all those parsed before it, so the caller gets either the whole
      // script or an error with no commands.
      result.script.lines.clear();
      return result;
    }
    result.script.lines.push_back(std::move(parsed));
  }
  return result;
}

std::optional<KeyPress> key_press_of_name(std::string_view name) {
  // A single printable character stands for itself, so 5 is the character 5 and not a code. A
  // blank or a control character is refused here and needs a name or the chr: form.
  if (name.size() == 1) {
    const auto code = static_cast<unsigned char>(name[0]);
    if (code > 32 && code < 127) return KeyPress{std::string(name)};
    return std::nullopt;
  }
  for (const auto& key : named_keys()) {
    if (key.name == name) return KeyPress{std::string(key.key_string)};
  }
  if (auto scan = parse_code(name, "ext:")) {
    // The NUL is added by count, because a string made from a literal that starts with NUL would
    // come out empty.
    return KeyPress{std::string(1, '\0') + static_cast<char>(*scan)};
  }
  if (auto code = parse_code(name, "chr:"))
    return KeyPress{std::string(1, static_cast<char>(*code))};
  return std::nullopt;
}

std::string key_name(std::string_view key_string) {
  if (key_string.empty()) return "";
  // Names are tried before codes, so a blank is reported as space and not as chr:32.
  for (const auto& key : named_keys()) {
    if (!key.key_string.empty() && key.key_string == key_string) return std::string(key.name);
  }
  if (key_string.size() == 1) {
    const auto code = static_cast<unsigned char>(key_string[0]);
    if (code > 32 && code < 127) return std::string(key_string);
    return "chr:" + std::to_string(code);
  }
  if (key_string.size() == 2 && key_string[0] == '\0') {
    return "ext:" + std::to_string(static_cast<unsigned char>(key_string[1]));
  }
  // Any other string is listed byte by byte: A followed by B gives raw:65,66. key_press_of_name
  // does not read this form back.
  std::string raw = "raw:";
  for (std::size_t i = 0; i < key_string.size(); ++i) {
    if (i > 0) raw += ',';
    raw += std::to_string(static_cast<unsigned char>(key_string[i]));
  }
  return raw;
}

std::optional<std::int64_t> parse_clock_time(std::string_view text) {
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
  auto hours = parse_digits(text.substr(0, 2), 2);
  auto minutes = parse_digits(text.substr(3, 2), 2);
  auto seconds = parse_digits(text.substr(6, 2), 2);
  auto hundredths = parse_digits(text.substr(9, 2), 2);
  if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
  if (*hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
  // For 01:02:03.04 this is 62 minutes, then 3723 seconds, then 372304 hundredths.
  return ((*hours * 60 + *minutes) * 60 + *seconds) * 100 + *hundredths;
}

std::optional<std::int64_t> parse_clock_step(std::string_view text) {
  const std::size_t point = text.find('.');
  // Without a point, find returns npos and substr takes the whole text.
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // A point needs a digit after it, so 1. is refused, while .5 is taken as half a second.
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (whole.empty() && fraction.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  if (!whole.empty()) {
    auto value = parse_digits(whole, 6);
    if (!value) return std::nullopt;
    seconds = *value;
  }
  // Digits past the hundredths must be zeros: 0.010 is a step, 0.015 is not.
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
    if (i >= 2 && fraction[i] != '0') return std::nullopt;
  }
  std::int64_t hundredths = 0;
  // The first digit counts tenths, so 1.5 gives 150 hundredths and .05 gives 5.
  if (!fraction.empty()) hundredths += (fraction[0] - '0') * 10;
  if (fraction.size() > 1) hundredths += fraction[1] - '0';
  const std::int64_t step = seconds * 100 + hundredths;
  if (step > kMaxClockStep) return std::nullopt;
  return step;
}

std::int64_t advance_clock(std::int64_t time_of_day, std::int64_t step) {
  // The sum wraps at midnight, and a step of exactly one day leaves the time unchanged.
  return (time_of_day + step % kDayHundredths) % kDayHundredths;
}

std::string format_clock(std::int64_t time_of_day) {
  char text[64];
  // The reverse of parse_clock_time: 372304 splits into 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3
  // seconds and 4 hundredths.
  const auto t = static_cast<long long>(time_of_day % kDayHundredths);
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", t / 360000, t / 6000 % 60,
                t / 100 % 60, t % 100);
  return text;
}

}  // namespace qm
