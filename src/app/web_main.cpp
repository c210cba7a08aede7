// quellmarsh in a web page: the game over the page's host. The page (web/page.js) mounts the
// save folder and the data package before main starts, and passes "--script FILE" when the
// address asks for a script (?script=URL).
#include <emscripten.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/program_run.h"
#include "hosts/web/save_folder_files.h"
#include "hosts/web/web_platform.h"
#include "script/script.h"
#include "services/host_files.h"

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
  qm::ProgramReport report;
  report.ended = [&platform](const qm::Game&, const qm::ProgramEnd& ended) {
    // Nothing is open at an ending the game reached by itself (ended.close_failure).
    platform.sync_saves();
    if (!ended.script_error) platform.run_ended(ended.ended.why);
    return end(ended.status(),
               ended.script_error ? ended.script_error->text() : ending_text(ended.ended.why));
  };
  return qm::run_quellmarsh({platform, files, &platform, std::nullopt}, report);
}
