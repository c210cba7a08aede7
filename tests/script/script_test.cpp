/*
 * Feeds script text to parse_script and checks what comes back: either the list of script lines or
 * one error, with no lines beside it. Valid single-line scripts go through only_line, which hands
 * back the parsed line, and key_strings then reduces its presses to plain strings for comparison.
 * The later tests call the key name and clock functions directly, without a script around them.
 * The cases sit in tables, and each loop streams the case's text into its checks so that a failure
 * names the input.
 */
#include "script/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> key_strings(const ScriptLine& line) {
  std::vector<std::string> out;
  for (const KeyPress& press : line.presses) out.push_back(press.key_string);
  return out;
}

// Uses EXPECT and not ASSERT because a fatal assertion returns without a value, which a function
// returning ScriptLine cannot do. The streamed error text is evaluated only when the check fails,
// so the error is there to be dereferenced.
ScriptLine only_line(const std::string& text) {
  ParsedScript parsed = parse_script(text);
  EXPECT_FALSE(parsed.error) << text << ": " << parsed.error->text();
  EXPECT_EQ(parsed.script.lines.size(), 1u) << text;
  // front() on an empty vector is undefined, so a failed parse yields a default line and the
  // caller's own checks go on to report.
  return parsed.script.lines.empty() ? ScriptLine{} : parsed.script.lines.front();
}

TEST(ScriptParse, KeyLinesGiveTheirPressesInOrder) {
  struct Case {
    const char* line;
    std::vector<std::string> presses;
  };
  // Built from a count and a character: a "\0" literal passed as a C string would end at once and
  // give an empty string. An extended key is this NUL followed by a second character, so ext:59 is
  // NUL and ';' (character 59), while chr:200 is the single byte 0xC8. Shift gives one press with
  // an empty string, which is not the same as no press.
  const std::string ext0 = std::string(1, '\0');
  const Case cases[] = {
      {"key a", {"a"}},
      {"key A b #", {"A", "b", "#"}},
      {"key up down left right", {ext0 + "H", ext0 + "P", ext0 + "K", ext0 + "M"}},
      {"key space enter esc backspace tab ctrl-c", {" ", "\r", "\x1b", "\b", "\t", "\x03"}},
      {"key shift", {""}},
      {"key ext:59 chr:200", {ext0 + ";", "\xc8"}},
      {"  \tkey   1\t2  ", {"1", "2"}},
  };
  for (const Case& c : cases) {
    ScriptLine line = only_line(c.line);
    EXPECT_EQ(line.command, ScriptCommand::Key) << c.line;
    EXPECT_EQ(key_strings(line), c.presses) << c.line;
  }
}

TEST(ScriptParse, TypeTakesEverythingAfterOneBlankAsItStands) {
  struct Case {
    const char* line;
    std::vector<std::string> presses;
  };
  // The single blank or tab after the command is the separator and is not typed. "type  x "
  // therefore gives blank, x, blank: the second blank and the trailing one both count. A '#'
  // inside the text is typed and starts no comment.
  const Case cases[] = {
      {"type hi", {"h", "i"}},       {"type a b", {"a", " ", "b"}},
      {"type  x ", {" ", "x", " "}}, {"   type #1", {"#", "1"}},
      {"type\tab", {"a", "b"}},      {"type y\r", {"y"}},  // a line end written as CR LF
  };
  for (const Case& c : cases) {
    ScriptLine line = only_line(c.line);
    EXPECT_EQ(line.command, ScriptCommand::Type) << c.line;
    EXPECT_EQ(key_strings(line), c.presses) << c.line;
  }
}

TEST(ScriptParse, OtherCommandsKeepTheirValues) {
  ScriptLine passes = only_line("passes 42");
  EXPECT_EQ(passes.command, ScriptCommand::Passes);
  EXPECT_EQ(passes.count, 42);

  ScriptLine clock = only_line("clock 23:59:59.99");
  EXPECT_EQ(clock.command, ScriptCommand::Clock);
  // The last hundredth of the day: a day has 24 * 60 * 60 * 100 = 8640000 of them, numbered from
  // 0, so this is 8639999.
  EXPECT_EQ(clock.hundredths, kDayHundredths - 1);

  ScriptLine step = only_line("clock-step 0");
  EXPECT_EQ(step.command, ScriptCommand::ClockStep);
  EXPECT_EQ(step.hundredths, 0);

  ScriptLine shot = only_line("shot title.png");
  EXPECT_EQ(shot.command, ScriptCommand::Shot);
  EXPECT_EQ(shot.file, "title.png");

  ScriptLine report = only_line("report out/now.json");
  EXPECT_EQ(report.command, ScriptCommand::Report);
  EXPECT_EQ(report.file, "out/now.json");
}

