// quellmarsh in a web page: the game over the page's host. The page (web/page.js) mounts the
// save folder and the data package before main starts, and passes "--script FILE" when the
// address asks for a script (?script=URL).
#include <emscripten.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "game/game.h"
#include "hosts/web/save_folder_files.h"
#include "hosts/web/web_platform.h"
#include "script/script.h"
#include "services/host_files.h"
#include "services/services.h"
#include "shell/start_up.h"

// The page shows the last screen with its "Play again" button, and why the program ended.
EM_JS(void, qm_page_ended, (int status, const char* why), {
  Module.qm.ended(status, UTF8ToString(why));
});

namespace {

constexpr const char* kSaveFolder = "/saves";
constexpr const char* kDataFolder = "/data";

std::string ending_text(qm::Ending why) {
  if (auto name = qm::ending_name(why)) return *name;
  return why == qm::Ending::script_end ? "script" : "closed";
}

int end(int status, const std::string& why) {
  qm_page_ended(status, why.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<qm::Script> script;
  if (argc == 3 && std::strcmp(argv[1], "--script") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    qm::ParsedScript parsed = qm::parse_script(text.str());
    if (!in || parsed.error) {
      return end(2, parsed.error ? parsed.error->text() : "cannot read the script");
    }
    script = std::move(parsed.script);
  } else if (argc != 1) {
    return end(2, "usage: quellmarsh [--script FILE]");
  }

  qm::SaveFolderFiles files(qm::make_posix_files(), kSaveFolder, kDataFolder);
  qm::WebPlatform platform(files, std::move(script));
  qm::Services services(platform, files, &platform);
  qm::Game game(services);

  qm::ProgramEnded ended;
  std::string why;
  try {
    ended = qm::run_program(services, [&game] { qm::start_up(game); });
    why = ending_text(ended.why);
  } catch (const qm::ScriptError& error) {
    ended.status = 2;
    why = error.text();
  }
  try {
    services.files.close_all();
  } catch (const qm::RunTimeError&) {
    // Nothing is open at an ending the game reached by itself.
  }
  platform.sync_saves();
  return end(services.shown_error() ? 1 : ended.status, why);
}
