/*
 * Turns the options of "render" into one qm::render_labyrinth call and writes the picture it
 * returns as a PNG. The parse fills the fields the constructor bound, so run() comes after it.
 * Drawing and writing fail alike, with one line on stderr and status 1.
 */
#include "qmz/levels_render_command.h"

#include <iostream>

#include "levels_render/levels_render.h"

namespace qmz {

LevelsRenderCommand::LevelsRenderCommand(CLI::App& levels)
    : command_(levels.add_subcommand(
          "render",
          "the whole 10 x 10 labyrinth as one indexed PNG, each room drawn by the game's own "
          "room drawing and numbered; with --route, the path of a script (the level check's "
          "route) played in the real game")) {
  command_->add_option("--dir", dir_, "the data directory: the 28 sprite files and levels.001")
      ->capture_default_str();
  command_->add_option("--route", route_, "a script of quellmarsh --headless --script")
      ->type_name("SCRIPT");
  command_->add_option("--scale", scale_, "screen pixels per map pixel, across and down (3 to 10)")
      ->capture_default_str();
  command_->add_option("OUT", out_, "the PNG to write")->required();
}

int LevelsRenderCommand::run() const {
  qm::LevelRenderOptions options;
  options.dir = dir_;
  // Without --route the optional stays unset, which differs from a route with an empty path.
  if (!route_.empty()) options.route = route_;
  options.scale = scale_;
  const qm::LevelRender render = qm::render_labyrinth(options);
  if (!render.ok) {
    std::cerr << "qmz: " << render.error << "\n";
    return 1;
  }
  // The output path is first used here, so a failed drawing leaves an older PNG as it was.
  std::string error;
  if (!qm::write_indexed_png(out_, render.image, error)) {
    std::cerr << "qmz: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qmz
