#include "services/services.h"

namespace qm {

namespace {

// The module name of the report: four characters and four blanks.
constexpr const char* kModuleName = "QMZ1    ";

}  // namespace

Services::Services(Platform& host, HostFiles& host_files, SoundSink* sounds)
    : platform(host),
      text(screen),
      keyboard(host),
      line_input(text, screen, keyboard),
      clock(host),
      files(host_files),
      sounds_(sounds) {
  platform.attach(screen.raster());
}

void Services::end_program(Ending why) {
  files.close_all();
  if (screen.graphics_mode()) screen.restore_host_screen();
  throw ProgramEnded{0, why};
}

void Services::report_fatal_error(const RunTimeError& error) {
  shown_error_ = true;
  last_error_ = error;

  std::string first_line;
  if (error.is_break()) {
    first_line = "*Break*";
    text.print_text(first_line);
  } else {
    // Printed piece by piece, each with its own fit check, as on a narrow screen it matters.
    const std::string pieces[] = {
        error_message(error.number), " in ", "module ", kModuleName, " at address ",
        error_location(error.site)};
    text.line_end();
    for (const std::string& piece : pieces) {
      text.print_text(piece);
      first_line += piece;
    }
    text.line_end();
  }
  platform.fatal_error_shown(first_line, error.detail);
  sound(SoundEvent::FatalReport);

  try {
    files.close_all();
  } catch (const RunTimeError&) {
    // A second failure while closing cannot be reported any better than the first.
  }

  text.line_end();
  text.print_text("Hit any key to return to system");
  platform.short_pause();
  keyboard.discard_queued_keys();
  keyboard.wait_key();
  text.line_end();

  if (screen.graphics_mode()) screen.restore_host_screen();
  throw ProgramEnded{1, Ending::Fatal};
}

}  // namespace qm
