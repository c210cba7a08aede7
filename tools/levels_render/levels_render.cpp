#include "levels_render/levels_render.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "game/game.h"
#include "hosts/headless/headless_platform.h"
#include "labyrinth/room_drawing.h"
#include "labyrinth/room_grid.h"
#include "play/game_loop.h"
#include "script/script.h"
#include "services/fonts.h"
#include "services/host_files.h"
#include "services/services.h"
#include "shell/start_up.h"
#include "tool_platform/tool_platform.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

// The play area on the screen: 12 x 9 cells of 50 pixels from (20, 15).
constexpr int kAreaLeft = 20;
constexpr int kAreaTop = 15;
// Rooms run from 1 to kMapSide * kMapSide, that is 100; note() and both loops of render_labyrinth
// rely on this.
constexpr int kMapSide = 10;
constexpr std::uint8_t kGridColour = 8;
constexpr std::uint8_t kNumberColour = 15;
constexpr std::uint8_t kRouteColour = 14;
constexpr std::uint8_t kStartColour = 10;

// Points outside the image are dropped, so callers need not clip: the second pixel of a thick line
// or part of the start marker may fall past an edge.
void put_pixel(IndexedImage& image, int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  image.pixels[static_cast<std::size_t>(y) * image.width + x] = colour;
}

// The headless run of a script, noting where the tank stands at every pass start.
class RouteTracer {
 public:
  // The hook captures this, so a tracer must stay where it was built and not be copied or moved.
  // headless_ is declared before platform_ because platform_ is constructed from it.
  explicit RouteTracer(Script script) : headless_(std::move(script)), platform_(headless_) {
    platform_.before_pass = [this] { note(); };
  }
  Platform& platform() { return platform_; }
  // Keeps only a pointer: the state must outlive every pass that is run afterwards. Passes before
  // this call are not recorded.
  void watch(const GameState& state) { s_ = &state; }

  struct Point {
    int room;
    float x;
    float y;
    std::array<float, 4> keys;
  };
  const std::vector<Point>& points() const { return points_; }
  const std::string& fatal() const { return platform_.fatal_line(); }
  std::int64_t passes() const { return headless_.progress().passes; }

 private:
  void note() {
    if (!s_) return;
    const Point p{static_cast<int>(s_->room),
                  s_->tank_x,
                  s_->tank_y,
                  {s_->key_state[1], s_->key_state[2], s_->key_state[3], s_->key_state[4]}};
    if (p.room < 1 || p.room > kMapSide * kMapSide) return;
    if (!points_.empty() && points_.back().room == p.room && points_.back().x == p.x &&
        points_.back().y == p.y)
      return;
    points_.push_back(p);
  }
  HeadlessPlatform headless_;
  ToolPlatform platform_;
  const GameState* s_ = nullptr;
  std::vector<Point> points_;
};

// The map image with its layout. layout must stay the first member: members are initialised in
// declaration order, and the room sizes and the image are computed from it.
struct Map {
  MapLayout layout;
  int scale;
  int room_width;
  int room_height;
  IndexedImage image;

  explicit Map(int s)
      : layout{s},
        scale(s),
        room_width(layout.room_width()),
        room_height(layout.room_height()),
        image(empty_map(layout)) {}
  int room_left(int room) const { return layout.room_left(room); }
  int room_top(int room) const { return layout.room_top(room); }
  void put(int x, int y, std::uint8_t colour) { put_pixel(image, x, y, colour); }
  // A screen point of a room on the map.
  std::pair<int, int> at(int room, float x, float y) const {
    // The cast cuts toward zero. At a scale of 5, x = 120 gives (120 - 20) / 5 = 20 pixels from
    // the room's left edge, and x = 17 gives -0.6, which becomes 0.
    return {room_left(room) + static_cast<int>((x - kAreaLeft) / static_cast<float>(scale)),
            room_top(room) + static_cast<int>((y - kAreaTop) / static_cast<float>(scale))};
  }
};

// Each block of the screen becomes one map pixel: the block's commonest colour other than
// black when a quarter of it or more is coloured, so thin walls stay visible; else black.
void shrink_room(const Raster& raster, const MapLayout& layout, int room, IndexedImage& map) {
  const int s = layout.scale;
  for (int by = 0; by < layout.room_height(); ++by) {
    for (int bx = 0; bx < layout.room_width(); ++bx) {
      std::array<int, 16> count{};
      int coloured = 0;
      for (int y = 0; y < s; ++y) {
        const std::uint8_t* row = raster.row(kAreaTop + by * s + y);
        for (int x = 0; x < s; ++x) {
          // The mask keeps the index within the 16 counters. Black is skipped, so count[0] stays 0
          // and cannot win below.
          const std::uint8_t c = row[kAreaLeft + bx * s + x] & 15;
          if (c == 0) continue;
          ++count[c];
          ++coloured;
        }
      }
      std::uint8_t colour = 0;
      // The test is in whole numbers to avoid rounding: a 5 x 5 block needs 7 coloured pixels,
      // since 7 * 4 = 28 reaches 25 and 6 * 4 = 24 does not. max_element returns the first
      // maximum, so a tie goes to the lower colour number.
      if (coloured * 4 >= s * s)
        colour =
            static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
      put_pixel(map, layout.room_left(room) + bx, layout.room_top(room) + by, colour);
    }
  }
}

