// What the game-level fuzz targets share: the test world, ending the run when the input has
// no more keys or passes to give, over the test pictures and rooms as files in memory.
//
// A failure the game reports through its fatal error report is a correct outcome. Anything
// else a target finds wrong it reports with fuzz_fault, which aborts, so libFuzzer keeps the
// input.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "memory_host_files.h"
#include "services/services.h"
#include "support/world.h"

namespace qm::fuzz {

[[noreturn]] void fuzz_fault(const std::string& what);
inline void fuzz_check(bool good, const char* what) {
  if (!good) fuzz_fault(what);
}

// The 28 test pictures as sprite files, by file name.
const std::map<std::string, std::shared_ptr<const Bytes>>& fixture_sprite_files();
// A "levels.001" for 100 rooms: room 55 holds every tile code around its start cell, the
// other rooms walls, doors, keys and orbs of their own.
std::shared_ptr<const Bytes> fixture_levels_file();

// The test world over files in memory holding the fixture pictures and rooms. A wait with
// no key left, or a pass after the last, ends the run as a script that runs out; the clock
// moves 5 hundredths at every pass.
struct FuzzWorld {
  FuzzWorld();
  FuzzWorld(const FuzzWorld&) = delete;
  FuzzWorld& operator=(const FuzzWorld&) = delete;

  // What start-up does before the title: every slot and table created, every picture loaded.
  void load_fixture_slots() { world.fill_slots(test::Pictures::Fixture); }
  // Runs body under the fatal error report, as the program's main does.
  ProgramEnded run(const std::function<void()>& body) { return world.run(body); }

  MemoryHostFiles files;
  test::World world{files};
  test::ScriptedPlatform& platform = world.platform;
  Services& services = world.services;
  Game& game = world.game;
};

// Bytes as a string and back.
inline std::string as_text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace qm::fuzz
