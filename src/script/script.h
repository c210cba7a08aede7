// The script of a headless run: its lines, checked whole before the game starts; the key
// names both ways (the script's and the report's); the clock's time of day and step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform.h"

namespace qm {

enum class ScriptCommand { Key, Type, Passes, Clock, ClockStep, Shot, Report };

struct ScriptLine {
  int number = 0;  // 1-based line of the script text
  ScriptCommand command = ScriptCommand::Key;
  std::vector<KeyPress> presses;  // key, type
  std::int64_t count = 0;         // passes
  std::int64_t hundredths = 0;    // clock: time of day; clock-step: the step
  std::string file;               // shot, report
};

struct Script {
  std::vector<ScriptLine> lines;
};

// "script line N: <what is wrong>". Also thrown from a pause point for a line that cannot
// be carried out there.
struct ScriptError {
  int line = 0;
  std::string message;
  std::string text() const { return "script line " + std::to_string(line) + ": " + message; }
};

struct ParsedScript {
  Script script;
  std::optional<ScriptError> error;  // the first bad line
};

// A script file of at most kMaxScriptBytes, a hundred times the level check's winning route;
// false and "cannot read the script PATH: reason" in error for a larger one, or for no regular
// file.
inline constexpr std::size_t kMaxScriptBytes = 1u << 20;
bool read_script_file(const std::string& path, std::string& text, std::string& error);

// Words are separated by blanks (spaces, tabs); blank lines and lines whose first non-blank
// character is # are skipped; a carriage return before a line end is dropped.
ParsedScript parse_script(std::string_view text);

// The press of a script key name: a printable character (not a blank), a named key
// ("up", "enter", "shift", ...), "ext:NN" (character 0 and scan code NN) or "chr:NN"
// (the single character of code NN), NN decimal 0..255. nullopt for anything else.
std::optional<KeyPress> key_press_of_name(std::string_view name);

// The script name of a key string, so that key_press_of_name(key_name(s)) gives s back:
// "" for the empty string, "a", "space", "enter", "down", "ext:59", "chr:200".
// A string of none of the key string forms comes out as "raw:" and its codes ("raw:65,66").
std::string key_name(std::string_view key_string);

// Time of day in hundredths of a second; one day is kDayHundredths.
inline constexpr std::int64_t kDayHundredths = 24LL * 60 * 60 * 100;
inline constexpr std::int64_t kStartClock = 12LL * 60 * 60 * 100;  // 12:00:00.00
inline constexpr std::int64_t kStartClockStep = 5;                 // 0.05 s
inline constexpr std::int64_t kMaxClockStep = kDayHundredths;
inline constexpr std::int64_t kMaxPassCount = 1'000'000'000'000;

// "HH:MM:SS.hh", each part two digits, 00:00:00.00 to 23:59:59.99.
std::optional<std::int64_t> parse_clock_time(std::string_view text);
// Seconds as a decimal number that is a whole number of hundredths ("0", "0.05", "1.5",
// "0.010"), at most kMaxClockStep.
std::optional<std::int64_t> parse_clock_step(std::string_view text);
// The time of day step hundredths later, wrapped at midnight.
std::int64_t advance_clock(std::int64_t time_of_day, std::int64_t step);
std::string format_clock(std::int64_t time_of_day);

}  // namespace qm
