// The level check's search. Every state the tank can reach from a new game is found by
// running the game's own passes: a state's successor is what move_pass makes of it on that
// room's screen, with the arrow fed in by the platform at the pass start.
//
// The search is split by room. A pass depends on nothing but the room's look (its screen as
// drawn, its cells, and the state of the key sets whose key or door lies in it) and the
// tank, so each look's states are searched once, as a graph of components (look_graph.h),
// whatever keys are carried elsewhere and whichever way the tank came in. What is left is a
// small graph: the key sets' states, the look and its component. Looks are kept by their
// contents, so a check after an edit searches only the looks of the rooms edited.
//
// The screen a pass sees is the room as drawn, never the tank itself: the tank is taken off
// with Xor before its probes run, so the tank pictures are left out while searching. What
// that leaves out is the wear of Or and Xor: a tank drawn with Or over coloured pixels takes
// their bits away when it is next erased. States where the tank lies over colour are found
// with the real pictures and kept out of the search unless nothing wins without them; then
// their passes wear the room as the game does, and a worn room is a look of its own.
//
// A pass sees the tank's facing only through the grid cell it looks at after the step (and
// the picture it draws, whose wear the state notes), so two states that differ in facing
// alone, and would look at the same cells for every arrow, have the same future and are kept
// as one; except on an edge, where the facing goes on into the next room, and over colour,
// where the picture's shape is what wears.
#include "level_check/search_internal.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "labyrinth/frame.h"
#include "labyrinth/room_drawing.h"
#include "labyrinth/room_grid.h"
#include "play/game_loop.h"
#include "play/room_edges.h"