// Must run after shrink_room for the same room, which overwrites the room's whole block. The
// backing is one pixel larger than the digits on each side: 26 x 18 for "100", whose glyphs take
// 24 x 16.
void draw_number(const MapLayout& layout, int room, IndexedImage& map) {
  const std::string text = std::to_string(room);
  const int left = layout.room_left(room) + 2;
  const int top = layout.room_top(room) + 2;
  // A black backing, so the digits read over walls too.
  for (int y = -1; y < 17; ++y)
    for (int x = -1; x < 8 * static_cast<int>(text.size()) + 1; ++x)
      put_pixel(map, left + x, top + y, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t* rows = glyph_rows(16, static_cast<unsigned char>(text[i]));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (rows[y] & (0x80 >> x))
          put_pixel(map, left + 8 * static_cast<int>(i) + x, top + y, kNumberColour);
  }
}

// A line two pixels thick from a to b.
void draw_line(Map& map, std::pair<int, int> a, std::pair<int, int> b, std::uint8_t colour) {
  // One step per pixel along the longer axis leaves no gaps. From (0, 0) to (4, 2) there are 4
  // steps, and y runs 0, 0, 1, 1, 2. Equal ends give 0 steps, which would divide by zero, so that
  // case draws just one dot.
  const int steps = std::max(std::abs(b.first - a.first), std::abs(b.second - a.second));
  for (int i = 0; i <= steps; ++i) {
    const int x = steps == 0 ? a.first : a.first + (b.first - a.first) * i / steps;
    const int y = steps == 0 ? a.second : a.second + (b.second - a.second) * i / steps;
    map.put(x, y, colour);
    map.put(x + 1, y, colour);
    map.put(x, y + 1, colour);
    map.put(x + 1, y + 1, colour);
  }
}

// Plays the script in the real game over the data folder and draws where the tank went.
bool draw_route(const LevelRenderOptions& options, Map& map, LevelRender& result) {
  // The caller must have checked that options.route is set, as it is dereferenced here.
  std::string text;
  // Bounded and regular-only, as the game's own scripts.
  if (!read_script_file(options.route->string(), text, result.error)) return false;
  RouteTrace trace = trace_route(options.dir, text);
  if (!trace.ok) {
    result.error = options.route->string() + ": " + trace.error;
    return false;
  }
  result.route_passes = trace.passes;
  result.route_ended = trace.ended;

  const auto& points = trace.points;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // The middle of the tank's picture, which fills a 41-pixel square from its corner.
    const auto a = map.at(points[i - 1].room, points[i - 1].x + 20, points[i - 1].y + 20);
    // The two points may lie in different rooms; each is placed by its own room, so the line then
    // crosses the map from one to the other.
    const auto b = map.at(points[i].room, points[i].x + 20, points[i].y + 20);
    draw_line(map, a, b, kRouteColour);
  }
  // Drawn after the lines so that the route does not cover it. A single recorded point gives no
  // line but still gets this 7 x 7 marker.
  if (!points.empty()) {
    const auto start = map.at(points.front().room, points.front().x + 20, points.front().y + 20);
    for (int y = -3; y <= 3; ++y)
      for (int x = -3; x <= 3; ++x) map.put(start.first + x, start.second + y, kStartColour);
  }
  return true;
}

}  // namespace

// Starts filled with the grid colour; shrink_room overwrites the rooms' blocks, and whatever lies
// between them remains as the grid.
IndexedImage empty_map(const MapLayout& layout) {
  IndexedImage image;
  image.width = layout.width();
  image.height = layout.height();
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, kGridColour);
  return image;
}

// The screen must already show the room, for instance after RoomPainter::draw.
void put_room_on_map(const Raster& screen, const MapLayout& layout, int room, IndexedImage& map) {
  shrink_room(screen, layout, room, map);
  draw_number(layout, room, map);
}

RouteTrace trace_route(const fs::path& dir, std::string_view script_text) {
  RouteTrace trace;
  ParsedScript parsed = parse_script(script_text);
  if (parsed.error) {
    trace.error = parsed.error->text();
    return trace;
  }
  auto host = make_posix_files();
  RouteTracer tracer(std::move(parsed.script));
  Services services(tracer.platform(), *host);
  services.files.set_data_folder(dir.string());
  Game game(services);
  tracer.watch(game.state);
  ProgramEnded ended;
  try {
    ended = run_program(services, [&game] { start_up(game); });
  } catch (const ScriptError& error) {
    trace.error = error.text();
    return trace;
  }
  services.files.close_all();
  if (!tracer.fatal().empty()) {
    trace.error = "the game ended with " + tracer.fatal();
    return trace;
  }
  trace.passes = tracer.passes();
  trace.ended = ending_name(ended.why).value_or("");
  for (const auto& p : tracer.points()) trace.points.push_back({p.room, p.x, p.y, p.keys});
  trace.ok = true;
  return trace;
}

