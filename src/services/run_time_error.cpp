/*
 * Turns error numbers, error sites and endings into the fixed texts that reports show. The three
 * functions share no state and do not call each other. A number without a message gets a general
 * text, while an ending without a name gets an empty optional that the caller has to test.
 */
#include "services/run_time_error.h"

#include <cstdio>

namespace qm {

namespace {

// The code segment shown with every location: one fixed value, the site is the offset.
constexpr unsigned kCodeSegment = 0x1C4F;

}  // namespace

// Number 0, the break key, has no case here and would come out as the default text, so
// report_fatal_error tests is_break() before calling this.
std::string error_message(int number) {
  switch (number) {
    case err::illegal_function_call:
      return "Illegal function call";
    case err::overflow:
      return "Overflow";
    case err::out_of_memory:
      return "Out of memory";
    case err::bad_file_name_or_number:
      return "Bad file name or number";
    case err::file_not_found:
      return "File not found";
    case err::bad_file_mode:
      return "Bad file mode";
    case err::file_already_open:
      return "File already open";
    case err::device_io_error:
      return "Device I/O error";
    case err::bad_record_length:
      return "Bad record length";
    case err::disk_full:
      return "Disk full";
    case err::input_past_end:
      return "Input past end of file";
    case err::bad_record_number:
      return "Bad record number";
    case err::too_many_files:
      return "Too many files";
    case err::permission_denied:
      return "Permission denied";
    case err::path_file_access_error:
      return "Path/File access error";
    case err::path_not_found:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

std::string error_location(ErrorSite site) {
  // A site has 16 bits, so each half stays at four digits: nine characters and the closing zero
  // fit in the 16 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", kCodeSegment, static_cast<unsigned>(site));
  return text;
}

std::optional<std::string> ending_name(Ending why) {
  switch (why) {
    case Ending::Win:
      return "win";
    case Ending::Lose:
      return "lose";
    case Ending::Quit:
      return "quit";
    case Ending::Menu:
      return "menu";
    case Ending::Fatal:
      return "fatal";
    case Ending::Interrupted:
      return "interrupted";
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // an Ending added later.
    case Ending::ScriptEnd:
    case Ending::WindowClosed:
      break;
  }
  return std::nullopt;
}

}  // namespace qm
