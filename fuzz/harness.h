// What the game-level fuzz targets share: a platform that ends the run when the input has
// no more keys or passes to give, the test pictures and rooms as files in memory, and a
// game whose slots are created and loaded as start-up leaves them.
//
// A failure the game reports through its fatal error report is a correct outcome. Anything
// else a target finds wrong it reports with fuzz_fault, which aborts, so libFuzzer keeps the
// input.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "memory_host_files.h"
#include "services/services.h"
#include "game/game.h"

namespace qm::fuzz {

[[noreturn]] void fuzz_fault(const std::string& what);
inline void fuzz_check(bool good, const char* what) {
  if (!good) fuzz_fault(what);
}

// Waits take the next batch of keys; a wait with none left, or a pass beyond the budget,
// ends the run (ProgramEnded, as a script that runs out).
class FuzzPlatform final : public Platform {
 public:
  std::deque<std::vector<std::string>> waits;  // one batch per wait for a key
  int passes_left = 0;
  std::map<int, std::vector<std::string>> keys_at_pass;  // by pass number from 1
  std::int64_t clock = 12 * 360000;
  int passes = 0;
  std::vector<std::string> fatal_lines;

  void attach(const Raster&) override {}
  void pass_start(KeySink& keys, bool slow_pass) override;
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override { return clock; }
  void short_pause() override {}
  void fatal_error_shown(const std::string& line, const std::string&) override {
    fatal_lines.push_back(line);
  }
};

// The 28 test pictures as sprite files, by file name.
const std::map<std::string, std::shared_ptr<const Bytes>>& fixture_sprite_files();
// A "levels.001" for 100 rooms: room 55 holds every tile code around its start cell, the
// other rooms walls, doors, keys and orbs of their own.
std::shared_ptr<const Bytes> fixture_levels_file();

// Services and a game over files in memory holding the fixture pictures and rooms.
struct FuzzWorld {
  FuzzWorld();
  FuzzWorld(const FuzzWorld&) = delete;
  FuzzWorld& operator=(const FuzzWorld&) = delete;

  // What start-up does before the title: every slot and table created, every picture loaded.
  // Copies a catalogue loaded once, so it costs little per run.
  void load_fixture_slots();
  // Runs body under the fatal error report, as the program's main does.
  ProgramEnded run(const std::function<void()>& body);

  MemoryHostFiles files;
  FuzzPlatform platform;
  Services services;
  Game game;
};

// Bytes as a string and back.
inline std::string as_text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace qm::fuzz
