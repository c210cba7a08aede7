#include "level_check/random_labyrinth.h"

#include <algorithm>
#include <array>
#include <random>

#include "game/room_grid.h"
#include "level_map/tile_legend.h"

namespace qm::level_check {

namespace {

constexpr int kStartRoom = 55;
// Walls of every picture: square, jagged, straight across and up and down.
constexpr std::array<std::int16_t, 8> kWalls = {1, 11, 12, 13, 14, 15, 16, 17};
// Keys and doors by key set 1..4, as the levels file codes them.
constexpr std::array<std::int16_t, 5> kKeys = {0, 7, 8, 6, 9};
constexpr std::array<std::int16_t, 5> kDoors = {0, 2, 3, 4, 5};
constexpr std::int16_t kExit = 18;
constexpr std::int16_t kOrbStart = 10;

class Maker {
 public:
  Maker(std::uint64_t seed, const RandomLabyrinthShape& shape) : random_(seed), shape_(shape) {
    out_.levels = empty_levels();
  }
  RandomLabyrinth make();

 private:
  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  std::int16_t wall() { return kWalls[static_cast<std::size_t>(below(kWalls.size()))]; }
  std::int16_t& at(int room, int row, int column) {
    return out_.levels.codes[level_record_index(room, row, column)];
  }
  bool laid(int room) const {
    return std::find(out_.rooms.begin(), out_.rooms.end(), room) != out_.rooms.end();
  }
  void choose_rooms();
  void fill(int room);
  void seam(int room, int side);
  void punch(int room);
  void place(std::int16_t code);