TEST(ScriptParse, BlankAndCommentLinesAreSkippedButCounted) {
  ParsedScript parsed = parse_script("# title\n\n   \t\n  # indented comment\nkey a\r\n\npasses 2");
  ASSERT_FALSE(parsed.error);
  ASSERT_EQ(parsed.script.lines.size(), 2u);
  EXPECT_EQ(parsed.script.lines[0].number, 5);
  EXPECT_EQ(parsed.script.lines[1].number, 7);
  EXPECT_EQ(parsed.script.lines[1].count, 2);
  EXPECT_TRUE(parse_script("").script.lines.empty());
}

TEST(ScriptParse, BadLinesNameTheirLineAndFault) {
  struct Case {
    std::string script;
    int line;
    std::string message;
  };
  // Commands and key names are matched by case, so Key and UP are unknown. The accented letter is
  // two UTF-8 bytes, and the message gives the first one, 0xC3, as the unsigned value 195. The
  // pass counts include the first value over the limit.
  const Case cases[] = {
      {"press a", 1, "unknown command 'press'"},
      {"Key a", 1, "unknown command 'Key'"},
      {"key", 1, "key needs at least one key name"},
      {"key a UP", 1, "unknown key name 'UP'"},
      {"key ab", 1, "unknown key name 'ab'"},
      {"key ext:256", 1, "unknown key name 'ext:256'"},
      {"key chr:", 1, "unknown key name 'chr:'"},
      {"key ext:-1", 1, "unknown key name 'ext:-1'"},
      {"type", 1, "type needs text"},
      {"type ", 1, "type needs text"},
      {"type caf\xc3\xa9", 1, "type: character code 195 cannot be typed (use a key line)"},
      {"passes", 1, "passes needs a count"},
      {"passes 0", 1, "bad pass count '0' (want a whole number from 1)"},
      {"passes -3", 1, "bad pass count '-3' (want a whole number from 1)"},
      {"passes 2.5", 1, "bad pass count '2.5' (want a whole number from 1)"},
      {"passes 1 2", 1, "passes takes one count"},
      {"passes 1000000000001", 1,
       "pass count '1000000000001' is too large (at most 1000000000000)"},
      {"clock", 1, "clock needs a time HH:MM:SS.hh"},
      {"clock 24:00:00.00", 1, "bad clock time '24:00:00.00' (want HH:MM:SS.hh)"},
      {"clock 12:00:00", 1, "bad clock time '12:00:00' (want HH:MM:SS.hh)"},
      {"clock-step 0.015", 1,
       "bad clock step '0.015' (want seconds from 0 to 86400, a multiple of 0.01)"},
      {"clock-step", 1, "clock-step needs seconds"},
      {"shot", 1, "shot needs a file name"},
      {"shot a.png b.png", 1, "shot takes one file name"},
      {"report", 1, "report needs a file name"},
      // The whole script is checked: a bad line far past where any run would stop.
      {"key 1\npasses 5\n# fine so far\nkey enter\n\nkey f1\npasses 3", 6, "unknown key name 'f1'"},
      {"key a\nkey b\npasses 1\nclock-step -1\n", 4,
       "bad clock step '-1' (want seconds from 0 to 86400, a multiple of 0.01)"},
  };
  for (const Case& c : cases) {
    ParsedScript parsed = parse_script(c.script);
    // Fatal, because the lines below dereference the error.
    ASSERT_TRUE(parsed.error) << c.script;
    EXPECT_EQ(parsed.error->line, c.line) << c.script;
    EXPECT_EQ(parsed.error->message, c.message) << c.script;
    EXPECT_EQ(parsed.error->text(), "script line " + std::to_string(c.line) + ": " + c.message);
    EXPECT_TRUE(parsed.script.lines.empty()) << "a bad script runs no line: " << c.script;
  }
}

TEST(KeyNames, EveryKeyStringRoundTripsThroughItsName) {
  // Every single character and every extended key.
  for (int code = 0; code < 256; ++code) {
    // Each code is tried alone and after a NUL, 512 key strings in all. Codes from 128 up are
    // negative where char is signed, so the naming has to read them as unsigned bytes to come back
    // to the same key.
    for (const std::string& key : {std::string(1, static_cast<char>(code)),
                                   std::string(1, '\0') + static_cast<char>(code)}) {
      const std::string name = key_name(key);
      auto press = key_press_of_name(name);
      ASSERT_TRUE(press) << "no press for the name '" << name << "' of code " << code;
      EXPECT_EQ(press->key_string, key) << name;
      // A key line splits its names at blanks and tabs, so a name containing one could not be read
      // back from a script.
      EXPECT_EQ(name.find_first_of(" \t"), std::string::npos) << "a name is one word: " << name;
    }
  }
}