namespace qm::level_check {

namespace {

// The CPUs this process may run on, which a CPU mask (taskset, a container) can make fewer
// than the machine has.
int usable_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The key slots of the status bar: the only pixels that tell key sets apart outside the
// rooms that hold them. A tank whose probes come this near makes them count.
bool near_key_slots(int x, int y) {
  return y + 41 >= 467 && x + 41 >= 503 && x - 1 <= 576;
}

bool on_an_edge(int x, int y) {
  return x < 26 || x > 574 || y < 23 || y > 415;
}

// A tank over colour wears it by its picture's shape, which the facing chooses: such states
// are kept apart by facing.
std::uint32_t wearing_sig(int facing) {
  return (static_cast<std::uint32_t>(kNoMerging) << 15) | static_cast<std::uint32_t>(facing);
}

std::string keys_text(const Keys& keys) {
  std::string text;
  for (int i = 1; i <= 4; ++i) text += std::to_string(static_cast<int>(keys[i]));
  return text;
}

std::string cells_text(const std::vector<std::int16_t>& grid) {
  std::string text;
  for (std::int16_t code : grid) text += std::to_string(code) + ",";
  return text;
}

// The key sets whose door stands in the room and whose key does not: there a key carried and
// a key not found look alike, and differ only when the tank meets the door.
std::uint8_t doors_alone_in(const std::vector<std::int16_t>& grid) {
  std::uint8_t doors = 0;
  std::uint8_t keys = 0;
  for (std::int16_t code : grid)
    for (int i = 1; i <= 4; ++i) {
      if (code == kKeySets[i].door) doors |= 1 << i;
      if (code == kKeySets[i].key) keys |= 1 << i;
    }
  return doors & ~keys;
}

// Of held, the sets whose key the keys do not have used: those a look holds closed.
std::uint8_t closed_of(std::uint8_t held, const Keys& keys) {
  std::uint8_t closed = 0;
  for (int i = 1; i <= 4; ++i)
    if ((held & (1 << i)) && keys[i] == 1) closed |= 1 << i;
  return closed;
}

std::uint8_t sets_in(const std::vector<std::int16_t>& grid) {
  std::uint8_t sets = 0;
  for (std::int16_t code : grid)
    for (int i = 1; i <= 4; ++i)
      if (code == kKeySets[i].key || code == kKeySets[i].door) sets |= 1 << i;
  return sets;
}

}  // namespace

// The catalogue as the search puts it: no tank pictures, no title pictures.
void Search::take_over_boot() {
  search_sprites_ = booted_.sprites;
  const std::array<SpriteId, 5> tanks = {SpriteId::Tankn, SpriteId::Tankn, SpriteId::Tanks,
                                         SpriteId::Tankw, SpriteId::Tanke};
  for (int f = 1; f <= 4; ++f) {
    tanks_[f] = booted_.sprites[tanks[f]];
    search_sprites_[tanks[f]] = Sprite();  // puts nothing, anywhere
  }
  for (SpriteId id : {SpriteId::Title1, SpriteId::Title2, SpriteId::Menu01})
    search_sprites_[id] = Sprite();
  orbs_gone_ = booted_.robostat;
  start_state_ = booted_.state;
}

std::int64_t screen_bytes() {
  return static_cast<std::int64_t>(sizeof(Screen)) + 640 * 480;
}

std::int64_t graph_bytes(const LookGraph& graph) {
  // A component's exits name each exit once; its next components are about as many.
  return static_cast<std::int64_t>(graph.table.bytes() + graph.exits.capacity() * sizeof(Exit) +
                                   graph.components.capacity() * (sizeof(Component) + 8) +
                                   graph.exits.size() * sizeof(std::uint32_t));
}

std::int64_t look_bytes(const Look& look) {
  std::int64_t bytes = static_cast<std::int64_t>(sizeof(Look));
  for (const LookGraph& graph : look.graphs) bytes += graph_bytes(graph);
  // A kept screen's rows are the row store's; it holds where they are.
  if (look.config.kept) bytes += static_cast<std::int64_t>(sizeof(KeptScreen)) + 480 * 16;
  for (const auto& entry : look.config.under_tank)
    bytes += static_cast<std::int64_t>(entry.second.size() * 16);
  if (look.config.reference) bytes += screen_bytes();
  if (look.worn) bytes += screen_bytes() + static_cast<std::int64_t>(look.wearable.size());
  return bytes;
}

// What the looks of earlier checks hold, counted once each.
void Search::hold_memory_kept() {
  std::set<int> counted;
  auto count = [&](const std::shared_ptr<Look>& look) {
    if (look && counted.insert(look->id).second) held_ += look_bytes(*look);
  };
  for (const auto* entered : {&memory_.entered, &memory_.entered_before})
    for (const auto& [name, look] : *entered) count(look);
  for (const auto* redrawn : {&memory_.redrawn, &memory_.redrawn_before})
    for (const auto& [name, looks] : *redrawn)
      for (const auto& look : looks) count(look);
  count(memory_.start);
  count(memory_.start_before);
  rows_counted_ = memory_.rows.bytes();
  held_ += rows_counted_;
}

// Kept by its rows, those the store holds already shared; under the looks mutex.
KeptScreen Search::keep_screen(const Screen& screen) {
  return KeptScreen(screen, memory_.rows);
}

std::unique_ptr<SearchGame> Search::new_game(Platform& platform) {
  held_ += 2 * screen_bytes();  // the screen and a drawn room's backup
  auto g = std::make_unique<SearchGame>(platform, files_);
  g->game.sprites = search_sprites_;
  g->game.robostat = orbs_gone_;
  g->game.grid = RoomGrid(allocate_int_array(1, kCellsPerRoom));
  g->game.state = start_state_;
  g->svc.screen.set_screen_mode(12);
  return g;
}

void Search::use(const std::shared_ptr<Look>& look) {
  std::lock_guard lock(looks_mutex_);
  looks_by_id_.emplace(look->id, look);
}

void Search::make_workers() {
  int threads = options_.threads > 0 ? options_.threads : std::min(8, usable_cpus());
  if (options_.verify_screens) threads = 1;  // its checks share the first worker's games
  const std::size_t most = static_cast<std::size_t>(std::max(4, options_.screens_kept / threads));
  for (int i = 0; i < threads; ++i) {
    auto w = std::make_unique<Worker>();
    w->spare = new_game(w->platform);
    w->most = most;
    w->first = i == 0;
    workers_.push_back(std::move(w));
  }
  builder_ = new_game(builder_platform_);
}

std::shared_ptr<Look> Search::make_look(Config config, std::uint8_t sets, std::uint8_t held) {
  auto look = std::make_shared<Look>();
  look->held = closed_of(held, config.keys);
  look->config = std::move(config);
  look->sets = sets;
  look->id = memory_.next_id++;
  held_ += look_bytes(*look) + memory_.rows.bytes() - rows_counted_;
  rows_counted_ = memory_.rows.bytes();
  return look;
}

// The start room as set_up_game drew it, before and after the first strength bar.
void Search::set_up() {
  const std::vector<std::int16_t> grid = grid_cells(booted_.grid);
  const std::string name = "start/" + std::to_string(static_cast<int>(start_state_.room)) + "/" +
                           keys_text(start_state_.key_state) + "/" + cells_text(grid) +
                           (project_ ? "" : "/all");
  if (memory_.start && memory_.start_name != name) {
    // Kept as the other looks are: the last check's and, apart, the one before it.
    std::swap(memory_.start, memory_.start_before);
    std::swap(memory_.start_name, memory_.start_before_name);
  }
  if (!memory_.start || memory_.start_name != name) {
    Config start;
    start.room = static_cast<int>(start_state_.room);
    start.keys = start_state_.key_state;
    start.origin = Origin::Start;
    start.name = name;
    start.grid = grid;
    classify_cells(start, options_.merge_facings);
    const Screen entered = booted_.svc.screen;
    Game game = booted_;  // a copy: the booted game is the caller's
    game.sprites = search_sprites_;
    draw_strength_bar(game);
    start.kept = keep_screen(game.svc.screen);
    start.before_bar = difference(entered.raster(), game.svc.screen.raster());
    map_under_tanks(start, game.svc.screen.raster(), tanks_, memory_.rows);
    if (options_.verify_screens) start.reference = game.svc.screen;
    memory_.start = make_look(std::move(start), sets_in(grid), project_ ? doors_alone_in(grid) : 0);
    memory_.start_name = name;
  }
  use(memory_.start);
}

void Search::draw_look(Worker& w, SearchGame& g, const Look& look) {
  ++w.screens_drawn;
  const Config& c = look.config;
  if (mode_ == kWorn && look.worn) {
    g.svc.screen = *look.worn;
    set_grid(g.game.grid, c.grid);
    g.backup.reset();
  } else if (c.kept) {
    c.kept->put_into(g.svc.screen);
    set_grid(g.game.grid, c.grid);
    g.backup = g.svc.screen;
  } else {
    std::lock_guard lock(files_mutex_);  // entering reads the room file
    draw_entered(g.game, c.room, c.keys);
    draw_strength_bar(g.game);
    g.backup = g.svc.screen;
  }
  g.before_bar = false;
}

// The game for a look: drawn into a new game while the pool has room, else into the one
// used longest ago.
SearchGame& Search::game_for(Worker& w, const Look& look) {
  if (w.last && w.last->look == &look) {  // most passes are of the look before
    w.last->used = ++w.clock;
    return *w.last;
  }
  auto it = w.slot_of.find(look.id);
  int slot = it == w.slot_of.end() ? -1 : it->second;
  if (slot < 0) {
    if (w.pool.size() < w.most) {
      w.pool.push_back(new_game(w.platform));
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
      if (old.look) w.slot_of.erase(old.look->id);
    }
    SearchGame& g = *w.pool[static_cast<std::size_t>(slot)];
    g.look = &look;
    w.slot_of[look.id] = slot;
    draw_look(w, g, look);
  }
  SearchGame& g = *w.pool[static_cast<std::size_t>(slot)];
  g.used = ++w.clock;
  w.last = &g;
  return g;
}

// Puts g's own look back after a pass that changed its screen or grid.
void Search::restore(Worker& w, SearchGame& g) {
  g.svc.keyboard.discard_queued_keys();
  const Look& look = *g.look;
  const Config& c = look.config;
  const Screen* screen = look_screen(look, g);
  if (!screen) {
    draw_look(w, g, look);
    return;
  }
  g.svc.screen = *screen;
  set_grid(g.game.grid, c.grid);
  g.before_bar = false;
}

// The screen a look's passes run on: worn as far as it could be in that search, else as drawn.
const Screen* Search::look_screen(const Look& look, const SearchGame& g) const {
  if (mode_ == kWorn && look.worn) return &*look.worn;
  return g.backup ? &*g.backup : nullptr;
}

Keys Search::look_keys(const Keys& keys, std::uint8_t sets, std::uint8_t held) const {
  if (!project_) return keys;
  Keys out = keys;
  for (int i = 1; i <= 4; ++i)
    if (!(sets & (1 << i)) || ((held & (1 << i)) && keys[i] == kKeyCarried)) out[i] = 1;
  return out;
}

const std::vector<std::int16_t>& Search::room_cells(int room) {
  auto it = cells_.find(room);
  if (it != cells_.end()) return it->second;
  Game& game = builder_->game;
  const float was = game.state.room;
  game.state.room = static_cast<float>(room);
  load_room_grid(game);
  game.state.room = was;
  return cells_[room] = grid_cells(game.grid);
}

std::shared_ptr<Look> Search::entered_look(int room, const Keys& keys) {
  const std::vector<std::int16_t>& cells = room_cells(room);
  const std::uint8_t sets = sets_in(cells);
  const std::uint8_t held = project_ ? doors_alone_in(cells) : 0;
  const Keys drawn = look_keys(keys, sets, held);
  if (auto it = entered_by_room_.find({room, drawn}); it != entered_by_room_.end())
    return it->second;
  const std::string name = "entered/" + std::to_string(room) + "/" + keys_text(drawn) + "/" +
                           cells_text(cells) + (project_ ? "" : "/all");
  if (auto it = entered_.find(name); it != entered_.end()) return it->second;
  std::shared_ptr<Look>& kept = memory_.entered[name];
  if (!kept) {
    // Drawn once in the builder, which tells its grid and what the first strength bar covers.
    Config c;
    c.room = room;
    c.keys = drawn;
    c.origin = Origin::Entered;
    c.name = name;
    SearchGame& g = *builder_;
    draw_entered(g.game, room, drawn);
    ++found_.screens_drawn;
    const Screen entered = g.svc.screen;
    draw_strength_bar(g.game);
    c.before_bar = difference(entered.raster(), g.svc.screen.raster());
    c.grid = grid_cells(g.game.grid);
    classify_cells(c, options_.merge_facings);
    map_under_tanks(c, g.svc.screen.raster(), tanks_, memory_.rows);
    if (options_.verify_screens) c.reference = g.svc.screen;
    kept = make_look(std::move(c), sets, held);
  }
  use(kept);
  entered_.emplace(name, kept);
  entered_by_room_.emplace(std::make_pair(room, drawn), kept);
  return kept;
}

// The look of the screen a key or door has just redrawn in g: the one of the same room, keys
// and grid whose screen is the same, or a new one.
std::shared_ptr<Look> Search::redrawn_look(SearchGame& g, const Look& from) {
  const GameState& s = g.game.state;
  std::vector<std::int16_t> grid = grid_cells(g.game.grid);
  const std::string name = "redrawn/" + std::to_string(from.config.room) + "/" +
                           keys_text(s.key_state) + "/" + cells_text(grid) +
                           (project_ ? "" : "/all");
  // Screens are compared outside the lock, which other threads' passes wait for: those made
  // before, then under it only those another thread made meanwhile. Looks stay put.
  std::vector<const Look*> known;
  {
    std::lock_guard lock(looks_mutex_);
    for (const std::shared_ptr<Look>& look : memory_.redrawn[name]) known.push_back(look.get());
  }
  std::size_t at = 0;
  while (at < known.size() && !known[at]->config.kept->same_as(g.svc.screen)) ++at;
  std::lock_guard lock(looks_mutex_);
  std::vector<std::shared_ptr<Look>>& same = memory_.redrawn[name];
  if (at == known.size())
    while (at < same.size() && !same[at]->config.kept->same_as(g.svc.screen)) ++at;
  if (at < same.size()) {
    looks_by_id_.emplace(same[at]->id, same[at]);
    return same[at];
  }
  Config c;
  c.room = from.config.room;
  c.keys = s.key_state;
  c.origin = Origin::Redrawn;
  c.name = name + "#" + std::to_string(same.size());
  c.grid = std::move(grid);
  classify_cells(c, options_.merge_facings);
  c.kept = keep_screen(g.svc.screen);
  map_under_tanks(c, g.svc.screen.raster(), tanks_, memory_.rows);
  if (options_.verify_screens) c.reference = g.svc.screen;
  same.push_back(make_look(std::move(c), from.sets, from.held));
  looks_by_id_.emplace(same.back()->id, same.back());
  return same.back();
}

// The grid index of the cell a pass's step makes check_tank_move look at, or -1 off the grid.
int cell_met(const State& st, int facing, int direction) {
  const Step step = kSteps[static_cast<std::size_t>(direction)];
  return cell_index_ahead(st.x + static_cast<int>(step.dx), st.y + static_cast<int>(step.dy),
                          facing);
}

// The cell a pass's step would take a key from or open a door in, redrawing the room and
// ending the pass there; -1 for any other pass. Key04 is left to the pass itself, since the
// colour probes still run after it.
int Search::redrawing_cell(const Look& look, const State& st, int facing, int direction,
                           int carried) const {
  if (!look.sets) return -1;  // most rooms hold no key and no door
  const int at = cell_met(st, facing, direction);
  if (at < 0) return -1;
  const std::int16_t code = look.config.grid[static_cast<std::size_t>(at)];
  for (int i = 1; i <= 4; ++i) {
    if (code == kKeySets[i].key && code != Key04) return at;
    if (code == kKeySets[i].door && (look.config.keys[i] == kKeyCarried || i == carried)) return at;
  }
  return -1;
}

// The set of the door a pass's step meets, where the look holds that set closed; else 0.
int Search::held_door_set(const Look& look, const State& st, int facing, int direction) const {
  if (!look.held) return 0;
  const int at = cell_met(st, facing, direction);
  if (at < 0) return 0;
  const std::int16_t code = look.config.grid[static_cast<std::size_t>(at)];
  for (int i = 1; i <= 4; ++i)
    if ((look.held & (1 << i)) && code == kKeySets[i].door) return i;
  return 0;
}

// A pass whose redraw is known already: the tank stands where its step took it, in the look
// redrawn. Nothing when the pass must be made (its redraw not seen yet, or the tank's picture
// there over colour, which only the screen can tell).
std::optional<PassResult> Search::known_redraw(SearchGame& g, const Look& look, const State& st,
                                               int facing, int direction, int carried) {
  const int cell = redrawing_cell(look, st, facing, direction, carried);
  if (cell < 0) return std::nullopt;
  std::shared_ptr<Look> next;
  {
    std::lock_guard lock(looks_mutex_);
    next = look.redraws[static_cast<std::size_t>(cell)].lock();
    if (next) looks_by_id_.emplace(next->id, next);
  }
  if (!next) return std::nullopt;
  const Step step = kSteps[static_cast<std::size_t>(direction)];
  const int x = st.x + static_cast<int>(step.dx);
  const int y = st.y + static_cast<int>(step.dy);
  const Sprite& tank = tanks_[static_cast<std::size_t>(direction)];
  if (x < 0 || y < 0 || tank_over_colour(next->config, tank, x, y)) return std::nullopt;
  PassResult r;
  r.known = true;
  r.facing = direction;
  if (!fits_on_screen(g.svc.screen.raster(), tank, static_cast<float>(x), static_cast<float>(y)))
    return r;  // the real game fails drawing the tank
  r.kind = PassResult::Kind::Moves;
  r.next.bar = true;
  r.next.x = whole_position(static_cast<float>(x), kLargestX);
  r.next.y = whole_position(static_cast<float>(y), kLargestY);
  r.next.sig = sig(next->config, x, y, direction);
  r.redrawn = std::move(next);
  return r;
}

std::uint32_t Search::sig(const Config& c, int x, int y, int facing) const {
  if (on_an_edge(x, y))
    return (static_cast<std::uint32_t>(kNoMerging) << 15) | static_cast<std::uint32_t>(facing);
  return signature(c, x, y, facing);
}

// A pass that leaves the room does so in check_room_edges, before it reads any command and
// whatever the screen holds; the spare game tells whether this one does and where it leads.
std::optional<PassResult> Search::room_change(Worker& w, const Look& look, const State& st,
                                              int facing) {
  SearchGame& spare = *w.spare;
  const Config& c = look.config;
  set_state(spare.game.state, c, st.x, st.y, facing);
  try {
    check_room_edges(spare.game);
  } catch (const RunTimeError&) {
    return PassResult{};  // the pass itself fails here
  }
  if (spare.game.state.game_event != 1) return std::nullopt;
  const GameState after = spare.game.state;
  if (options_.verify_screens) {
    // The whole pass, on the room's own screen, must end there too, reading no command.
    SearchGame& g = game_for(w, look);
    set_state(g.game.state, c, st.x, st.y, facing);
    g.game.state.command = kNoCommand;
    w.platform.arrow = &kToolArrows[1];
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
  r.kind = PassResult::Kind::Moves;
  r.next.config = static_cast<int>(after.room);  // the room entered; its look comes later
  r.next.x = whole_position(after.tank_x, kLargestX);
  r.next.y = whole_position(after.tank_y, kLargestY);
  return r;
}

// One pass with an arrow on g, which holds the state's look. Leaves g as the pass left it: a
// redrawn room stays on its screen until restore.
PassResult Search::pass(Worker& w, SearchGame& g, const Look& look, const State& st, int facing,
                        int direction, int carried) {
  std::optional<PassResult> known;
  if (st.bar) known = known_redraw(g, look, st, facing, direction, carried);
  if (known && !options_.verify_screens) return std::move(*known);
  PassResult r = made_pass(w, g, look, st, facing, direction, carried);
  if (r.redrawn) {
    if (const int cell = redrawing_cell(look, st, facing, direction, carried); cell >= 0) {
      std::lock_guard lock(looks_mutex_);
      look.redraws[static_cast<std::size_t>(cell)] = r.redrawn;
    }
  }
  if (known && (known->kind != r.kind || known->redrawn != r.redrawn ||
                (r.kind == PassResult::Kind::Moves && state_key(known->next) != state_key(r.next))))
    throw std::logic_error("a redraw known from an earlier pass went otherwise");
  return r;
}

PassResult Search::made_pass(Worker& w, SearchGame& g, const Look& look, const State& st,
                             int facing, int direction, int carried) {
  const Config& c = look.config;
  Keys keys = c.keys;
  if (carried) keys[static_cast<std::size_t>(carried)] = kKeyCarried;
  if (!st.bar && !g.before_bar) {
    if (c.before_bar)
      g.svc.screen.put_sprite(c.before_bar->x, c.before_bar->y, c.before_bar->picture,
                              SpriteAction::Copy);
    g.before_bar = true;
  }
  if (st.bar && g.before_bar) restore(w, g);
  set_state(g.game.state, c, st.x, st.y, facing);
  g.game.state.key_state = keys;
  w.platform.arrow = &kToolArrows[static_cast<std::size_t>(direction)];
  PassResult r;
  try {
    if (move_pass(g.game)) throw std::logic_error("a room changed that check_room_edges kept");
  } catch (const ProgramEnded& ended) {
    restore(w, g);
    if (ended.why == Ending::Win) r.kind = PassResult::Kind::Wins;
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
  const bool redrawn = after.key_state != keys;
  if (options_.verify_screens && redrawn == same_grid(g.game.grid, c.grid))
    throw std::logic_error("the grid and the key sets changed apart");
  if (!redrawn && options_.verify_screens && mode_ != kWorn &&
      !same_pixels(g.svc.screen, *c.reference))
    throw std::logic_error("a pass left the room's screen otherwise than drawn");
  if (!fits_on_screen(g.svc.screen.raster(), tanks_[static_cast<std::size_t>(r.facing)],
                      after.tank_x, after.tank_y)) {
    if (redrawn) restore(w, g);
    return r;  // the real game fails drawing the tank
  }
  r.kind = PassResult::Kind::Moves;
  r.next.bar = true;
  r.next.x = whole_position(after.tank_x, kLargestX);
  r.next.y = whole_position(after.tank_y, kLargestY);
  if (redrawn) r.redrawn = redrawn_look(g, look);
  const Config& next = r.redrawn ? r.redrawn->config : c;
  r.next.sig = sig(next, r.next.x, r.next.y, r.facing);
  const Sprite& tank = tanks_[static_cast<std::size_t>(r.facing)];
  r.next.brushing = r.facing >= 1 && r.facing <= 4 &&
                    tank_over_colour(next, tank, r.next.x, r.next.y) &&
                    brushes(g.svc.screen.raster(), tank, static_cast<float>(r.next.x),
                            static_cast<float>(r.next.y));
  if (r.next.brushing) r.next.sig = wearing_sig(r.facing);
  return r;
}

// verify_screens: every other facing kept in the same state must make the same passes.
void Search::check_merging(Worker& w, Look& look, const State& st, int facing,
                           const std::array<PassResult, 5>& results) {
  const Config& c = look.config;
  for (int other : {1, 2, 3, 4, 9}) {
    if (other == facing || sig(c, st.x, st.y, other) != st.sig) continue;
    if (room_change(w, look, st, other)) continue;  // the same edges whatever the facing
    for (int direction = 1; direction <= 4; ++direction) {
      SearchGame& g = game_for(w, look);
      const PassResult r = pass(w, g, look, st, other, direction);
      if (r.redrawn && !r.known) restore(w, g);
      const PassResult& mine = results[static_cast<std::size_t>(direction)];
      if (r.kind != mine.kind || r.redrawn != mine.redrawn ||
          (r.kind == PassResult::Kind::Moves && state_key(r.next) != state_key(mine.next)))
        throw std::logic_error("two facings kept as one state made different passes");
    }
  }
}

// The state arrow direction's move from st leads to, moved or pushed back where it stood.
std::uint64_t Search::moved_to(Worker& w, const Look& look, const State& st, int direction,
                               bool moved) {
  const Step step = kSteps[static_cast<std::size_t>(direction)];
  State next;
  next.bar = true;
  next.x = st.x + (moved ? static_cast<int>(step.dx) : 0);
  next.y = st.y + (moved ? static_cast<int>(step.dy) : 0);
  next.sig = sig(look.config, next.x, next.y, direction);
  const Sprite& tank = tanks_[static_cast<std::size_t>(direction)];
  if (tank_over_colour(look.config, tank, next.x, next.y)) {
    const Screen* screen = mode_ == kWorn && look.worn ? &*look.worn : nullptr;
    if (!screen) {
      SearchGame& g = game_for(w, look);
      if (g.before_bar) restore(w, g);
      screen = &g.svc.screen;
    }
    next.brushing =
        brushes(screen->raster(), tank, static_cast<float>(next.x), static_cast<float>(next.y));
    if (next.brushing) next.sig = wearing_sig(direction);
  }
  return state_key(next);
}

// The passes from one state: moves within the look, and the passes out of it appended to
// exits.
void Search::expand(Worker& w, Look& look, std::uint64_t key, int facing, Expansion& out,
                    std::vector<Exit>& exits) {
  const State st = state_of_key(key);
  // Counted in steps when threads share the count, so that they seldom write to one place.
  std::int64_t states = w.states_counted + ++w.states_uncounted;
  if (workers_.size() == 1 || w.states_uncounted >= kCountStep) {
    states = w.states_counted = states_ += w.states_uncounted;
    w.states_uncounted = 0;
    // A wave's explored states are this thread's own to count.
    const auto wave = static_cast<std::int64_t>(w.explored.size() * (sizeof(Explored) + 48) +
                                                w.explored_exits.capacity() * sizeof(Exit));
    held_ += wave - w.wave_held;
    w.wave_held = wave;
    if (held_.load(std::memory_order_relaxed) > options_.max_memory) throw MemoryHit();
  }
  if (states >= options_.max_states) throw LimitHit();
  if (stop_) throw Stopped();
  if (w.first && options_.progress && states >= next_progress_) {
    next_progress_ = states + kProgressStep;
    options_.progress(states, static_cast<int>(w.rooms_searched.size()));
  }
  if (project_ && near_key_slots(st.x, st.y)) throw IconsSeen();
  if (st.brushing) {
    out.brushing = true;
    if (mode_ == kStrict) return;  // kept out of the strict search
  }
  auto exit = [&](Exit e) { exits.push_back(std::move(e)); };

  if (std::optional<PassResult> change = room_change(w, look, st, facing)) {
    if (change->kind == PassResult::Kind::Moves) {
      Exit e;
      e.kind = Exit::Kind::Leaves;
      e.facing = static_cast<std::uint8_t>(change->facing);
      e.from = key;
      e.room = static_cast<std::int16_t>(change->next.config);
      e.x = static_cast<std::int16_t>(change->next.x);
      e.y = static_cast<std::int16_t>(change->next.y);
      exit(std::move(e));
    }
    return;
  }

  std::array<PassResult, 5> results;
  std::uint8_t made = 0;
  for (int direction = 1; direction <= 4; ++direction) {
    SearchGame& g = game_for(w, look);
    PassResult r = pass(w, g, look, st, facing, direction);
    if (r.redrawn && !r.known) restore(w, g);
    Exit e;
    e.direction = static_cast<std::uint8_t>(direction);
    e.facing = static_cast<std::uint8_t>(r.facing);
    e.from = key;
    if (const int set = held_door_set(look, st, facing, direction)) {
      // Into a door the look holds closed: blocked by its colour without the key, opened with
      // it; which, the node's keys tell.
      if (r.redrawn) throw std::logic_error("a door held closed opened");
      SearchGame& h = game_for(w, look);
      PassResult open = pass(w, h, look, st, facing, direction, set);
      if (open.redrawn && !open.known) restore(w, h);
      e.kind = Exit::Kind::Door;
      e.key_set = static_cast<std::uint8_t>(set);
      e.closed_moves = r.kind == PassResult::Kind::Moves;
      e.closed_facing = static_cast<std::uint8_t>(r.facing);
      if (e.closed_moves) e.closed_to = state_key(r.next);
      if (open.kind == PassResult::Kind::Moves && open.redrawn) {
        e.look = open.redrawn;
        e.to = state_key(open.next);
        e.facing = static_cast<std::uint8_t>(open.facing);
      } else if (open.kind != PassResult::Kind::Fails) {
        throw std::logic_error("a door opened otherwise than by a redraw");
      }
      if (r.kind == PassResult::Kind::Wins) throw std::logic_error("a closed door won");
      // On a room worn further than the game may have worn it, any step may have been blocked.
      if (mode_ == kWorn)
        out.moves.add(moved_to(w, look, st, direction, false), direction, direction);
      exit(std::move(e));
    } else if (r.kind == PassResult::Kind::Wins) {
      e.kind = Exit::Kind::Wins;
      exit(std::move(e));
    } else if (r.kind == PassResult::Kind::Moves && r.redrawn) {
      e.kind = Exit::Kind::Redraws;
      e.look = r.redrawn;
      e.to = state_key(r.next);
      exit(std::move(e));
    } else if (r.kind == PassResult::Kind::Moves) {
      if (r.facing != direction) throw std::logic_error("a move's facing was not its arrow");
      const bool moved = r.next.x != st.x || r.next.y != st.y;
      if (options_.verify_screens && moved_to(w, look, st, direction, moved) != state_key(r.next))
        throw std::logic_error("a move led otherwise than its arrow tells");
      out.moves.add(state_key(r.next), r.facing, direction);
      made |= static_cast<std::uint8_t>((1 << (direction - 1)) | (moved << (direction + 3)));
      // On a room worn further than the game may have worn it, a step that went may have been
      // blocked there.
      if (mode_ == kWorn && moved)
        out.moves.add(moved_to(w, look, st, direction, false), direction, direction);
    } else if (mode_ == kWorn && r.kind == PassResult::Kind::Fails) {
      // A step that fails off the worn room (the tank drawn off the screen) may have been
      // blocked on the room as the game had it.
      out.moves.add(moved_to(w, look, st, direction, false), direction, direction);
    }
    results[static_cast<std::size_t>(direction)] = std::move(r);
  }
  out.made = made;
  if (options_.verify_screens) check_merging(w, look, st, facing, results);
}

}  // namespace qm::level_check
