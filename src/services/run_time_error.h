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
  set_screen_mode = 0x0110,
  set_text_color = 0x0124,
  set_text_cursor = 0x0138,
  put_sprite = 0x014C,
  run_draw_macro = 0x0160,
  plot_point = 0x0174,
  fill_box = 0x0188,
  allocate_int_array = 0x0210,
  load_memory_image = 0x0224,
  save_memory_image = 0x0238,
  open_file = 0x0310,
  close_file = 0x0324,
  get_record = 0x0338,
  read_number = 0x034C,
  write_numbers_line = 0x0360,
  restore_game = 0x0410,
  save_game = 0x0424,
  line_input = 0x0510,
};

struct RunTimeError {
  int number = 0;  // 0 means the break key (Ctrl+C) during line input
  ErrorSite site = ErrorSite::line_input;
  std::string detail;  // e.g. the file name; shown on stderr only, never on the game screen

  bool is_break() const { return number == 0; }
};

// "File not found" for 53 ..., "Unprintable error" for a number without a message.
std::string error_message(int number);

// "1C4F:014C": the code location shown for a failure raised at site.
std::string error_location(ErrorSite site);

// Why the program ended, for the headless report and the exit status.
// interrupted: SIGINT or SIGTERM ended a headless run at a pause point.
enum class Ending { menu, quit, win, lose, fatal, script_end, window_closed, interrupted };

// "win", "lose", "quit", "menu", "fatal", "interrupted" as reports name an end; none for an end the
// game did not reach by itself (the script ran out, the window was closed).
std::optional<std::string> ending_name(Ending why);

struct ProgramEnded {
  int status = 0;
  Ending why = Ending::menu;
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
