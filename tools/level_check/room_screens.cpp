#include "level_check/room_screens.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

#include "labyrinth/frame.h"
#include "labyrinth/room_drawing.h"
#include "level_map/tile_legend.h"
#include "play/cell_ahead.h"
#include "play/game_loop.h"
#include "sprite_encode/sprite_encode.h"

namespace qm::level_check {

namespace {

// Bits of a row moved n places towards bit 0, ORed into out.
void or_shifted(const std::uint64_t* in, std::uint64_t* out, int n) {
  const int skip = n / 64;
  const int bits = n % 64;
  for (int i = 0; i + skip < kWordsPerRow; ++i) {
    std::uint64_t word = in[i + skip] >> bits;
    if (bits > 0 && i + skip + 1 < kWordsPerRow) word |= in[i + skip + 1] << (64 - bits);
    out[i] |= word;
  }
}

// The planar picture of a piece of the raster.
Sprite picture_of_region(const Raster& raster, int x0, int y0, int width, int height) {
  IndexedImage piece{width, height, {}};
  piece.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* row = raster.row(y0 + r) + x0;
    piece.pixels.insert(piece.pixels.end(), row, row + width);
  }
  std::vector<std::uint8_t> payload;
  std::string error;
  if (!encode_planar_picture(piece, 0, payload, error)) throw std::logic_error(error);
  IntArray words(1, static_cast<int>((payload.size() + 1) / 2));
  for (std::size_t n = 0; n < payload.size(); ++n) words.set_byte(n, payload[n]);
  return Sprite(std::move(words));
}

bool any_colour(const std::uint8_t* row, int width) {
  std::uint64_t acc = 0;
  int j = 0;
  for (; j + 8 <= width; j += 8) {
    std::uint64_t word;
    std::memcpy(&word, row + j, sizeof word);
    acc |= word;
  }
  for (; j < width; ++j) acc |= row[j];
  return acc != 0;
}

}  // namespace

// For every corner (x, y): whether the width x height rectangle there holds colour. Windows
// are widened by doubling, and two overlapping windows make any length.
std::vector<std::uint64_t> colour_under(const Raster& raster, int width, int height) {
  const std::size_t words = static_cast<std::size_t>(kBitRows) * kWordsPerRow;
  std::vector<std::uint64_t> bits(words, 0);
  const int columns = std::min(raster.width, kWordsPerRow * 64);
  for (int y = 0; y < raster.height && y < kBitRows; ++y) {
    const std::uint8_t* row = raster.row(y);
    std::uint64_t* out = &bits[static_cast<std::size_t>(y) * kWordsPerRow];
    int x = 0;
    // Eight pixels at a time: the top bit of each byte that is not 0, gathered into a byte.
    for (; x + 8 <= columns; x += 8) {
      std::uint64_t v;
      std::memcpy(&v, row + x, sizeof v);
      constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
      const std::uint64_t set = (((v & kLow7) + kLow7) | v) & ~kLow7;
      out[x / 64] |= (((set >> 7) * 0x0102040810204080ULL) >> 56) << (x % 64);
    }
    for (; x < columns; ++x)
      if (row[x] != 0) out[x / 64] |= 1ULL << (x % 64);
  }
  auto widen = [](std::vector<std::uint64_t>& b, int length, auto shift) {
    int covered = 1;
    while (covered * 2 <= length) {
      const std::vector<std::uint64_t> was = b;
      shift(was, b, covered);
      covered *= 2;
    }
    if (covered < length) {
      const std::vector<std::uint64_t> was = b;
      shift(was, b, length - covered);
    }
  };
  auto across = [](const std::vector<std::uint64_t>& in, std::vector<std::uint64_t>& out, int n) {
    for (int y = 0; y < kBitRows; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * kWordsPerRow;
      or_shifted(&in[at], &out[at], n);
    }
  };
  auto down = [](const std::vector<std::uint64_t>& in, std::vector<std::uint64_t>& out, int n) {
    for (int y = 0; y + n < kBitRows; ++y)
      for (int i = 0; i < kWordsPerRow; ++i)
        out[static_cast<std::size_t>(y) * kWordsPerRow + i] |=
            in[static_cast<std::size_t>(y + n) * kWordsPerRow + i];
  };
  if (width > 0) widen(bits, width, across);
  if (height > 0) widen(bits, height, down);
  return bits;
}