TEST(KeyNames, ReportFormsOfTheKeysTheGameSees) {
  const std::string ext0 = std::string(1, '\0');
  EXPECT_EQ(key_name(""), "");
  EXPECT_EQ(key_name("a"), "a");
  EXPECT_EQ(key_name("Q"), "Q");
  EXPECT_EQ(key_name(" "), "space");
  EXPECT_EQ(key_name("\r"), "enter");
  EXPECT_EQ(key_name("\x1b"), "esc");
  EXPECT_EQ(key_name("\b"), "backspace");
  EXPECT_EQ(key_name("\t"), "tab");
  EXPECT_EQ(key_name("\x03"), "ctrl-c");
  EXPECT_EQ(key_name(ext0 + "H"), "up");
  EXPECT_EQ(key_name(ext0 + "P"), "down");
  EXPECT_EQ(key_name(ext0 + "K"), "left");
  EXPECT_EQ(key_name(ext0 + "M"), "right");
  EXPECT_EQ(key_name(ext0 + ";"), "ext:59");
  EXPECT_EQ(key_name("\x7f"), "chr:127");
  EXPECT_EQ(key_name(std::string(1, '\0')), "chr:0");
  // Two characters that do not begin with NUL are no extended key, so the form falls back to the
  // list of character codes.
  EXPECT_EQ(key_name("AB"), "raw:65,66");
  // shift has no key string; its name gives the empty press.
  ASSERT_TRUE(key_press_of_name("shift"));
  EXPECT_EQ(key_press_of_name("shift")->key_string, "");
  // The empty key string has the empty name, but that name gives no press back. The round trip
  // therefore does not hold for it, and a script has to write shift.
  EXPECT_FALSE(key_press_of_name(""));
  EXPECT_FALSE(key_press_of_name(" "));
}

TEST(ClockTime, ParsesAndFormatsTheTimeOfDay) {
  struct Case {
    const char* text;
    std::int64_t hundredths;
  };
  const Case good[] = {
      {"00:00:00.00", 0},
      {"12:00:00.00", kStartClock},
      {"01:02:03.04", ((1 * 60 + 2) * 60 + 3) * 100 + 4},
      {"23:59:59.99", kDayHundredths - 1},
  };
  for (const Case& c : good) {
    // An empty optional never equals a number, so a failed parse fails here without being
    // dereferenced.
    EXPECT_EQ(parse_clock_time(c.text), c.hundredths) << c.text;
    EXPECT_EQ(format_clock(c.hundredths), c.text);
  }
  // Each field has a fixed width as well as a range: 1:00:00.00 is refused for its missing digit,
  // 12:60:00.00 for its value.
  for (const char* bad : {"24:00:00.00", "12:60:00.00", "12:00:60.00", "1:00:00.00", "12:00:00.0",
                          "12:00:00.000", "12-00-00.00", "ab:cd:ef.gh", ""}) {
    EXPECT_FALSE(parse_clock_time(bad)) << bad;
  }
}

TEST(ClockStep, WholeHundredthsOnlyZeroAllowed) {
  struct Case {
    const char* text;
    std::int64_t hundredths;
  };
  // The fraction is read by place, so 0.5 is 50 hundredths and 0.05 is 5. Digits past the second
  // are accepted only as zeros: 0.010 is 1, while 0.015 is refused and not rounded. A whole day is
  // the largest step.
  const Case good[] = {
      {"0", 0},   {"0.0", 0},   {"0.05", 5},  {"0.5", 50},    {".25", 25},
      {"1", 100}, {"1.5", 150}, {"0.010", 1}, {"2.000", 200}, {"86400", kDayHundredths}};
  for (const Case& c : good) EXPECT_EQ(parse_clock_step(c.text), c.hundredths) << c.text;
  for (const char* bad :
       {"0.015", "0.001", "-1", "+1", "1.", ".", "", "1e2", "86400.01", "1,5", "0x10", "1000000"}) {
    EXPECT_FALSE(parse_clock_step(bad)) << bad;
  }
}

TEST(ClockStep, AdvanceWrapsAtMidnight) {
  EXPECT_EQ(advance_clock(kStartClock, 5), kStartClock + 5);
  EXPECT_EQ(advance_clock(kStartClock, 0), kStartClock);
  EXPECT_EQ(advance_clock(kDayHundredths - 1, 1), 0);
  // Three hundredths before midnight plus five is two past the end of the day, so the clock reads
  // 2. A step of a whole day comes back to the same time.
  EXPECT_EQ(advance_clock(kDayHundredths - 3, 5), 2);
  EXPECT_EQ(advance_clock(100, kDayHundredths), 100);
  EXPECT_EQ(format_clock(advance_clock(*parse_clock_time("23:59:59.98"), 5)), "00:00:00.03");
}

}  // namespace
}  // namespace qm
