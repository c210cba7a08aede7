#include "app/program_run.h"

#include "game/game.h"
#include "services/services.h"
#include "services/whole_file.h"
#include "shell/start_up.h"

namespace qm {

int ProgramEnd::status() const {
  if (script_error) return 2;
  return shown_error ? 1 : ended.status;
}

int run_quellmarsh(const ProgramHost& host, const ProgramReport& report) {
  Services services(host.platform, host.files, host.sound);
  if (host.folders) services.files.set_data_folder(host.folders->data);
  Game game(services);
  if (host.folders) game.save_directory = host.folders->saves;
  // Made now, for its owner alone, so a restore with nothing saved finds no save rather than
  // no folder, in every folder alike. One that cannot be made is reported by the first save.
  if (host.folders && !host.folders->saves.empty())
    make_folders_durably(host.files, host.folders->saves);
  if (report.started) report.started(game);

  ProgramEnd end;
  try {
    end.ended = run_program(services, [&game] { start_up(game); });
  } catch (const ScriptError& error) {
    end.script_error = error;
  }
  // A closed window or a script that ran out ends at a pause point, past the game's own
  // ending: files still open are closed here, their buffers written.
  try {
    services.files.close_all();
  } catch (const RunTimeError& error) {
    end.close_failure = error;
  }
  end.shown_error = services.shown_error() != nullptr;
  return report.ended ? report.ended(game, end) : end.status();
}

}  // namespace qm
