// quellmarsh in a web page: the game over the page's host, run after run. The page
// (web/page.js) mounts the save folder and the data package before main starts, and passes
// "--script FILE" when the address asks for a script (?script=URL), played in the first run.
// After a win, a loss or a fatal report the key that ended it starts a new run as a fresh
// load would, as in the window; after Q or 4 at the menu the page's Play again button does. The
// page, its audio context and its save folder stay.
#include <emscripten.h>

#include <cstring>
#include <optional>
#include <string>

#include "app/program_run.h"
#include "app/script_loader.h"
#include "hosts/web/save_folder_files.h"
#include "hosts/web/web_platform.h"
#include "services/host_files.h"

// The page shows the last screen and why the program ended; any_key: the next run starts at
// once, else the "Play again" button starts it.
// clang-format off
EM_JS(void, qm_page_ended, (int status, const char* why, int any_key), {
  Module.qm.ended(status, UTF8ToString(why), any_key !== 0);
});
// clang-format on

namespace {

constexpr const char* kSaveFolder = "/saves";
constexpr const char* kDataFolder = "/data";

std::string ending_text(qm::Ending why) {
  if (auto name = qm::ending_name(why)) return *name;
  return why == qm::Ending::ScriptEnd ? "script" : "closed";
}

int end_page(int status, const std::string& why, bool any_key = false) {
  qm_page_ended(status, why.c_str(), any_key ? 1 : 0);
  return status;
}

// The endings whose key plays again; Q and 4 at the menu mean to stop.
bool any_key_plays_again(const qm::ProgramEnd& ended) {
  if (ended.script_error) return false;
  return ended.shown_error || ended.ended.why == qm::Ending::Win ||
         ended.ended.why == qm::Ending::Lose || ended.ended.why == qm::Ending::Fatal;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<qm::Script> script;
  if (argc == 3 && std::strcmp(argv[1], "--script") == 0) {
    std::string error;
    script = qm::load_script(argv[2], kSaveFolder, error);
    if (!script) return end_page(2, error);
  } else if (argc != 1) {
    return end_page(2, "usage: quellmarsh [--script FILE]");
  }

  qm::SaveFolderFiles files(qm::make_posix_files(), kSaveFolder, kDataFolder);
  for (;;) {
    qm::WebPlatform platform(files, std::move(script));
    script.reset();
    bool any_key = false;
    qm::ProgramReport report;
    report.ended = [&platform, &any_key](const qm::Game&, const qm::ProgramEnd& ended) {
      // Nothing is open at an ending the game reached by itself (ended.close_failure).
      platform.sync_saves();
      if (!ended.script_error) platform.run_ended(ended.ended.why);
      any_key = any_key_plays_again(ended);
      return end_page(
          ended.status(),
          ended.script_error ? ended.script_error->text() : ending_text(ended.ended.why), any_key);
    };
    qm::run_quellmarsh({platform, files, &platform, std::nullopt}, report);
    platform.await_another_run(any_key);
  }
}
