// The whole labyrinth as one picture: every room drawn by the game's own room drawing on a
// headless screen, shrunk and laid out as the 10 x 10 map, with room numbers and, when a
// script is given, the path the tank takes when the real game plays it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "services/indexed_png.h"

namespace qm {

struct LevelRenderOptions {
  std::filesystem::path dir = ".";  // the data folder: the 28 sprite files and levels.001
  std::optional<std::filesystem::path> route;  // a script of the headless run
  int scale = 4;                               // one map pixel per scale x scale screen pixels
};

inline constexpr int kSmallestRenderScale = 3;  // the map must fit a PNG side of kMaxPngSide
inline constexpr int kLargestRenderScale = 10;

struct LevelRender {
  bool ok = false;
  std::string error;  // what went wrong, one line
  IndexedImage image;
  std::int64_t route_passes = 0;  // passes the route's script played
  std::string route_ended;        // how the played script ended: "win", "lose", ... or ""
};

LevelRender render_labyrinth(const LevelRenderOptions& options);

}  // namespace qm