  std::mt19937_64 random_;
  RandomLabyrinthShape shape_;
  RandomLabyrinth out_;
};

// The start room and rooms next to those chosen, on the map.
void Maker::choose_rooms() {
  out_.rooms.push_back(kStartRoom);
  const int more = below(shape_.most_rooms + 1);
  for (int tries = 0; static_cast<int>(out_.rooms.size()) <= more && tries < 50; ++tries) {
    const int from =
        out_.rooms[static_cast<std::size_t>(below(static_cast<int>(out_.rooms.size())))];
    const std::array<int, 4> steps = {-1, 1, -10, 10};
    const int step = steps[static_cast<std::size_t>(below(4))];
    const int to = from + step;
    if (to < 1 || to > kRoomCount ||
        ((step == 1 || step == -1) && (to - 1) / 10 != (from - 1) / 10))
      continue;
    if (!laid(to)) out_.rooms.push_back(to);
  }
}

void Maker::fill(int room) {
  const std::int16_t ring = wall();
  const std::int16_t inside = chance(0.5) ? ring : wall();
  const double pick = std::uniform_real_distribution<double>(0, 1)(random_);
  const int kind = pick < shape_.emptied                                      ? 0
                   : pick < shape_.emptied + shape_.walled                    ? 1
                   : pick < shape_.emptied + shape_.walled + shape_.scattered ? 2
                                                                              : 3;
  for (int row = 1; row <= kGridRows; ++row) {
    for (int column = 1; column <= kGridColumns; ++column) {
      const bool edge = row == 1 || row == kGridRows || column == 1 || column == kGridColumns;
      std::int16_t code = 0;
      switch (kind) {
        case 0:  // emptied, its edges too
          break;
        case 1:  // walled, open inside
          code = edge ? ring : 0;
          break;
        case 2:  // walled, walls scattered inside
          code = edge ? ring : chance(shape_.wall_density) ? inside : 0;
          break;
        default:  // wall cut by corridors
          code = ring;
          break;
      }
      at(room, row, column) = code;
    }
  }
  if (kind == 3) {
    // A walk of floor cells from the start cell's place, and the room's middle.
    for (int walk = 0; walk < 2; ++walk) {
      int row = walk == 0 ? 2 : 5;
      int column = walk == 0 ? 2 : 6;
      const int cells = 1 + below(shape_.corridor_cells);
      for (int n = 0; n < cells; ++n) {
        at(room, row, column) = 0;
        const int d = below(4);
        row = std::clamp(row + (d == 0 ? -1 : d == 1 ? 1 : 0), 1, kGridRows);
        column = std::clamp(column + (d == 2 ? -1 : d == 3 ? 1 : 0), 1, kGridColumns);
      }
    }
  }
}

// side 0 west, 1 east, 2 north, 3 south: opened on both sides, on one only, or walled.
void Maker::seam(int room, int side) {
  const int next = room + std::array<int, 4>{-1, 1, -10, 10}[static_cast<std::size_t>(side)];
  const bool across = side >= 2;  // the edge runs across the room
  const bool on_map =
      next >= 1 && next <= kRoomCount && (across || (next - 1) / 10 == (room - 1) / 10);
  const int length = across ? kGridColumns : kGridRows;
  const int how = below(on_map && laid(next) ? 4 : 6);
  if (how >= 3) return;  // as filled
  const int from = 1 + below(length);
  const int to = how == 0 ? length : std::min(length, from + below(4));
  const int start = how == 0 ? 1 : from;
  auto cell = [&](int r, int k, bool other) -> std::int16_t& {
    const int row = across ? (side == 2) != other ? 1 : kGridRows : k;
    const int column = across ? k : (side == 0) != other ? 1 : kGridColumns;
    return at(r, row, column);
  };
  for (int k = start; k <= to; ++k) {
    cell(room, k, false) = 0;
    // Half-opened: the room next door keeps its wall.
    if (how != 2 && on_map && laid(next)) cell(next, k, true) = 0;
  }
}

// A few cells of the edges and corners emptied or walled.
void Maker::punch(int room) {
  const int n = below(4);
  for (int i = 0; i < n; ++i) {
    int row = 1 + below(kGridRows);
    int column = 1 + below(kGridColumns);
    if (chance(0.6)) {
      if (chance(0.5))
        row = chance(0.5) ? 1 : kGridRows;
      else
        column = chance(0.5) ? 1 : kGridColumns;
    }
    at(room, row, column) = chance(0.7) ? 0 : wall();
  }
}

// code in a cell of a room laid out: often on an edge or a corner.
void Maker::place(std::int16_t code) {
  const int room = out_.rooms[static_cast<std::size_t>(below(static_cast<int>(out_.rooms.size())))];
  int row = 1 + below(kGridRows);
  int column = 1 + below(kGridColumns);
  if (chance(0.4)) {
    if (chance(0.5)) row = chance(0.5) ? 1 : kGridRows;
    if (chance(0.5)) column = chance(0.5) ? 1 : kGridColumns;
  }
  at(room, row, column) = code;
}

RandomLabyrinth Maker::make() {
  for (std::int16_t& code : out_.levels.codes) code = kWalls[0];
  choose_rooms();
  for (int room : out_.rooms) fill(room);
  for (int room : out_.rooms)
    for (int side = 0; side < 4; ++side) seam(room, side);
  for (int room : out_.rooms) punch(room);
  if (chance(0.85)) place(kExit);
  for (int set = 1; set <= 4; ++set) {
    if (!chance(0.3)) continue;
    place(kKeys[static_cast<std::size_t>(set)]);
    if (chance(0.8)) place(kDoors[static_cast<std::size_t>(set)]);
  }
  if (chance(0.3)) place(kOrbStart);
  // The tank starts in cell (2, 2) of the start room, mostly on floor.
  if (chance(0.9)) at(kStartRoom, 2, 2) = 0;
  std::sort(out_.rooms.begin(), out_.rooms.end());
  return out_;
}

}  // namespace

RandomLabyrinth random_labyrinth(std::uint64_t seed, const RandomLabyrinthShape& shape) {
  return Maker(seed, shape).make();
}

std::string rooms_text(const RandomLabyrinth& labyrinth) {
  std::string text;
  for (int room : labyrinth.rooms) {
    text += "room " + std::to_string(room) + "\n";
    for (int row = 1; row <= kGridRows; ++row) {
      text += "  ";
      for (int column = 1; column <= kGridColumns; ++column)
        text += tile_symbol(labyrinth.levels.codes[level_record_index(room, row, column)])
                    .value_or('?');
      text += "\n";
    }
  }
  return text;
}

}  // namespace qm::level_check
