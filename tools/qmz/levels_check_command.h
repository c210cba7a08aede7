// qmz levels check: whether a data directory's labyrinth can be won, found with the game's own
// passes, and the winning route written as a headless script.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "level_check/level_check.h"

namespace qmz {

class LevelsCheckCommand {
 public:
  // Adds "check" under the "levels" subcommand.
  explicit LevelsCheckCommand(CLI::App& levels);
  bool parsed() const { return command_->parsed(); }
  // Prints the verdict and the summary; 0 winnable, 1 not, 2 bad input.
  int run() const;

 private:
  CLI::App* command_;
  std::string dir_ = ".";
  std::string script_out_;
  std::string clock_ = "12:00:00.00";
  int threads_ = 0;
  std::int64_t memory_mb_ = qm::LevelCheckOptions{}.max_memory / 1'000'000;
};

}  // namespace qmz
