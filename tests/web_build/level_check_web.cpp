// The level check as the browser build runs it, under node: the shipped labyrinth checked in
// one thread over the data directory's files read into memory, its verdict line compared with
// the native check's, and its time and memory told.
//
//   node level_check_web.js DATA_DIR "EXPECTED VERDICT LINE"
#include <emscripten/heap.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "level_check/incremental_check.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: level_check_web DATA_DIR EXPECTED_VERDICT_LINE\n");
    return 2;
  }
  qm::LabyrinthFiles labyrinth;
  std::string error;
  if (!qm::LabyrinthFiles::read_directory(argv[1], labyrinth, error)) {
    std::fprintf(stderr, "level_check_web: %s\n", error.c_str());
    return 1;
  }
  qm::IncrementalCheckOptions options;
  options.threads = 1;
  options.screens_kept = 8;  // as the editor's worker checks
  int told = 0;
  options.progress = [&](const qm::CheckProgress&) { ++told; };
  const auto began = std::chrono::steady_clock::now();
  const qm::IncrementalCheckResult result = qm::check_labyrinth(labyrinth, nullptr, options);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  const std::string text = qm::level_check_text(result.verdict);
  const std::string line = text.substr(0, text.find('\n'));
  std::printf("%s\n", line.c_str());
  std::printf(
      "full check in node: %.0f ms, %lld states, %zu MB of wasm memory, progress told %d times\n",
      ms, static_cast<long long>(result.verdict.states_searched),
      emscripten_get_heap_size() / (1024 * 1024), told);
  if (line != argv[2]) {
    std::fprintf(stderr, "level_check_web: the native check says \"%s\"\n", argv[2]);
    return 1;
  }
  if (told < 2) {
    std::fprintf(stderr, "level_check_web: progress was told %d times\n", told);
    return 1;
  }

  // A one-room edit after it, as the editor checks one: a wall in the start room's row 2,
  // column 6, which the tank drives round. Only that room's looks are searched again, and the
  // verdict stays.
  qm::LabyrinthFiles edited = labyrinth;
  std::vector<std::uint8_t>& levels = edited.files.at("levels.001");
  const std::size_t at = ((54 * 108) + (2 - 1) * 12 + (6 - 1)) * 128;
  levels[at] = 1;
  levels[at + 1] = 0;
  const auto edit_began = std::chrono::steady_clock::now();
  const qm::IncrementalCheckResult after = qm::check_labyrinth(edited, &result, options);
  const double edit_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - edit_began)
          .count();
  const std::string after_text = qm::level_check_text(after.verdict);
  std::printf("one-room edit in node: %.0f ms, %d rooms' looks searched, %d kept: %s\n", edit_ms,
              after.progress.rooms_searched, after.progress.rooms_reused,
              after_text.substr(0, after_text.find('\n')).c_str());
  if (after.verdict.status != qm::LevelCheckResult::Status::Winnable ||
      after.progress.rooms_searched != 1) {
    std::fprintf(stderr, "level_check_web: the edit was not checked as one room's\n");
    return 1;
  }
  return 0;
}
