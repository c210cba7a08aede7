// Any key sequence: a script that parses drives the whole program headless over the test
// pictures and rooms, from the title through the menu, the story, play, the save question
// and the end screens. Shots and reports are left out (they write real files), and the
// passes are capped so a run stays short.
#include <string>

#include "harness.h"
#include "hosts/headless/headless_platform.h"
#include "script/script.h"
#include "shell/start_up.h"

namespace {

constexpr std::int64_t kMostPasses = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  ParsedScript parsed = parse_script(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.error) return 0;
  Script script;
  std::int64_t passes = 0;
  for (ScriptLine& line : parsed.script.lines) {
    if (line.command == ScriptCommand::Shot || line.command == ScriptCommand::Report) continue;
    if (line.command == ScriptCommand::Passes) {
      line.count = std::min(line.count, kMostPasses - passes);
      if (line.count <= 0) continue;
      passes += line.count;
    }
    script.lines.push_back(std::move(line));
  }

  MemoryHostFiles files;
  for (const auto& [name, bytes] : fixture_sprite_files()) files.put_shared(name, bytes);
  files.put_shared(kLevelsFile, fixture_levels_file());
  HeadlessPlatform platform(std::move(script));
  Services services(platform, files);
  Game game(services);
  try {
    run_program(services, [&] { start_up(game); });
  } catch (const ScriptError&) {
    // A passes line met while the game waits: the run's own complaint, not the game's.
  }
  fuzz_check(platform.progress().passes <= kMostPasses, "more passes than the script allows");
  return 0;
}
