// qmz levels render: the whole labyrinth as one indexed PNG, with a script's route over it.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace qmz {

class LevelsRenderCommand {
 public:
  // Adds "render" under the "levels" subcommand.
  explicit LevelsRenderCommand(CLI::App& levels);
  bool parsed() const { return command_->parsed(); }
  // 0 written, 1 when the map cannot be drawn or written.
  int run() const;

 private:
  CLI::App* command_;
  std::string dir_ = ".";
  std::string route_;
  std::string out_;
  int scale_ = 4;
};

}  // namespace qmz