// A code that few cells of the room hold counts by its cell, one that many hold by its code:
// the game empties the very cell it meets, so two keys or doors alike are not the same to it,
// while walls and empty cells alike are.
constexpr int kFewCells = 4;

void classify_cells(Config& c, bool merge) {
  std::map<std::int16_t, int> count;
  for (std::int16_t code : c.grid) ++count[code];
  std::map<std::int16_t, int> shared;
  int classes = 0;
  c.mergeable = merge;
  if (!merge) return;
  for (std::size_t i = 0; i < c.grid.size(); ++i) {
    int cls;
    if (count[c.grid[i]] <= kFewCells) {
      cls = classes++;
    } else {
      auto [it, fresh] = shared.emplace(c.grid[i], classes);
      if (fresh) ++classes;
      cls = it->second;
    }
    if (classes > kOutsideClass) {
      c.mergeable = false;
      return;
    }
    c.cell_class[i] = static_cast<std::uint8_t>(cls);
  }
}

// cell_of_point of a whole position, from a table made by it: a row depends on y alone and
// a column on x alone, and the search asks for them on every pass.
Cell whole_cell(int x, int y) {
  constexpr int kMargin = 8;
  struct Tables {
    std::array<float, kLargestCellX + 2 * kMargin> columns;
    std::array<float, kLargestCellY + 2 * kMargin> rows;
    Tables() {
      for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        columns[static_cast<std::size_t>(i)] =
            cell_of_point(static_cast<float>(i - kMargin), 0).column;
      for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        rows[static_cast<std::size_t>(i)] = cell_of_point(0, static_cast<float>(i - kMargin)).row;
    }
  };
  static const Tables tables;
  const int cx = x + kMargin;
  const int cy = y + kMargin;
  if (cx < 0 || cy < 0 || cx >= static_cast<int>(tables.columns.size()) ||
      cy >= static_cast<int>(tables.rows.size()))
    return cell_of_point(static_cast<float>(x), static_cast<float>(y));
  return Cell{tables.rows[static_cast<std::size_t>(cy)],
              tables.columns[static_cast<std::size_t>(cx)]};
}

