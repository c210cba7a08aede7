// How the services fail and how the program ends. Game code checks nothing: a failing
// service throws RunTimeError, which unwinds to the program's top, where the fatal error
// report is shown; every end of the program throws ProgramEnded, caught in main.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// Where a failure was raised, shown in the report as XXXX:XXXX.
enum class ErrorSite : std::uint16_t {
  SetScreenMode = 0x0110,
  SetTextColor = 0x0124,
  SetTextCursor = 0x0138,
  PutSprite = 0x014C,
  RunDrawMacro = 0x0160,
  PlotPoint = 0x0174,
  FillBox = 0x0188,
  AllocateIntArray = 0x0210,
  LoadMemoryImage = 0x0224,
  SaveMemoryImage = 0x0238,
  OpenFile = 0x0310,
  CloseFile = 0x0324,
  GetRecord = 0x0338,
  ReadNumber = 0x034C,
  WriteNumbersLine = 0x0360,
  RestoreGame = 0x0410,
  SaveGame = 0x0424,
  LineInput = 0x0510,
};

struct RunTimeError {
  int number = 0;  // 0 means the break key (Ctrl+C) during line input
  ErrorSite site = ErrorSite::LineInput;
  std::string detail;  // e.g. the file name; shown on stderr only, never on the game screen

  bool is_break() const { return number == 0; }
};

// "File not found" for 53 ..., "Unprintable error" for a number without a message.
std::string error_message(int number);

// "1C4F:014C": the code location shown for a failure raised at site.
std::string error_location(ErrorSite site);

// Why the program ended, for the headless report and the exit status.
// interrupted: SIGINT or SIGTERM ended a headless run at a pause point.
enum class Ending { Menu, Quit, Win, Lose, Fatal, ScriptEnd, WindowClosed, Interrupted };

// "win", "lose", "quit", "menu", "fatal", "interrupted" as reports name an end; none for an end the
// game did not reach by itself (the script ran out, the window was closed).
std::optional<std::string> ending_name(Ending why);

struct ProgramEnded {
  int status = 0;
  Ending why = Ending::Menu;
};

// Run-time error numbers the services raise.
namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int bad_file_name_or_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int bad_record_length = 59;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_record_number = 63;
inline constexpr int too_many_files = 67;
inline constexpr int permission_denied = 70;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

[[noreturn]] inline void raise(int number, ErrorSite site, std::string detail = {}) {
  throw RunTimeError{number, site, std::move(detail)};
}

}  // namespace qm
