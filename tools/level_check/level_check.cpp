// The level check's search. Every state the tank can reach from a new game is found by
// running the game's own passes: a state's successor is what move_pass makes of it on that
// room's screen, with the arrow fed in by the platform at the pass start.
//
// The screen a pass sees is the room as drawn, never the tank itself: the tank is taken off
// with Xor before its probes run. So each room keeps one drawn screen per configuration
// (room, key states, grid, how it came to be drawn) and the tank pictures are left out while
// searching. What that leaves out is the wear of Or and Xor: a tank drawn with Or over
// coloured pixels takes them away when it is next erased. States where that happens are
// found with the real pictures and kept out of the search unless nothing wins without them.
//
// A pass sees the tank's facing only through the grid cell it looks at after the step (and
// the picture it draws, whose wear the state notes), so two states that differ in facing
// alone, and would look at the same cells for every arrow (or cells of a code that many
// cells share), have the same future and are kept as one.
#include "level_check/level_check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "game/game.h"
#include "labyrinth/frame.h"
#include "labyrinth/room_drawing.h"
#include "labyrinth/room_edges.h"
#include "labyrinth/room_grid.h"
#include "level_check/level_check_internal.h"
#include "level_map/tile_legend.h"
#include "play/cell_ahead.h"
#include "play/game_loop.h"
#include "script/script.h"
#include "services/whole_file.h"
#include "shell/start_up.h"
#include "sprite_encode/sprite_encode.h"

namespace qm {

namespace {

namespace fs = std::filesystem;
using level_check::Route;
using level_check::RoutePass;
using level_check::RoutePoint;

constexpr float kStartStrength = 123;
constexpr int kBootWaitLimit = 8;  // title, room entry, and slack for a fatal report

// The arrows as poll_key gives them, by direction 1 up, 2 down, 3 left, 4 right.
const std::array<KeyPress, 5> kArrows = {
    KeyPress{""},
    KeyPress{extended_key(kScanUp)},
    KeyPress{extended_key(kScanDown)},
    KeyPress{extended_key(kScanLeft)},
    KeyPress{extended_key(kScanRight)},
};
const KeyPress kAnyKey{" "};
// Left in `command` before a pass: still there afterwards means no command was read.
const std::string kNoCommand = "\x01";

// The step of step_tank by direction, to find the cell a pass will look at.
struct Step {
  float dx;
  float dy;
};
constexpr std::array<Step, 5> kSteps = {{{0, 0}, {0, -4}, {0, 4}, {-4, 0}, {4, 0}}};

// Thrown at the first pass start of the new game, where the search takes over.
struct StartReached {};

// Feeds the game: "1" at the title, any key at the waits, the arrow of the pass at a pass
// start. While booting, the first pass start ends the start-up.
class SearchPlatform : public Platform {
 public:
  void attach(const Raster&) override {}
  void pass_start(KeySink& keys, bool) override {
    if (booting) throw StartReached{};
    keys.key_pressed(*arrow);
  }
  void wait_for_key(KeySink& keys) override {
    if (booting) {
      if (++boot_waits > kBootWaitLimit)
        throw std::runtime_error("the game never reached its first pass");
      if (at_title) {
        at_title();
        at_title = nullptr;
        keys.key_pressed(KeyPress{"1"});
        return;
      }
    }
    keys.key_pressed(kAnyKey);
  }
  std::int64_t time_of_day_hundredths() override { return 12LL * 60 * 60 * 100; }
  void short_pause() override {}
  void fatal_error_shown(const std::string& line, const std::string& detail) override {
    fatal_line = detail.empty() ? line : line + " (" + detail + ")";
  }