// The order of the members matters: services is built from boot and host, and game from services.
// Destruction runs the other way round, so nothing outlives what it was built on.
struct RoomPainter::Run {
  std::unique_ptr<HostFiles> host = make_posix_files();
  ToolPlatform boot;
  Services services{boot, *host};
  Game game{services};
};

RoomPainter::RoomPainter(const fs::path& dir) {
  std::error_code ec;
  // The overload with an error code reports a failed lookup as false instead of throwing. game_
  // stays null on this path.
  if (!fs::is_directory(dir, ec)) {
    error_ = dir.string() + ": no such directory";
    return;
  }
  game_ = std::make_unique<Run>();
  game_->services.files.set_data_folder(dir.string());
  if (boot_to_first_pass(game_->services, game_->game, game_->boot) != BootOutcome::Booted) {
    error_ = "the game cannot start: " + (game_->boot.fatal_line().empty()
                                              ? std::string("it ended before its first pass")
                                              : game_->boot.fatal_line());
  }
}

// Defaulted here rather than in the class because Run must be a complete type where its owning
// pointer is destroyed.
RoomPainter::~RoomPainter() = default;

const Raster& RoomPainter::screen() const {
  return game_->services.screen.raster();
}

namespace {

// Every room as a new game finds it: keys in place, doors shut, its orb at its start.
void as_new_game(Game& game, int room) {
  // Reset before every draw, since one game serves all rooms and would otherwise carry state from
  // one to the next.
  GameState& s = game.state;
  s.room = static_cast<float>(room);
  for (int i = 1; i <= 4; ++i) s.key_state[i] = 1;
  for (int i = game.robostat.lower_bound(); i <= game.robostat.upper_bound(); ++i)
    game.robostat.at(i) = 0;
}

// Shared by both ways of drawing; fill puts the room's cells into the grid. It is given no room
// number, so as_new_game must set the room first, and the grid must be filled before draw_room.
// Run-time errors raised in any of these steps, fill included, become the error text.
template <class Fill>
bool draw_with(Game& game, int room, std::string& error, Fill fill) {
  as_new_game(game, room);
  try {
    clear_play_area(game);
    fill();
    draw_room(game);
  } catch (const RunTimeError& failure) {
    error = "room " + std::to_string(room) + ": " + error_message(failure.number) +
            (failure.detail.empty() ? "" : " (" + failure.detail + ")");
    return false;
  }
  return true;
}

}  // namespace

bool RoomPainter::draw(int room, std::span<const std::int16_t> codes, std::string& error) {
  if (!ok()) {
    error = error_;
    return false;
  }
  if (codes.size() != static_cast<std::size_t>(kCellsPerRoom)) {
    error = "a room has " + std::to_string(kCellsPerRoom) + " cells";
    return false;
  }
  Game& game = game_->game;
  return draw_with(game, room, error, [&] {
    // codes is row by row, while the grid counts from 1: with 12 columns, row 2, column 3 is
    // codes[14].
    for (int row = 1; row <= kGridRows; ++row)
      for (int column = 1; column <= kGridColumns; ++column)
        game.grid.at(row, column) = codes[(row - 1) * kGridColumns + (column - 1)];
  });
}

bool RoomPainter::draw_from_file(int room, std::string& error) {
  if (!ok()) {
    error = error_;
    return false;
  }
  Game& game = game_->game;
  return draw_with(game, room, error, [&] { load_room_grid(game); });
}

LevelRender render_labyrinth(const LevelRenderOptions& options) {
  LevelRender result;
  // Checked before anything is built, because the scale is a divisor in the map's coordinates and
  // booting the game would be wasted work.
  if (options.scale < kSmallestRenderScale || options.scale > kLargestRenderScale) {
    result.error = "the scale must be " + std::to_string(kSmallestRenderScale) + " to " +
                   std::to_string(kLargestRenderScale);
    return result;
  }
  RoomPainter painter(options.dir);
  if (!painter.ok()) {
    result.error = painter.error();
    return result;
  }
  Map map(options.scale);
  for (int room = 1; room <= kMapSide * kMapSide; ++room) {
    if (!painter.draw_from_file(room, result.error)) return result;
    shrink_room(painter.screen(), map.layout, room, map.image);
  }
  // Numbers follow the rooms and precede the route, so the route line runs over them.
  for (int room = 1; room <= kMapSide * kMapSide; ++room) draw_number(map.layout, room, map.image);
  if (options.route && !draw_route(options, map, result)) return result;
  // The image is handed over only at the end; a result that failed earlier carries its error and
  // no partly drawn map.
  result.image = std::move(map.image);
  result.ok = true;
  return result;
}

}  // namespace qm