namespace {

// whole_cell's rows and columns as whole numbers, for the signature every state takes.
struct WholeCells {
  static constexpr int kMargin = 8;
  std::array<std::int8_t, kLargestCellX + 2 * kMargin> columns;
  std::array<std::int8_t, kLargestCellY + 2 * kMargin> rows;
  WholeCells() {
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
      columns[static_cast<std::size_t>(i)] =
          static_cast<std::int8_t>(whole_cell(i - kMargin, 0).column);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      rows[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(whole_cell(0, i - kMargin).row);
  }
  int column(int x) const {
    const int i = x + kMargin;
    if (i < 0 || i >= static_cast<int>(columns.size()))
      return static_cast<int>(whole_cell(x, 0).column);
    return columns[static_cast<std::size_t>(i)];
  }
  int row(int y) const {
    const int i = y + kMargin;
    if (i < 0 || i >= static_cast<int>(rows.size())) return static_cast<int>(whole_cell(0, y).row);
    return rows[static_cast<std::size_t>(i)];
  }
};

const WholeCells kWholeCells;

// The cell one step ahead of (row, column) the way facing goes, clamped as cell_ahead clamps
// it, as an index of the grid; -1 off the grid.
int index_ahead(int row, int column, int facing) {
  if (facing == 1) --row;
  if (facing == 2) ++row;
  if (facing == 3) --column;
  if (facing == 4) ++column;
  if (row == 0) row = 1;
  if (row == 10) row = 9;
  if (column == 0) column = 1;
  if (column == 13) column = 12;
  if (row < 1 || row > kGridRows || column < 1 || column > kGridColumns) return -1;
  return (row - 1) * kGridColumns + column - 1;
}

}  // namespace

int cell_index_ahead(int x, int y, int facing) {
  return index_ahead(kWholeCells.row(y), kWholeCells.column(x), facing);
}

// For every arrow, the code (as its class) of the cell the next pass would look at: the
// tank's cell after the arrow's step, then one cell ahead the way it faced, clamped as
// cell_ahead clamps it.
std::uint32_t signature(const Config& c, int x, int y, int facing) {
  if (!c.mergeable)
    return (static_cast<std::uint32_t>(kNoMerging) << 15) | static_cast<std::uint32_t>(facing);
  const WholeCells& cells = kWholeCells;
  const int row = cells.row(y);
  const int column = cells.column(x);
  const std::array<int, 5> rows = {row, cells.row(y + static_cast<int>(kSteps[1].dy)),
                                   cells.row(y + static_cast<int>(kSteps[2].dy)), row, row};
  const std::array<int, 5> columns = {column, column, column,
                                      cells.column(x + static_cast<int>(kSteps[3].dx)),
                                      cells.column(x + static_cast<int>(kSteps[4].dx))};
  std::uint32_t sig = 0;
  for (std::size_t d = 1; d <= 4; ++d) {
    const int at = index_ahead(rows[d], columns[d], facing);
    const std::uint32_t cls = at < 0 ? static_cast<std::uint32_t>(kOutsideClass)
                                     : c.cell_class[static_cast<std::size_t>(at)];
    sig = (sig << 5) | cls;
  }
  return sig;
}

// The smallest piece of screen a that holds every pixel where a and b differ.
std::optional<Patch> difference(const Raster& a, const Raster& b) {
  int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  for (int y = 0; y < a.height; ++y) {
    const std::uint8_t* ra = a.row(y);
    const std::uint8_t* rb = b.row(y);
    if (std::memcmp(ra, rb, static_cast<std::size_t>(a.width)) == 0) continue;
    for (int x = 0; x < a.width; ++x) {
      if (ra[x] == rb[x]) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return std::nullopt;
  return Patch{static_cast<float>(x0), static_cast<float>(y0),
               picture_of_region(a, x0, y0, x1 - x0 + 1, y1 - y0 + 1)};
}

// The real tank picture drawn with Or at (x, y): the services refuse a picture that does not
// lie wholly on the screen, and coloured pixels under it wear away when the tank is next
// erased with Xor.
bool fits_on_screen(const Raster& raster, const Sprite& tank, float x, float y) {
  const int px = round_half_even(x);
  const int py = round_half_even(y);
  return px >= 0 && py >= 0 && px + tank.width() <= raster.width &&
         py + tank.height() <= raster.height;
}

bool brushes(const Raster& raster, const Sprite& tank, float x, float y) {
  const int px = round_half_even(x);
  const int py = round_half_even(y);
  const int width = tank.width();
  if (tank.pixels().size() != static_cast<std::size_t>(width) * tank.height()) return false;
  const std::uint8_t* picture = tank.pixels().data();
  for (int r = 0; r < tank.height(); ++r, picture += width) {
    const std::uint8_t* row = raster.row(py + r) + px;
    if (!any_colour(row, width)) continue;
    for (int j = 0; j < width; ++j)
      if (picture[j] != 0 && row[j] != 0) return true;
  }
  return false;
}

std::vector<std::int16_t> grid_cells(const RoomGrid& grid) {
  std::vector<std::int16_t> cells;
  cells.reserve(kCellsPerRoom);
  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column) cells.push_back(grid.at(row, column));
  return cells;
}

void set_grid(RoomGrid& grid, const std::vector<std::int16_t>& cells) {
  std::size_t i = 0;
  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column) grid.at(row, column) = cells[i++];
}

bool same_grid(const RoomGrid& grid, const std::vector<std::int16_t>& cells) {
  std::size_t i = 0;
  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column)
      if (grid.at(row, column) != cells[i++]) return false;
  return true;
}

bool same_bytes_by_words(const std::uint8_t* p, const std::uint8_t* q, std::size_t n) {
  constexpr std::size_t kBlock = 64;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    std::uint64_t differ = 0;
    for (std::size_t k = 0; k < kBlock; k += 8) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, p + i + k, 8);
      std::memcpy(&y, q + i + k, 8);
      differ |= x ^ y;
    }
    if (differ != 0) return false;
  }
  return std::equal(p + i, p + n, q + i);
}

