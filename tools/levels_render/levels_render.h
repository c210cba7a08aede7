// The whole labyrinth as one picture: every room drawn by the game's own room drawing on a
// headless screen, shrunk and laid out as the 10 x 10 map, with room numbers and, when a
// script is given, the path the tank takes when the real game plays it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/indexed_png.h"
#include "services/platform.h"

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

// The pieces of the picture, for a caller that redraws one room at a time (the editor page).

// The map's layout at a scale: rooms of (600 / scale) x (450 / scale) pixels, 2-pixel grid
// lines between and around them.
struct MapLayout {
  int scale = 4;
  int room_width() const { return 600 / scale; }
  int room_height() const { return 450 / scale; }
  int width() const { return 10 * room_width() + 11 * 2; }
  int height() const { return 10 * room_height() + 11 * 2; }
  int room_left(int room) const { return 2 + ((room - 1) % 10) * (room_width() + 2); }
  int room_top(int room) const { return 2 + ((room - 1) / 10) * (room_height() + 2); }
};

// A map with nothing drawn yet: all grid colour.
IndexedImage empty_map(const MapLayout& layout);

// The room's block of the map from the play area on the screen, then its number over it.
void put_room_on_map(const Raster& screen, const MapLayout& layout, int room, IndexedImage& map);

// Where the tank's picture (its top-left corner) stood at each pass start of a script played
// in the real game over a data folder; a point is kept only when it moved.
struct RoutePoint {
  int room = 0;
  float x = 0;
  float y = 0;
  std::array<float, 4> keys{};  // the four key sets' states there (1 not found, 2 carried, 3 used)
};
struct RouteTrace {
  bool ok = false;
  std::string error;
  std::vector<RoutePoint> points;
  std::int64_t passes = 0;
  std::string ended;  // "win", "lose", ... or "" while it still ran at the end
};
RouteTrace trace_route(const std::filesystem::path& dir, std::string_view script_text);

// A game booted over a data folder (its pictures), which draws any room's codes as a new
// game finds the room: keys in place, doors shut, the orb at its start.
class RoomPainter {
 public:
  explicit RoomPainter(const std::filesystem::path& dir);
  ~RoomPainter();
  RoomPainter(const RoomPainter&) = delete;
  RoomPainter& operator=(const RoomPainter&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The 108 codes row by row; false with error when the game fails on them.
  bool draw(int room, std::span<const std::int16_t> codes, std::string& error);
  // The room as the game reads it from the data folder's levels.001.
  bool draw_from_file(int room, std::string& error);
  // The screen the room was drawn on.
  const Raster& screen() const;

 private:
  struct Run;
  std::unique_ptr<Run> game_;
  std::string error_;
};

}  // namespace qm