  bool booting = true;
  int boot_waits = 0;
  std::function<void()> at_title;
  const KeyPress* arrow = &kArrows[2];
  std::string fatal_line;
};

// A game of the search: its own services and screen, bound to one configuration at a time.
struct SearchGame {
  SearchGame(Platform& platform, HostFiles& files) : svc(platform, files), game(svc) {}
  Services svc;
  Game game;
  int config = -1;
  std::uint64_t used = 0;
  bool before_bar = false;       // the screen shows the room as entered, before any bar
  std::optional<Screen> backup;  // an entered room's screen as drawn, to come back to
};

enum class Origin : std::uint8_t { start, entered, redrawn };

// A piece of screen to put back with Copy.
struct Patch {
  float x = 0;
  float y = 0;
  Sprite picture;
};

constexpr int kOutsideClass = 30;  // a cell the clamp leaves outside the grid
constexpr int kNoMerging = 31;     // a grid of too many codes: facings kept apart

// One way a room's screen can look. Entered rooms are drawn again from scratch when needed;
// the start room and rooms redrawn after a key or door keep their screen, since they come
// from a history that cannot be drawn afresh.
struct Config {
  int room = 0;
  std::array<float, 5> keys{};
  Origin origin = Origin::entered;
  std::vector<std::int16_t> grid;  // the grid in memory once the room is drawn
  // Each cell's code as a small number, for telling states apart by the cells they look at.
  std::array<std::uint8_t, kCellsPerRoom> cell_class{};
  bool mergeable = true;
  std::optional<Screen> kept;       // start and redrawn: the screen, strength bar drawn
  std::optional<Patch> before_bar;  // what the screen held where the first pass draws
  std::optional<Screen> reference;  // verify_screens: the screen every pass must leave
  std::string name;                 // orders the search's work the same way on every run
  // By tank size: one bit per place of a tank picture's corner, set where the picture's
  // rectangle would hold a pixel that is not black on the screen with the strength bar.
  std::vector<std::pair<std::pair<int, int>, std::vector<std::uint64_t>>> under_tank;
};

constexpr int kWordsPerRow = 640 / 64;
constexpr int kBitRows = 480;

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

// For every corner (x, y): whether the width x height rectangle there holds colour. Windows
// are widened by doubling, and two overlapping windows make any length.
std::vector<std::uint64_t> colour_under(const Raster& raster, int width, int height) {
  const std::size_t words = static_cast<std::size_t>(kBitRows) * kWordsPerRow;
  std::vector<std::uint64_t> bits(words, 0);
  for (int y = 0; y < raster.height && y < kBitRows; ++y) {
    const std::uint8_t* row = raster.row(y);
    for (int x = 0; x < raster.width && x < kWordsPerRow * 64; ++x)
      if (row[x] != 0)
        bits[static_cast<std::size_t>(y) * kWordsPerRow + x / 64] |= 1ULL << (x % 64);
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

void classify_cells(Config& c) {
  std::map<std::int16_t, int> count;
  for (std::int16_t code : c.grid) ++count[code];
  std::map<std::int16_t, int> shared;
  int classes = 0;
  c.mergeable = true;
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

// For every arrow, the code (as its class) of the cell the next pass would look at.
std::uint32_t signature(const Config& c, int x, int y, int facing) {
  if (!c.mergeable)
    return (static_cast<std::uint32_t>(kNoMerging) << 15) | static_cast<std::uint32_t>(facing);
  // The tank's cell after each step: rows and columns of three corners serve all four.
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const Cell here = cell_of_point(fx, fy);
  const Cell before = cell_of_point(fx + kSteps[3].dx, fy + kSteps[1].dy);
  const Cell after = cell_of_point(fx + kSteps[4].dx, fy + kSteps[2].dy);
  const std::array<Cell, 5> stepped = {here, Cell{before.row, here.column},
                                       Cell{after.row, here.column}, Cell{here.row, before.column},
                                       Cell{here.row, after.column}};
  std::uint32_t sig = 0;
  for (int d = 1; d <= 4; ++d) {
    const Cell ahead = cell_ahead(stepped[static_cast<std::size_t>(d)], static_cast<float>(facing));
    std::uint32_t cls = kOutsideClass;
    if (ahead.row >= 1 && ahead.row <= kGridRows && ahead.column >= 1 &&
        ahead.column <= kGridColumns)
      cls =
          c.cell_class[static_cast<std::size_t>((ahead.row - 1) * kGridColumns + ahead.column - 1)];
    sig = (sig << 5) | cls;
  }
  return sig;
}

// States by a 64-bit key; a key is never 0.
class StateTable {
 public:
  StateTable() { resize(1 << 16); }
  // The node index stored under key, inserting value when the key is new.
  std::pair<std::uint32_t, bool> insert(std::uint64_t key, std::uint32_t value) {
    if ((count_ + 1) * 10 > keys_.size() * 7) resize(keys_.size() * 2);
    std::size_t i = slot(key);
    while (keys_[i] != 0) {
      if (keys_[i] == key) return {values_[i], false};
      i = (i + 1) & mask_;
    }
    keys_[i] = key;
    values_[i] = value;
    ++count_;
    return {value, true};
  }
  void clear() {
    keys_.clear();
    values_.clear();
    resize(1 << 16);
  }

 private:
  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 24) & mask_;
  }
  void resize(std::size_t size) {
    std::vector<std::uint64_t> old_keys = std::move(keys_);
    std::vector<std::uint32_t> old_values = std::move(values_);
    keys_.assign(size, 0);
    values_.assign(size, 0);
    mask_ = size - 1;
    count_ = 0;
    for (std::size_t i = 0; i < old_keys.size(); ++i)
      if (old_keys[i] != 0) insert(old_keys[i], old_values[i]);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// A state as the search tells states apart. The facing is not part of it, only what the
// facing makes the next pass look at and whether its picture lies over drawn pixels; the
// node keeps the facing of the pass that made it.
struct State {
  int config = 0;
  bool brushing = false;  // the tank's picture lies over drawn pixels
  bool bar = false;       // the first pass's strength bar has been drawn
  std::uint32_t sig = 0;
  int x = 0;
  int y = 0;
};

constexpr int kLargestX = 1024;
constexpr int kLargestY = 512;

std::uint64_t state_key(const State& s) {
  return (static_cast<std::uint64_t>(s.brushing) << 63) |
         (static_cast<std::uint64_t>(s.config + 1) << 40) |
         (static_cast<std::uint64_t>(s.bar) << 39) | (static_cast<std::uint64_t>(s.sig) << 19) |
         (static_cast<std::uint64_t>(s.x) << 9) | static_cast<std::uint64_t>(s.y);
}

State state_of_key(std::uint64_t key) {
  State s;
  s.config = static_cast<int>((key >> 40) & 0x7FFFFF) - 1;
  s.brushing = (key >> 63) != 0;
  s.bar = ((key >> 39) & 1) != 0;
  s.sig = static_cast<std::uint32_t>((key >> 19) & 0xFFFFF);
  s.x = static_cast<int>((key >> 9) & 1023);
  s.y = static_cast<int>(key & 511);
  return s;
}

int config_of_key(std::uint64_t key) {
  return static_cast<int>((key >> 40) & 0x7FFFFF) - 1;
}

// A state without its configuration: what orders the parents of a state alike.
std::uint64_t place_of_key(std::uint64_t key) {
  return key & ((1ULL << 40) - 1);
}

// The tank's position as the search holds it: whole, and on a screen.
int whole_position(float value, int limit) {
  if (!(value >= 0 && value < static_cast<float>(limit)) || value != std::floor(value))
    throw std::runtime_error("the tank stood at a position off the screen");
  return static_cast<int>(value);
}

// A node is held by the worker that owns its configuration: worker and index, packed.
using NodeRef = std::uint64_t;
constexpr NodeRef kNoParent = ~0ULL;
NodeRef node_ref(int worker, std::size_t index) {
  return (static_cast<std::uint64_t>(worker) << 32) | index;
}
int ref_worker(NodeRef ref) {
  return static_cast<int>(ref >> 32);
}
std::size_t ref_index(NodeRef ref) {
  return static_cast<std::size_t>(ref & 0xFFFFFFFF);
}

// A state found, with the pass that first made it at its least number of passes. Among
// passes from equally far states the least by parent configuration name, then parent place,
// then arrow is kept, so the tree is the same however the work was shared out.
struct Node {
  std::uint64_t key = 0;
  NodeRef parent = kNoParent;
  std::uint64_t parent_place : 40 = 0;
  std::uint64_t direction : 4 = 0;  // of the pass that made it; 0 for a room change
  std::uint64_t facing : 4 = 0;
  std::int32_t parent_config = -1;
  std::int32_t level = 0;  // passes from the start
};
static_assert(sizeof(Node) == 32);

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

bool same_pixels(const Screen& a, const Screen& b) {
  return a.mode() == b.mode() && a.raster().pixels == b.raster().pixels;
}

const char* tile_name(std::int16_t code) {
  if (code >= 0 && code < static_cast<std::int16_t>(kTileLegend.size()))
    return kTileLegend[static_cast<std::size_t>(code)].name;
  return "?";
}

// For the summary only: which key and door codes belong to which key set. The search never
// looks at it; it sees keys and doors only through what the game does with them.
struct KeySetNames {
  std::int16_t key;
  std::int16_t door;
};
constexpr std::array<KeySetNames, 5> kKeySets = {
    {{0, 0}, {Key02, DoorG}, {Key03, DoorM}, {Key01, DoorP}, {Key04, DoorY}}};

// What one pass does from a state.
struct PassResult {
  enum class Kind { fails, moves, wins };
  Kind kind = Kind::fails;
  State next;
  int facing = 0;
  bool redrawn = false;  // a key or door redrew the room: next is in a new configuration
};

// A state one pass on, for the worker that owns its configuration.
struct Candidate {
  std::uint64_t key = 0;
  NodeRef parent = kNoParent;
  std::uint64_t parent_place = 0;
  std::int32_t parent_config = -1;
  std::int32_t level = 0;
  std::uint8_t direction = 0;
  std::uint8_t facing = 0;
};

constexpr int kNoLevel = INT32_MAX;
// How many passes a worker may run ahead of the slowest; what it finds too early is put
// right when a nearer way arrives.
constexpr int kLead = 48;

// A thread of the search. It owns the configurations whose number it is modulo the number
// of workers: their states, their games (the engine keeps all its state in them), and the
// passes from them. Only room changes and redraws lead into another worker's
// configuration; those states go by mail.
struct Worker {
  int index = 0;
  SearchPlatform platform;
  std::unique_ptr<SearchGame> spare;    // room changes
  std::unique_ptr<SearchGame> builder;  // drawing rooms entered for the first time
  std::vector<std::unique_ptr<SearchGame>> pool;
  std::vector<int> slot_of;  // configuration -> game of the pool, -1 for none
  std::uint64_t clock = 0;
  std::int64_t screens_drawn = 0;

  StateTable table;
  std::vector<Node> nodes;
  std::vector<std::vector<std::uint32_t>> buckets;  // states to expand, by level
  int lowest = 0;                                   // no bucket below holds any
  std::atomic<int> queue_level{kNoLevel};           // published: the least level queued

  std::mutex mail_mutex;
  std::vector<Candidate> mail;
  std::atomic<int> mail_level{kNoLevel};  // the least level of the mail not yet read

  std::int64_t brushing_states = 0;
  std::array<bool, 5> key_taken{};
  std::array<bool, 5> door_opened{};
};

constexpr int kMostConfigs = 1 << 16;

// The win found: the state it was made from, its level and where it stands in the order
// of parents; the least wins.
struct Win {
  std::int32_t level = kNoLevel;
  std::string config;
  std::uint64_t place = 0;
  int direction = 0;
  NodeRef node = kNoParent;
};

class Search {
 public:
  Search(const LevelCheckOptions& options, LevelCheckResult& result)
      : options_(options), result_(result), files_(options.dir) {}

  void run();

 private:
  bool boot();
  void set_up_start();
  void make_workers();

  std::unique_ptr<SearchGame> new_game(Worker& w);
  SearchGame& game_for(Worker& w, int config);
  void draw_config(Worker& w, SearchGame& g, const Config& c);
  void restore(Worker& w, SearchGame& g);
  int publish(std::unique_ptr<Config> c);
  const Config& config(int id) const { return *configs_[static_cast<std::size_t>(id)]; }
  int owner(int config) const { return config % static_cast<int>(workers_.size()); }
  int entered_config(Worker& w, int room, const std::array<float, 5>& keys);
  int redrawn_config(SearchGame& g, const Config& from);
  void set_state(SearchGame& g, const Config& c, const State& s, int facing);
  std::optional<PassResult> room_change(Worker& w, const Config& c, const State& s, int facing);
  PassResult pass(Worker& w, SearchGame& g, const State& s, int facing, int direction);
  void check_merging(Worker& w, const State& s, int facing,
                     const std::array<PassResult, 5>& results);
  void map_under_tanks(Config& c, const Raster& raster) const;
  bool tank_over_colour(const Config& c, int facing, int x, int y) const;
  bool before(const Candidate& k, const Node& n) const;
  bool offer(Worker& w, const Candidate& k);
  void send(Worker& from, const Candidate& k);
  void read_mail(Worker& w);
  void expand(Worker& w, std::size_t index);
  int least_level() const;
  void publish_level(Worker& w);
  void run_worker(Worker& w);
  void stop_all();
  void run_workers();
  bool search();
  const Node& node(NodeRef ref) const {
    return workers_[static_cast<std::size_t>(ref_worker(ref))]->nodes[ref_index(ref)];
  }
  void finish_route();
  void scan_labyrinth();

  const LevelCheckOptions& options_;
  LevelCheckResult& result_;
  level_check::DirectoryFiles files_;
  SearchPlatform boot_platform_;
  std::unique_ptr<SearchGame> boot_game_;

  SpriteCatalogue search_sprites_;
  std::array<Sprite, 5> tanks_;  // the real tank pictures by facing
  IntArray orbs_gone_;
  GameState start_state_;

  // Configurations: made by the workers, read by all. A fixed table, so that adding one
  // never moves another; the count, the indexes and the rooms are kept under the mutex.
  std::unique_ptr<std::unique_ptr<Config>[]> configs_ {
    new std::unique_ptr<Config>[ kMostConfigs ]
  };
  int config_count_ = 0;
  mutable std::shared_mutex config_mutex_;
  std::map<std::string, int> config_index_;
  std::map<std::string, std::vector<int>> redrawn_index_;  // by room, keys and grid
  std::set<int> rooms_reached_;

  std::vector<std::unique_ptr<Worker>> workers_;
  bool with_brushing_ = false;
  // States queued or in the mail: the search is over when none are left.
  std::atomic<std::int64_t> pending_{0};
  std::atomic<std::int64_t> states_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<std::int32_t> win_level_{kNoLevel};
  std::mutex wait_mutex_;  // for waits: no worker spins
  std::condition_variable wake_;
  std::mutex win_mutex_;
  Win win_;
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
  std::atomic<bool> limit_hit_{false};
};

bool Search::boot() {
  boot_game_ = std::make_unique<SearchGame>(boot_platform_, files_);
  Game& game = boot_game_->game;
  boot_platform_.booting = true;
  boot_platform_.at_title = [&game] {
    // Orbs are left out: every room's orb counts as destroyed.
    for (int i = game.robostat.lower_bound(); i <= game.robostat.upper_bound(); ++i)
      game.robostat.at(i) = 9;
  };
  try {
    run_program(boot_game_->svc, [&game] { start_up(game); });
    result_.status = LevelCheckResult::Status::bad_input;
    result_.error = boot_platform_.fatal_line.empty()
                        ? "the game ended before its first pass"
                        : "the game cannot start: " + boot_platform_.fatal_line;
    return false;
  } catch (const StartReached&) {
  }
  boot_platform_.booting = false;
  boot_game_->svc.keyboard.discard_queued_keys();

  // The catalogue as the search puts it: no tank pictures, no title pictures.
  search_sprites_ = game.sprites;
  const std::array<SpriteId, 5> tanks = {SpriteId::tankn, SpriteId::tankn, SpriteId::tanks,
                                         SpriteId::tankw, SpriteId::tanke};
  for (int f = 1; f <= 4; ++f) {
    tanks_[f] = game.sprites[tanks[f]];
    search_sprites_[tanks[f]] = Sprite();  // puts nothing, anywhere
  }
  for (SpriteId id : {SpriteId::title1, SpriteId::title2, SpriteId::menu01})
    search_sprites_[id] = Sprite();
  orbs_gone_ = game.robostat;
  start_state_ = game.state;
  return true;
}

int Search::publish(std::unique_ptr<Config> c) {
  if (config_count_ >= kMostConfigs) throw std::runtime_error("too many ways to draw the rooms");
  const int id = config_count_++;
  rooms_reached_.insert(c->room);
  configs_[static_cast<std::size_t>(id)] = std::move(c);
  return id;
}

// The start room as set_up_game drew it, before and after the first strength bar.
void Search::set_up_start() {
  auto start = std::make_unique<Config>();
  start->room = static_cast<int>(start_state_.room);
  start->keys = start_state_.key_state;
  start->origin = Origin::start;
  start->name = "start";
  start->grid = grid_cells(boot_game_->game.grid);
  classify_cells(*start);
  SearchGame& g = *boot_game_;
  const Screen entered = g.svc.screen;
  g.game.sprites = search_sprites_;
  draw_strength_bar(g.game);
  start->kept = g.svc.screen;
  start->before_bar = difference(entered.raster(), g.svc.screen.raster());
  map_under_tanks(*start, g.svc.screen.raster());
  if (options_.verify_screens) start->reference = start->kept;
  std::unique_lock lock(config_mutex_);
  config_index_.emplace("start", publish(std::move(start)));
}

std::unique_ptr<SearchGame> Search::new_game(Worker& w) {
  auto g = std::make_unique<SearchGame>(w.platform, files_);
  g->game.sprites = search_sprites_;
  g->game.robostat = orbs_gone_;
  g->game.grid = RoomGrid(allocate_int_array(1, kCellsPerRoom));
  g->game.state = start_state_;
  g->svc.screen.set_screen_mode(12);
  return g;
}

void Search::make_workers() {
  int threads =
      options_.threads > 0
          ? options_.threads
          : static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  if (options_.verify_screens) threads = 1;  // the references are kept by one worker
  for (int i = 0; i < threads; ++i) {
    auto w = std::make_unique<Worker>();
    w->index = i;
    w->platform.booting = false;
    w->spare = new_game(*w);
    w->builder = new_game(*w);
    workers_.push_back(std::move(w));
  }
}

// Draws an entered room the way a room change leaves it: the frame and strength bar of the
// room before, the play area blanked, then the room entered.
void draw_entered(SearchGame& g, int room, const std::array<float, 5>& keys) {
  GameState& s = g.game.state;
  s.room = static_cast<float>(room);
  s.key_state = keys;
  s.tank_facing = 9;
  s.strength = kStartStrength;
  s.orb_heading = 5;
  s.game_event = 0;
  Screen& screen = g.svc.screen;
  screen.set_screen_mode(12);
  screen.clear_screen();
  draw_frame(g.game);
  draw_strength_bar(g.game);
  clear_play_area(g.game);
  enter_room(g.game);
}

void Search::draw_config(Worker& w, SearchGame& g, const Config& c) {
  ++w.screens_drawn;
  if (c.kept) {
    g.svc.screen = *c.kept;
    set_grid(g.game.grid, c.grid);
    g.backup.reset();
  } else {
    draw_entered(g, c.room, c.keys);
    draw_strength_bar(g.game);
    g.backup = g.svc.screen;
  }
  g.before_bar = false;
}

// The worker's game for a configuration: drawn into a new game while the pool has room,
// else into the one used longest ago.
SearchGame& Search::game_for(Worker& w, int id) {
  if (static_cast<std::size_t>(id) >= w.slot_of.size()) w.slot_of.resize(id + 64, -1);
  int slot = w.slot_of[static_cast<std::size_t>(id)];
  if (slot < 0) {
    const int most = std::max(4, options_.screens_kept / static_cast<int>(workers_.size()));
    if (static_cast<int>(w.pool.size()) < most) {
      w.pool.push_back(new_game(w));
      slot = static_cast<int>(w.pool.size()) - 1;
    } else {
      std::uint64_t oldest = UINT64_MAX;
      for (std::size_t i = 0; i < w.pool.size(); ++i) {
        if (w.pool[i]->used < oldest) {
          oldest = w.pool[i]->used;
          slot = static_cast<int>(i);
        }
      }
      SearchGame& old = *w.pool[static_cast<std::size_t>(slot)];
      if (old.config >= 0) w.slot_of[static_cast<std::size_t>(old.config)] = -1;
    }
    SearchGame& g = *w.pool[static_cast<std::size_t>(slot)];
    g.config = id;
    w.slot_of[static_cast<std::size_t>(id)] = slot;
    draw_config(w, g, config(id));
  }
  SearchGame& g = *w.pool[static_cast<std::size_t>(slot)];
  g.used = ++w.clock;
  return g;
}

// Puts g's own configuration back after a pass that changed its screen or grid.
void Search::restore(Worker& w, SearchGame& g) {
  g.svc.keyboard.discard_queued_keys();
  const Config& c = config(g.config);
  const Screen* screen = c.kept ? &*c.kept : g.backup ? &*g.backup : nullptr;
  if (!screen) {
    draw_config(w, g, c);
    return;
  }
  g.svc.screen = *screen;
  set_grid(g.game.grid, c.grid);
  g.before_bar = false;
}

std::string config_name(int room, const std::array<float, 5>& keys, Origin origin) {
  std::string name = std::to_string(1000 + room) + "/" + std::to_string(static_cast<int>(origin));
  for (int i = 1; i <= 4; ++i) name += "/" + std::to_string(static_cast<int>(keys[i]));
  return name;
}

int Search::entered_config(Worker& w, int room, const std::array<float, 5>& keys) {
  const std::string name = config_name(room, keys, Origin::entered);
  {
    std::shared_lock lock(config_mutex_);
    if (auto it = config_index_.find(name); it != config_index_.end()) return it->second;
  }
  // Drawn once in the builder, which tells its grid and what the first strength bar covers.
  auto c = std::make_unique<Config>();
  c->room = room;
  c->keys = keys;
  c->origin = Origin::entered;
  c->name = name;
  SearchGame& g = *w.builder;
  draw_entered(g, room, keys);
  ++w.screens_drawn;
  const Screen entered = g.svc.screen;
  draw_strength_bar(g.game);
  c->before_bar = difference(entered.raster(), g.svc.screen.raster());
  c->grid = grid_cells(g.game.grid);
  classify_cells(*c);
  map_under_tanks(*c, g.svc.screen.raster());
  if (options_.verify_screens) c->reference = g.svc.screen;
  std::unique_lock lock(config_mutex_);
  if (auto it = config_index_.find(name); it != config_index_.end()) return it->second;
  const int id = publish(std::move(c));
  config_index_.emplace(name, id);
  return id;
}

// The configuration of the screen a key or door has just redrawn in g: the one of the same
// room, keys and grid whose screen is the same, or a new one.
int Search::redrawn_config(SearchGame& g, const Config& from) {
  const GameState& s = g.game.state;
  std::vector<std::int16_t> grid = grid_cells(g.game.grid);
  std::string name = config_name(from.room, s.key_state, Origin::redrawn) + "/";
  for (std::int16_t code : grid) name += std::to_string(code) + ",";
  auto find = [&]() -> int {
    auto it = redrawn_index_.find(name);
    if (it == redrawn_index_.end()) return -1;
    for (int id : it->second)
      if (same_pixels(*config(id).kept, g.svc.screen)) return id;
    return -1;
  };
  {
    std::shared_lock lock(config_mutex_);
    if (const int id = find(); id >= 0) return id;
  }
  std::unique_lock lock(config_mutex_);
  if (const int id = find(); id >= 0) return id;
  auto c = std::make_unique<Config>();
  c->room = from.room;
  c->keys = s.key_state;
  c->origin = Origin::redrawn;
  std::vector<int>& same = redrawn_index_[name];
  c->name = name + "#" + std::to_string(same.size());
  c->grid = std::move(grid);
  classify_cells(*c);
  c->kept = g.svc.screen;
  map_under_tanks(*c, g.svc.screen.raster());
  if (options_.verify_screens) c->reference = g.svc.screen;
  const int id = publish(std::move(c));
  same.push_back(id);
  return id;
}

void Search::set_state(SearchGame& g, const Config& c, const State& st, int facing) {
  GameState& s = g.game.state;
  s.room = static_cast<float>(c.room);
  s.key_state = c.keys;
  s.tank_x = static_cast<float>(st.x);
  s.tank_y = static_cast<float>(st.y);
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

// A pass that leaves the room does so in check_room_edges, before it reads any command and
// whatever the screen holds; the spare game tells whether this one does and where it leads.
std::optional<PassResult> Search::room_change(Worker& w, const Config& c, const State& st,
                                              int facing) {
  SearchGame& spare = *w.spare;
  set_state(spare, c, st, facing);
  try {
    check_room_edges(spare.game);
  } catch (const RunTimeError&) {
    return PassResult{};  // the pass itself fails here
  }
  if (spare.game.state.game_event != 1) return std::nullopt;
  const GameState after = spare.game.state;
  if (options_.verify_screens) {
    // The whole pass, on the room's own screen, must end there too, reading no command.
    SearchGame& g = game_for(w, st.config);
    set_state(g, c, st, facing);
    g.game.state.command = kNoCommand;
    w.platform.arrow = &kArrows[1];
    if (!move_pass(g.game) || g.game.state.command != kNoCommand ||
        g.game.state.room != after.room || g.game.state.tank_x != after.tank_x ||
        g.game.state.tank_y != after.tank_y || g.game.state.tank_facing != after.tank_facing)
      throw std::logic_error("a room change went otherwise in a whole pass");
    restore(w, g);
  }
  PassResult r;
  r.facing = static_cast<int>(after.tank_facing);
  // The tank is put with Xor on entering; it only has to fit on the screen.
  if (r.facing >= 1 && r.facing <= 4 &&
      !fits_on_screen(spare.svc.screen.raster(), tanks_[static_cast<std::size_t>(r.facing)],
                      after.tank_x, after.tank_y))
    return r;
  r.kind = PassResult::Kind::moves;
  r.next.bar = false;
  r.next.x = whole_position(after.tank_x, kLargestX);
  r.next.y = whole_position(after.tank_y, kLargestY);
  r.next.config = entered_config(w, static_cast<int>(after.room), c.keys);
  r.next.sig = signature(config(r.next.config), r.next.x, r.next.y, r.facing);
  return r;
}

// One pass with an arrow on g, which holds the state's configuration. Leaves g as the pass
// left it: a redrawn room stays on its screen until restore.
PassResult Search::pass(Worker& w, SearchGame& g, const State& st, int facing, int direction) {
  const Config& c = config(st.config);
  if (!st.bar && !g.before_bar) {
    if (c.before_bar)
      g.svc.screen.put_sprite(c.before_bar->x, c.before_bar->y, c.before_bar->picture,
                              SpriteAction::Copy);
    g.before_bar = true;
  }
  if (st.bar && g.before_bar) restore(w, g);
  set_state(g, c, st, facing);
  w.platform.arrow = &kArrows[static_cast<std::size_t>(direction)];
  PassResult r;
  try {
    if (move_pass(g.game)) throw std::logic_error("a room changed that check_room_edges kept");
  } catch (const ProgramEnded& ended) {
    restore(w, g);
    if (ended.why == Ending::win) r.kind = PassResult::Kind::wins;
    return r;
  } catch (const RunTimeError&) {
    restore(w, g);  // the real game would stop with its failure report here
    return r;
  }
  g.before_bar = false;
  const GameState& after = g.game.state;
  r.facing = static_cast<int>(after.tank_facing);
  // Only a key taken or a door opened changes the grid in a pass, and each changes its key
  // set's state; the grid itself is compared when screens are verified.
  r.redrawn = after.key_state != c.keys;
  if (options_.verify_screens && r.redrawn == same_grid(g.game.grid, c.grid))
    throw std::logic_error("the grid and the key sets changed apart");
  if (!r.redrawn && options_.verify_screens && !same_pixels(g.svc.screen, *c.reference))
    throw std::logic_error("a pass left the room's screen otherwise than drawn");
  if (!fits_on_screen(g.svc.screen.raster(), tanks_[static_cast<std::size_t>(r.facing)],
                      after.tank_x, after.tank_y)) {
    if (r.redrawn) restore(w, g);
    r.redrawn = false;
    return r;  // the real game fails drawing the tank
  }
  r.kind = PassResult::Kind::moves;
  r.next.bar = true;
  r.next.x = whole_position(after.tank_x, kLargestX);
  r.next.y = whole_position(after.tank_y, kLargestY);
  r.next.config = r.redrawn ? redrawn_config(g, c) : st.config;
  r.next.sig = signature(config(r.next.config), r.next.x, r.next.y, r.facing);
  return r;
}

// verify_screens: every other facing kept in the same state must make the same passes.
void Search::check_merging(Worker& w, const State& st, int facing,
                           const std::array<PassResult, 5>& results) {
  const Config& c = config(st.config);
  for (int other : {1, 2, 3, 4, 9}) {
    if (other == facing || signature(c, st.x, st.y, other) != st.sig) continue;
    if (room_change(w, c, st, other)) continue;  // the same edges whatever the facing
    for (int direction = 1; direction <= 4; ++direction) {
      SearchGame& g = game_for(w, st.config);
      const PassResult r = pass(w, g, st, other, direction);
      if (r.redrawn) restore(w, g);
      const PassResult& mine = results[static_cast<std::size_t>(direction)];
      if (r.kind != mine.kind ||
          (r.kind == PassResult::Kind::moves && state_key(r.next) != state_key(mine.next)))
        throw std::logic_error("two facings kept as one state made different passes");
    }
  }
}

void Search::map_under_tanks(Config& c, const Raster& raster) const {
  for (int f = 1; f <= 4; ++f) {
    const std::pair<int, int> size{tanks_[f].width(), tanks_[f].height()};
    bool have = false;
    for (const auto& entry : c.under_tank) have = have || entry.first == size;
    if (!have) c.under_tank.emplace_back(size, colour_under(raster, size.first, size.second));
  }
}

// Whether the real tank picture of a facing, at (x, y), would lie over any coloured pixel's
// rectangle: the quick test before the exact one.
bool Search::tank_over_colour(const Config& c, int facing, int x, int y) const {
  const std::pair<int, int> size{tanks_[facing].width(), tanks_[facing].height()};
  if (x < 0 || y < 0 || x >= kWordsPerRow * 64 || y >= kBitRows) return true;
  for (const auto& [s, bits] : c.under_tank)
    if (s == size)
      return (bits[static_cast<std::size_t>(y) * kWordsPerRow + x / 64] >> (x % 64)) & 1;
  return true;
}

// Which keys were taken and doors opened by a pass that redrew configuration from as to.
std::vector<RouteEvent> events_between(const Config& from, const Config& to) {
  std::vector<RouteEvent> events;
  for (int i = 1; i <= 4; ++i) {
    if (from.keys[i] == to.keys[i]) continue;
    RouteEvent e;
    e.room = from.room;
    e.key_set = i;
    e.kind = to.keys[i] == 2 ? RouteEvent::Kind::key : RouteEvent::Kind::door;
    // The cell the game emptied tells the code; the set's name stands in if none did.
    e.code = e.kind == RouteEvent::Kind::key ? kKeySets[i].key : kKeySets[i].door;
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

// Whether k makes a better parent for the state than the one n has: fewer passes, else
// first in the order of parents.
bool Search::before(const Candidate& k, const Node& n) const {
  if (k.level != n.level) return k.level < n.level;
  if (k.parent_config != n.parent_config) {
    if (k.parent_config < 0 || n.parent_config < 0) return k.parent_config < 0;
    const std::string& a = config(k.parent_config).name;
    const std::string& b = config(n.parent_config).name;
    if (a != b) return a < b;
  }
  if (k.parent_place != n.parent_place) return k.parent_place < n.parent_place;
  return k.direction < n.direction;
}

// A state for the worker's own table: new, or found with fewer passes (queued again), or
// found as far with a parent first in order (kept, its passes are the same).
bool Search::offer(Worker& w, const Candidate& k) {
  const std::size_t fresh = w.nodes.size();
  const std::size_t index = w.table.insert(k.key, static_cast<std::uint32_t>(fresh)).first;
  const bool inserted = index == fresh;
  if (!inserted && !before(k, w.nodes[index])) return false;
  if (inserted) {
    w.nodes.emplace_back();
    w.nodes.back().key = k.key;
    if (state_of_key(k.key).brushing) ++w.brushing_states;
    if ((w.nodes.size() & 1023) == 0) states_ += 1024;
  }
  Node& n = w.nodes[index];
  const bool sooner = inserted || k.level < n.level;
  n.parent = k.parent;
  n.parent_place = k.parent_place;
  n.parent_config = k.parent_config;
  n.level = k.level;
  n.direction = k.direction;
  n.facing = k.facing;
  if (!sooner) return false;
  if (static_cast<std::size_t>(k.level) >= w.buckets.size()) w.buckets.resize(k.level + 256);
  w.buckets[static_cast<std::size_t>(k.level)].push_back(static_cast<std::uint32_t>(index));
  w.lowest = std::min(w.lowest, k.level);
  return true;
}

void Search::send(Worker&, const Candidate& k) {
  Worker& to = *workers_[static_cast<std::size_t>(owner(config_of_key(k.key)))];
  {
    std::lock_guard lock(to.mail_mutex);
    to.mail.push_back(k);
    if (k.level < to.mail_level.load()) to.mail_level.store(k.level);
    ++pending_;
  }
  { std::lock_guard lock(wait_mutex_); }
  wake_.notify_all();
}

// The mail into the worker's table. Under the mail's lock throughout, so that its level is
// published as queued before it stops counting as mail.
void Search::read_mail(Worker& w) {
  std::lock_guard lock(w.mail_mutex);
  std::int64_t queued = 0;
  for (const Candidate& k : w.mail) queued += offer(w, k);
  pending_ += queued - static_cast<std::int64_t>(w.mail.size());
  w.mail.clear();
  publish_level(w);
  w.mail_level.store(kNoLevel);
}

// The least level anywhere still to be expanded, mail included. Mail is read before the
// queue: mail being read is published as queued before it leaves the mail.
int Search::least_level() const {
  int least = kNoLevel;
  for (const auto& w : workers_) {
    least = std::min(least, w->mail_level.load());
    least = std::min(least, w->queue_level.load());
  }
  return least;
}

void Search::publish_level(Worker& w) {
  while (static_cast<std::size_t>(w.lowest) < w.buckets.size() &&
         w.buckets[static_cast<std::size_t>(w.lowest)].empty())
    ++w.lowest;
  const int level = static_cast<std::size_t>(w.lowest) < w.buckets.size() ? w.lowest : kNoLevel;
  const int was = w.queue_level.load(std::memory_order_relaxed);
  if (level == was) return;
  w.queue_level.store(level);
  if (level > was) {
    { std::lock_guard lock(wait_mutex_); }
    wake_.notify_all();
  }
}

void Search::stop_all() {
  stopping_ = true;
  { std::lock_guard lock(wait_mutex_); }
  wake_.notify_all();
}

// The passes from one state at its level: states of the worker's own configurations into its
// table, others by mail.
void Search::expand(Worker& w, std::size_t index) {
  const Node from = w.nodes[index];
  const State st = state_of_key(from.key);
  const int facing = from.facing;
  const Config& c = config(st.config);
  // States queued here count as pending at the end, before this one stops counting; mail
  // counts at once, as its reader may finish it first.
  std::int64_t queued = 0;
  struct Count {
    std::atomic<std::int64_t>& pending;
    std::int64_t& queued;
    ~Count() { pending += queued - 1; }
  } count{pending_, queued};

  auto found = [&](PassResult r, int direction, const Raster* raster) {
    if (raster && r.facing >= 1 && r.facing <= 4) {
      const Sprite& tank = tanks_[static_cast<std::size_t>(r.facing)];
      r.next.brushing =
          tank_over_colour(config(r.next.config), r.facing, r.next.x, r.next.y) &&
          brushes(*raster, tank, static_cast<float>(r.next.x), static_cast<float>(r.next.y));
    }
    Candidate k;
    k.key = state_key(r.next);
    k.parent = node_ref(w.index, index);
    k.parent_place = place_of_key(from.key);
    k.parent_config = st.config;
    k.level = from.level + 1;
    k.direction = static_cast<std::uint8_t>(direction);
    k.facing = static_cast<std::uint8_t>(r.facing);
    if (owner(r.next.config) == w.index)
      queued += offer(w, k);
    else
      send(w, k);
  };

  if (std::optional<PassResult> change = room_change(w, c, st, facing)) {
    if (change->kind == PassResult::Kind::moves) found(*change, 0, nullptr);
    return;
  }

  std::array<PassResult, 5> results;
  SearchGame& g = game_for(w, st.config);
  for (int direction = 1; direction <= 4; ++direction) {
    const PassResult r = pass(w, g, st, facing, direction);
    results[static_cast<std::size_t>(direction)] = r;
    if (r.kind == PassResult::Kind::wins) {
      std::lock_guard lock(win_mutex_);
      const Win mine{from.level, c.name, place_of_key(from.key), direction,
                     node_ref(w.index, index)};
      auto key = [](const Win& x) { return std::tie(x.level, x.config, x.place, x.direction); };
      if (key(mine) < key(win_)) {
        win_ = mine;
        win_level_.store(mine.level);
      }
      continue;
    }
    if (r.kind != PassResult::Kind::moves) continue;
    found(r, direction, &g.svc.screen.raster());
    if (r.redrawn) {
      for (const RouteEvent& e : events_between(c, config(r.next.config)))
        (e.kind == RouteEvent::Kind::key ? w.key_taken : w.door_opened)[e.key_set] = true;
      restore(w, g);
    }
  }
  if (options_.verify_screens) check_merging(w, st, facing, results);
}

// One worker's part of the search: always the least level it holds, never more than a few
// passes ahead of the slowest worker, waiting (never spinning) when it has nothing to do.
void Search::run_worker(Worker& w) {
  try {
    for (;;) {
      if (stopping_) return;
      if (w.mail_level.load() != kNoLevel) read_mail(w);
      publish_level(w);
      const int level = w.queue_level.load();
      if (win_level_.load() != kNoLevel && least_level() > win_level_.load()) {
        // Nothing nearer than the win is left anywhere, and every way as near is known.
        stop_all();
        return;
      }
      if (level == kNoLevel || level > least_level() + kLead) {
        std::unique_lock lock(wait_mutex_);
        if (pending_.load() == 0) {
          lock.unlock();
          stop_all();
          return;
        }
        wake_.wait(lock, [&] {
          return stopping_.load() || w.mail_level.load() != kNoLevel || pending_.load() == 0 ||
                 (level != kNoLevel && level <= least_level() + kLead) ||
                 (win_level_.load() != kNoLevel && least_level() > win_level_.load());
        });
        continue;
      }
      std::vector<std::uint32_t>& bucket = w.buckets[static_cast<std::size_t>(level)];
      const std::size_t index = bucket.back();
      bucket.pop_back();
      if (bucket.empty()) std::vector<std::uint32_t>().swap(bucket);
      const Node& n = w.nodes[index];
      // A state queued again with fewer passes leaves its older entry behind.
      if (n.level == level && (with_brushing_ || !state_of_key(n.key).brushing))
        expand(w, index);
      else
        --pending_;
      if (states_.load() >= options_.max_states) {
        limit_hit_ = true;
        stop_all();
        return;
      }
    }
  } catch (...) {
    {
      std::lock_guard lock(failure_mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    stop_all();
  }
}

void Search::run_workers() {
  stopping_ = false;
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < workers_.size(); ++i)
    threads.emplace_back([this, i] { run_worker(*workers_[i]); });
  run_worker(*workers_.front());
  for (auto& t : threads) t.join();
  if (failure_) std::rethrow_exception(failure_);
}

// Breadth first from the new game's first pass, first without the states whose tank picture
// lies over drawn pixels; when nothing wins, on from those as well. The search puts right
// what they bring nearer, so the second part ends as a search with them from the start.
bool Search::search() {
  with_brushing_ = false;
  pending_ = 0;
  states_ = 0;
  stopping_ = false;
  win_ = Win{};
  win_level_ = kNoLevel;
  for (auto& w : workers_) {
    w->table.clear();
    w->nodes.clear();
    w->buckets.clear();
    w->lowest = 0;
    w->queue_level = kNoLevel;
    w->mail.clear();
    w->mail_level = kNoLevel;
    w->brushing_states = 0;
  }

  // The start: the new game's first pass, on the room as set_up_game left it.
  State start;
  start.config = 0;
  start.x = whole_position(start_state_.tank_x, kLargestX);
  start.y = whole_position(start_state_.tank_y, kLargestY);
  const int facing = static_cast<int>(start_state_.tank_facing);
  start.sig = signature(config(0), start.x, start.y, facing);
  Candidate k;
  k.key = state_key(start);
  k.facing = static_cast<std::uint8_t>(facing);
  Worker& first = *workers_[static_cast<std::size_t>(owner(0))];
  pending_ += offer(first, k);
  publish_level(first);
  run_workers();

  std::int64_t brushing = 0;
  for (const auto& w : workers_) brushing += w->brushing_states;
  if (win_.node == kNoParent && !limit_hit_ && brushing > 0) {
    result_.searched_brushing = true;
    with_brushing_ = true;
    for (auto& w : workers_) {
      for (std::size_t i = 0; i < w->nodes.size(); ++i) {
        const Node& n = w->nodes[i];
        if (!state_of_key(n.key).brushing) continue;
        if (static_cast<std::size_t>(n.level) >= w->buckets.size())
          w->buckets.resize(n.level + 256);
        w->buckets[static_cast<std::size_t>(n.level)].push_back(static_cast<std::uint32_t>(i));
        w->lowest = std::min(w->lowest, static_cast<int>(n.level));
        ++pending_;
      }
      publish_level(*w);
    }
    run_workers();
  }

  for (const auto& w : workers_) {
    result_.states_searched += static_cast<std::int64_t>(w->nodes.size());
    result_.brushing_states += w->brushing_states;
  }
  return win_.node != kNoParent && !limit_hit_;
}

void Search::scan_labyrinth() {
  // Every room as the game reads it, for the summary of keys, doors and the exit.
  SearchGame& g = *workers_.front()->spare;
  std::map<std::int16_t, std::vector<int>> where;
  for (int room = 1; room <= kRoomCount; ++room) {
    g.game.state.room = static_cast<float>(room);
    g.game.state.show_debug = 0;
    load_room_grid(g.game);
    std::set<std::int16_t> here;
    for (std::int16_t code : grid_cells(g.game.grid)) here.insert(code);
    for (std::int16_t code : here) where[code].push_back(room);
  }
  std::array<bool, 5> taken{};
  std::array<bool, 5> opened{};
  for (const auto& w : workers_)
    for (int i = 1; i <= 4; ++i) {
      taken[i] = taken[i] || w->key_taken[i];
      opened[i] = opened[i] || w->door_opened[i];
    }
  result_.exit_rooms = where[Exit];
  for (int i = 1; i <= 4; ++i) {
    // Only what the labyrinth holds: a set with no key anywhere needs none.
    if (!taken[i] && !where[kKeySets[i].key].empty())
      result_.keys_never_taken.push_back({kKeySets[i].key, i, where[kKeySets[i].key]});
    if (!opened[i] && !where[kKeySets[i].door].empty())
      result_.doors_never_opened.push_back({kKeySets[i].door, i, where[kKeySets[i].door]});
  }
}

void Search::finish_route() {
  // Back from the winning pass to the start.
  std::vector<NodeRef> chain;
  for (NodeRef n = win_.node; n != kNoParent; n = node(n).parent) chain.push_back(n);
  std::reverse(chain.begin(), chain.end());

  Route route;
  std::int64_t pass = 0;
  int last_room = -1;
  auto enter = [&](int room) {
    route.segment_rooms.push_back(room);
    if (std::find(result_.route_rooms.begin(), result_.route_rooms.end(), room) ==
        result_.route_rooms.end())
      result_.route_rooms.push_back(room);
    last_room = room;
  };
  enter(config(state_of_key(node(chain.front()).key).config).room);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const Node& n = node(chain[i]);
    const State st = state_of_key(n.key);
    const Config& c = config(st.config);
    ++pass;
    RoutePass p;
    p.direction = n.direction;
    p.leaves_room = n.direction == 0;
    route.passes.push_back(p);
    if (st.brushing) result_.route_brushes_pixels = true;
    if (!p.leaves_room && n.parent_config != st.config) {
      for (RouteEvent e : events_between(config(n.parent_config), c)) {
        e.pass = pass;
        result_.route_events.push_back(e);
      }
    }
    if (p.leaves_room) {
      RoutePoint point;
      point.room = static_cast<float>(c.room);
      point.tank_x = static_cast<float>(st.x);
      point.tank_y = static_cast<float>(st.y);
      point.tank_facing = static_cast<float>(n.facing);
      point.key_state = c.keys;
      route.entries.push_back(point);
      enter(c.room);
    }
  }
  ++pass;
  route.passes.push_back(RoutePass{win_.direction, false});
  RouteEvent exit;
  exit.kind = RouteEvent::Kind::exit;
  exit.code = Exit;
  exit.room = last_room;
  exit.pass = pass;
  result_.route_events.push_back(exit);
  result_.passes = pass;

  if (!options_.script_out) return;
  level_check::ReplayPlan plan;
  plan.route = &route;
  plan.dir = options_.dir;
  plan.clock = options_.clock;
  plan.once = options_.replay_once;
  const level_check::ReplayFound found = level_check::replay_route(plan);
  ReplayOutcome outcome;
  outcome.won = found.won;
  outcome.ended = found.ended;
  outcome.passes = found.passes;
  outcome.strength = found.strength;
  outcome.clock = options_.clock;
  outcome.runs = found.runs;
  outcome.failure = found.failure;
  for (std::size_t i = 0; i < found.tuning.size(); ++i) {
    const auto& t = found.tuning[i];
    const int room = route.segment_rooms[i];
    if (t.clock)
      outcome.changes.push_back("clock " + format_clock(*t.clock) + " on entering room " +
                                std::to_string(room));
    if (t.wait > 0)
      outcome.changes.push_back(level_check::tuning_words(t) + " on entering room " +
                                std::to_string(room));
  }
  result_.script = found.script;
  result_.replay = outcome;
  std::string error;
  if (!write_whole_file(options_.script_out->string(), found.script.data(), found.script.size(),
                        error)) {
    result_.status = LevelCheckResult::Status::bad_input;
    result_.error = options_.script_out->string() + ": cannot write the script";
  }
}

void Search::run() {
  const auto began = std::chrono::steady_clock::now();
  std::error_code ec;
  if (!fs::is_directory(options_.dir, ec)) {
    result_.status = LevelCheckResult::Status::bad_input;
    result_.error = options_.dir.string() + ": no such directory";
    return;
  }
  // The game would make an empty room file where there is none; a check must not.
  if (!fs::is_regular_file(options_.dir / kLevelsFile, ec)) {
    result_.status = LevelCheckResult::Status::bad_input;
    result_.error = (options_.dir / kLevelsFile).string() + ": no such file";
    return;
  }
  if (!boot()) return;
  set_up_start();
  make_workers();

  const bool won = search();
  result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  for (const auto& w : workers_) result_.screens_drawn += w->screens_drawn;

  for (int room : rooms_reached_) result_.rooms_reachable.push_back(room);
  for (int room = 1; room <= kRoomCount; ++room)
    if (!rooms_reached_.count(room)) result_.rooms_never_reached.push_back(room);

  if (won) {
    result_.status = LevelCheckResult::Status::winnable;
    result_.exit_reached = true;
    finish_route();
  } else {
    result_.status = limit_hit_ ? LevelCheckResult::Status::search_limit
                                : LevelCheckResult::Status::not_winnable;
    scan_labyrinth();
  }
}

std::string room_list(const std::vector<int>& rooms) {
  if (rooms.empty()) return "none";
  std::string text;
  for (int room : rooms) text += (text.empty() ? "" : " ") + std::to_string(room);
  return text;
}

std::string rooms_phrase(const std::vector<int>& rooms) {
  if (rooms.empty()) return "none in the labyrinth";
  return (rooms.size() == 1 ? "room " : "rooms ") + room_list(rooms);
}

}  // namespace

LevelCheckResult check_levels(const LevelCheckOptions& options) {
  LevelCheckResult result;
  try {
    Search search(options, result);
    search.run();
  } catch (const RunTimeError& error) {
    result.status = LevelCheckResult::Status::bad_input;
    result.error = "the game failed: " + error_message(error.number) +
                   (error.detail.empty() ? "" : " (" + error.detail + ")");
  } catch (const std::exception& error) {
    result.status = LevelCheckResult::Status::bad_input;
    result.error = std::string("the check cannot go on: ") + error.what();
  }
  return result;
}

std::string level_check_text(const LevelCheckResult& r) {
  using Status = LevelCheckResult::Status;
  std::ostringstream out;
  if (r.status == Status::bad_input) {
    out << "bad input: " << r.error << "\n";
    return out.str();
  }
  if (r.status == Status::winnable) {
    out << "winnable in " << r.passes << " passes through " << r.route_rooms.size() << " rooms\n";
  } else if (r.status == Status::search_limit) {
    out << "no verdict: the search stopped at " << r.states_searched << " states\n";
  } else {
    std::vector<std::string> parts;
    if (r.exit_rooms.empty()) {
      parts.push_back("there is no Exit in the labyrinth");
    } else {
      bool entered = false;
      for (int room : r.exit_rooms)
        if (std::find(r.rooms_reachable.begin(), r.rooms_reachable.end(), room) !=
            r.rooms_reachable.end())
          entered = true;
      parts.push_back(std::string("the exit is never reached (Exit in ") +
                      rooms_phrase(r.exit_rooms) +
                      (entered ? ", entered but the exit not reached)" : ", never entered)"));
    }
    std::string keys;
    for (const UnreachedItem& k : r.keys_never_taken)
      keys += (keys.empty() ? "" : ", ") + std::string(tile_name(k.code)) + " (" +
              rooms_phrase(k.rooms) + ")";
    if (!keys.empty()) parts.push_back("keys never taken: " + keys);
    std::string doors;
    for (const UnreachedItem& d : r.doors_never_opened)
      doors += (doors.empty() ? "" : ", ") + std::string(tile_name(d.code)) + " (" +
               rooms_phrase(d.rooms) + ")";
    if (!doors.empty()) parts.push_back("doors never opened: " + doors);
    out << "not winnable: ";
    for (std::size_t i = 0; i < parts.size(); ++i) out << (i ? "; " : "") << parts[i];
    out << "\n";
  }
  out << "rooms reachable (" << r.rooms_reachable.size() << "): " << room_list(r.rooms_reachable)
      << "\n";
  out << "rooms never reached (" << r.rooms_never_reached.size()
      << "): " << room_list(r.rooms_never_reached) << "\n";
  if (r.status == Status::winnable) {
    out << "route rooms: " << room_list(r.route_rooms) << "\n";
    out << "along the route:";
    for (const RouteEvent& e : r.route_events) {
      out << "\n  pass " << e.pass << ": ";
      switch (e.kind) {
        case RouteEvent::Kind::key:
          out << "key " << tile_name(e.code) << " (set " << e.key_set << ") taken in room "
              << e.room;
          break;
        case RouteEvent::Kind::door:
          out << "door " << tile_name(e.code) << " (set " << e.key_set << ") opened in room "
              << e.room;
          break;
        case RouteEvent::Kind::exit:
          out << "exit reached in room " << e.room;
          break;
      }
    }
    out << "\n";
    if (r.route_brushes_pixels)
      out << "note: only a route on which the tank's picture lies over drawn pixels wins\n";
  }
  out << "searched " << r.states_searched << " states in " << std::fixed;
  out.precision(2);
  out << r.seconds << " s (" << r.screens_drawn << " room screens drawn, " << r.brushing_states
      << " states with the tank over drawn pixels"
      << (r.searched_brushing ? ", searched on from them" : "") << ")\n";
  if (r.replay) {
    const ReplayOutcome& p = *r.replay;
    if (p.won) {
      out << "replay: won in " << p.passes << " passes with strength "
          << static_cast<long long>(p.strength) << ", clock " << format_clock(p.clock);
      if (p.changes.empty()) {
        out << ", as found";
      } else {
        out << ", after " << p.runs << " runs, with ";
        for (std::size_t i = 0; i < p.changes.size(); ++i) out << (i ? ", " : "") << p.changes[i];
      }
      out << "\n";
    } else {
      out << "replay: no run won (" << p.failure << "; " << p.runs << " runs)\n";
    }
  }
  return out.str();
}

int level_check_exit_status(const LevelCheckResult& result) {
  switch (result.status) {
    case LevelCheckResult::Status::winnable:
      return result.replay && !result.replay->won ? 1 : 0;
    case LevelCheckResult::Status::not_winnable:
    case LevelCheckResult::Status::search_limit:
      return 1;
    case LevelCheckResult::Status::bad_input:
      return 2;
  }
  return 2;
}

}  // namespace qm