bool same_pixels(const Screen& a, const Screen& b) {
  const std::vector<std::uint8_t>& p = a.raster().pixels;
  const std::vector<std::uint8_t>& q = b.raster().pixels;
  if (a.mode() != b.mode() || p.size() != q.size()) return false;
#ifdef __EMSCRIPTEN__
  // A quarter of the browser build's check went to comparing these byte by byte.
  return same_bytes_by_words(p.data(), q.data(), p.size());
#else
  // Natively the C library's compare is the faster, and the sanitized build checks its range
  // once instead of a word at a time (the loop made a fixture's check ten times slower there).
  return std::memcmp(p.data(), q.data(), p.size()) == 0;
#endif
}

std::vector<RouteEvent> events_between(const Config& from, const Config& to) {
  std::vector<RouteEvent> events;
  for (int i = 1; i <= 4; ++i) {
    if (from.keys[i] == to.keys[i]) continue;
    RouteEvent e;
    e.room = from.room;
    e.key_set = i;
    e.kind = to.keys[i] == 2 ? RouteEvent::Kind::Key : RouteEvent::Kind::Door;
    // The cell the game emptied tells the code; the set's name stands in if none did.
    e.code = e.kind == RouteEvent::Kind::Key ? kKeySets[i].key : kKeySets[i].door;
    for (std::size_t k = 0; k < from.grid.size() && k < to.grid.size(); ++k) {
      if (from.grid[k] != to.grid[k] && to.grid[k] == Empty) {
        e.code = from.grid[k];
        break;
      }
    }
    events.push_back(e);
  }
  return events;
}

void draw_entered(Game& game, int room, const std::array<float, 5>& keys) {
  GameState& s = game.state;
  s.room = static_cast<float>(room);
  s.key_state = keys;
  s.tank_facing = 9;
  s.strength = kStartStrength;
  s.orb_heading = 5;
  s.game_event = 0;
  Screen& screen = game.svc.screen;
  screen.set_screen_mode(12);
  screen.clear_screen();
  draw_frame(game);
  draw_strength_bar(game);
  clear_play_area(game);
  enter_room(game);
}

std::string config_name(int room, const std::array<float, 5>& keys, Origin origin) {
  std::string name = std::to_string(1000 + room) + "/" + std::to_string(static_cast<int>(origin));
  for (int i = 1; i <= 4; ++i) name += "/" + std::to_string(static_cast<int>(keys[i]));
  return name;
}

void set_state(GameState& s, const Config& c, int x, int y, int facing) {
  s.room = static_cast<float>(c.room);
  s.key_state = c.keys;
  s.tank_x = static_cast<float>(x);
  s.tank_y = static_cast<float>(y);
  s.tank_facing = static_cast<float>(facing);
  s.strength = kStartStrength;
  s.orb_x = 0;
  s.orb_y = 0;
  s.orb_heading = 5;
  s.orb_state = 0;
  s.game_event = 0;
  s.show_debug = 0;
  s.speed_mode = 1;
}

void map_under_tanks(Config& c, const Raster& raster, const std::array<Sprite, 5>& tanks,
                     RowStore& rows) {
  for (int f = 1; f <= 4; ++f) {
    const std::pair<int, int> size{tanks[f].width(), tanks[f].height()};
    bool have = false;
    for (const auto& entry : c.under_tank) have = have || entry.first == size;
    if (have) continue;
    const std::vector<std::uint64_t> bits = colour_under(raster, size.first, size.second);
    std::vector<std::shared_ptr<const Row>> kept;
    kept.reserve(kBitRows);
    constexpr std::size_t kRowBytes = kWordsPerRow * sizeof(std::uint64_t);
    for (int y = 0; y < kBitRows; ++y)
      kept.push_back(rows.intern(
          reinterpret_cast<const std::uint8_t*>(&bits[static_cast<std::size_t>(y) * kWordsPerRow]),
          kRowBytes));
    c.under_tank.emplace_back(size, std::move(kept));
  }
}

bool tank_over_colour(const Config& c, const Sprite& tank, int x, int y) {
  const std::pair<int, int> size{tank.width(), tank.height()};
  if (x < 0 || y < 0 || x >= kWordsPerRow * 64 || y >= kBitRows) return true;
  for (const auto& [s, rows] : c.under_tank) {
    if (s != size) continue;
    std::uint64_t word;
    std::memcpy(&word, rows[static_cast<std::size_t>(y)]->data() + (x / 64) * sizeof word,
                sizeof word);
    return (word >> (x % 64)) & 1;
  }
  return true;
}

}  // namespace qm::level_check
