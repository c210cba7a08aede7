#include "qmz/levels_check_command.h"

#include <iostream>

#include "level_check/level_check.h"
#include "script/script.h"

namespace qmz {

LevelsCheckCommand::LevelsCheckCommand(CLI::App& levels)
    : command_(levels.add_subcommand(
          "check",
          "whether the labyrinth can be won from a new game, searched with the game's own "
          "rules (orbs left out); with --script-out, the winning route as a headless script, "
          "replayed with the orbs until it wins")) {
  command_->add_option("--dir", dir_, "the data directory: the 28 sprite files and levels.001")
      ->capture_default_str();
  command_
      ->add_option("--script-out", script_out_,
                   "write the route as a script of quellmarsh --headless --script")
      ->type_name("FILE");
  command_->add_option("--clock", clock_, "the time of day the replay starts at")
      ->type_name("HH:MM:SS.hh")
      ->capture_default_str();
  command_
      ->add_option("--threads", threads_,
                   "threads of the search (0: the CPUs it may run on, up to 8)")
      ->capture_default_str();
  command_
      ->add_option("--memory", memory_mb_,
                   "the memory the search may hold, in MB of 1,000,000 bytes; past it the "
                   "verdict is \"not proven\"")
      ->type_name("MB")
      ->capture_default_str();
}

int LevelsCheckCommand::run() const {
  const std::optional<std::int64_t> clock = qm::parse_clock_time(clock_);
  if (!clock) {
    std::cerr << "qmz: --clock " << clock_ << ": not a time of day HH:MM:SS.hh\n";
    return 2;
  }
  if (threads_ < 0) {
    std::cerr << "qmz: --threads " << threads_ << ": not a number of threads\n";
    return 2;
  }
  if (memory_mb_ < 1 || memory_mb_ > 1'000'000'000) {
    std::cerr << "qmz: --memory " << memory_mb_ << ": not a size in MB\n";
    return 2;
  }
  qm::LevelCheckOptions options;
  options.dir = dir_;
  options.max_memory = memory_mb_ * 1'000'000;
  if (!script_out_.empty()) options.script_out = script_out_;
  options.clock = *clock;
  options.threads = threads_;
  const qm::LevelCheckResult result = qm::check_levels(options);
  if (result.status == qm::LevelCheckResult::Status::BadInput) {
    std::cerr << "qmz: " << result.error << "\n";
  } else {
    std::cout << qm::level_check_text(result) << std::flush;
    if (!std::cout) {
      std::cerr << "qmz: cannot write the verdict to standard output\n";
      return 2;
    }
  }
  return qm::level_check_exit_status(result);
}

}  // namespace qmz
