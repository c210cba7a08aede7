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
#include "level_check/search.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <tuple>

#include "labyrinth/frame.h"
#include "labyrinth/room_drawing.h"
#include "labyrinth/room_grid.h"
#include "level_check/room_screens.h"
#include "level_check/state_table.h"
#include "level_check/worker_pool.h"
#include "play/game_loop.h"
#include "play/room_edges.h"
#include "tool_platform/tool_platform.h"

namespace qm::level_check {

namespace {

// Left in `command` before a pass: still there afterwards means no command was read.
const std::string kNoCommand = "\x01";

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

// What one pass does from a state.
struct PassResult {
  enum class Kind { Fails, Moves, Wins };
  Kind kind = Kind::Fails;
  State next;
  int facing = 0;
  bool redrawn = false;  // a key or door redrew the room: next is in a new configuration
};

// A thread of the search. It owns the configurations whose number it is modulo the number
// of workers: their states, their games (the engine keeps all its state in them), and the
// passes from them. Only room changes and redraws lead into another worker's
// configuration; those states go by mail.
struct Worker {
  int index = 0;
  ToolPlatform platform;
  std::unique_ptr<SearchGame> spare;    // room changes
  std::unique_ptr<SearchGame> builder;  // drawing rooms entered for the first time
  std::vector<std::unique_ptr<SearchGame>> pool;
  std::vector<int> slot_of;  // configuration -> game of the pool, -1 for none
  std::uint64_t clock = 0;
  std::int64_t screens_drawn = 0;

  StateTable table;

  std::int64_t brushing_states = 0;
  std::array<bool, 5> key_taken{};
  std::array<bool, 5> door_opened{};
};

constexpr int kMostConfigs = 1 << 16;
constexpr std::int64_t kProgressStep = 1 << 12;  // states between two calls of progress

// The win found: the state it was made from, its level and where it stands in the order
// of parents; the least wins.
struct Win {
  std::int32_t level = kNoLevel;
  std::string config;
  std::uint64_t place = 0;
  int direction = 0;
  std::uint64_t state = 0;  // the key of the state; 0 while none is found
};

class Search final : public PoolWork {
 public:
  Search(const LevelCheckOptions& options, HostFiles& files, Game& booted)
      : options_(options), files_(files), booted_(booted) {}

  SearchFound run();

  // PoolWork.
  bool offer(int worker, const Candidate& k) override {
    return offer(*workers_[static_cast<std::size_t>(worker)], k);
  }
  std::int64_t expand(int worker, std::uint64_t key, int level) override;
  bool at_limit() override;

 private:
  void take_over_boot();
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
  std::optional<PassResult> room_change(Worker& w, const Config& c, const State& s, int facing);
  PassResult pass(Worker& w, SearchGame& g, const State& s, int facing, int direction);
  void check_merging(Worker& w, const State& s, int facing,
                     const std::array<PassResult, 5>& results);
  bool before(const Candidate& k, const StateEntry& n) const;
  bool offer(Worker& w, const Candidate& k);
  void expand(Worker& w, const StateEntry& from, std::int64_t& queued);
  bool search();
  const StateEntry& entry(std::uint64_t key) const {
    const StateEntry* e =
        workers_[static_cast<std::size_t>(owner(config_of_key(key)))]->table.find(key);
    if (!e) throw std::logic_error("a state's parent was never found");
    return *e;
  }
  void winning_steps();

  const LevelCheckOptions& options_;
  HostFiles& files_;
  Game& booted_;
  SearchFound found_;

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
  std::unique_ptr<WorkerPool> pool_;
  bool with_brushing_ = false;
  std::atomic<std::int64_t> states_{0};
  std::mutex win_mutex_;
  Win win_;
  std::atomic<bool> limit_hit_{false};
  std::int64_t next_progress_ = 0;  // the first worker's alone
};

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
  start->origin = Origin::Start;
  start->name = "start";
  start->grid = grid_cells(booted_.grid);
  classify_cells(*start, options_.merge_facings);
  const Screen entered = booted_.svc.screen;
  booted_.sprites = search_sprites_;
  draw_strength_bar(booted_);
  start->kept = booted_.svc.screen;
  start->before_bar = difference(entered.raster(), booted_.svc.screen.raster());
  map_under_tanks(*start, booted_.svc.screen.raster(), tanks_);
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
  int threads = options_.threads > 0 ? options_.threads : std::min(8, usable_cpus());
  if (options_.verify_screens) threads = 1;  // the references are kept by one worker
  for (int i = 0; i < threads; ++i) {
    auto w = std::make_unique<Worker>();
    w->index = i;
    w->spare = new_game(*w);
    w->builder = new_game(*w);
    workers_.push_back(std::move(w));
  }
  pool_ = std::make_unique<WorkerPool>(threads, *this);
}

void Search::draw_config(Worker& w, SearchGame& g, const Config& c) {
  ++w.screens_drawn;
  if (c.kept) {
    g.svc.screen = *c.kept;
    set_grid(g.game.grid, c.grid);
    g.backup.reset();
  } else {
    draw_entered(g.game, c.room, c.keys);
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

int Search::entered_config(Worker& w, int room, const std::array<float, 5>& keys) {
  const std::string name = config_name(room, keys, Origin::Entered);
  {
    std::shared_lock lock(config_mutex_);
    if (auto it = config_index_.find(name); it != config_index_.end()) return it->second;
  }
  // Drawn once in the builder, which tells its grid and what the first strength bar covers.
  auto c = std::make_unique<Config>();
  c->room = room;
  c->keys = keys;
  c->origin = Origin::Entered;
  c->name = name;
  SearchGame& g = *w.builder;
  draw_entered(g.game, room, keys);
  ++w.screens_drawn;
  const Screen entered = g.svc.screen;
  draw_strength_bar(g.game);
  c->before_bar = difference(entered.raster(), g.svc.screen.raster());
  c->grid = grid_cells(g.game.grid);
  classify_cells(*c, options_.merge_facings);
  map_under_tanks(*c, g.svc.screen.raster(), tanks_);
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
  std::string name = config_name(from.room, s.key_state, Origin::Redrawn) + "/";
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
  c->origin = Origin::Redrawn;
  std::vector<int>& same = redrawn_index_[name];
  c->name = name + "#" + std::to_string(same.size());
  c->grid = std::move(grid);
  classify_cells(*c, options_.merge_facings);
  c->kept = g.svc.screen;
  map_under_tanks(*c, g.svc.screen.raster(), tanks_);
  if (options_.verify_screens) c->reference = g.svc.screen;
  const int id = publish(std::move(c));
  same.push_back(id);
  return id;
}

// A pass that leaves the room does so in check_room_edges, before it reads any command and
// whatever the screen holds; the spare game tells whether this one does and where it leads.
std::optional<PassResult> Search::room_change(Worker& w, const Config& c, const State& st,
                                              int facing) {
  SearchGame& spare = *w.spare;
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
    SearchGame& g = game_for(w, st.config);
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
  set_state(g.game.state, c, st.x, st.y, facing);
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
  r.kind = PassResult::Kind::Moves;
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
          (r.kind == PassResult::Kind::Moves && state_key(r.next) != state_key(mine.next)))
        throw std::logic_error("two facings kept as one state made different passes");
    }
  }
}

// Whether k makes a better parent for the state than the one n has: fewer passes, else
// first in the order of parents.
bool Search::before(const Candidate& k, const StateEntry& n) const {
  if (k.level != n.level) return k.level < n.level;
  const int k_config = config_of_key(k.parent);
  const int n_config = config_of_key(n.parent);
  if (k_config != n_config) {
    if (k_config < 0 || n_config < 0) return k_config < 0;
    const std::string& a = config(k_config).name;
    const std::string& b = config(n_config).name;
    if (a != b) return a < b;
  }
  if (place_of_key(k.parent) != place_of_key(n.parent))
    return place_of_key(k.parent) < place_of_key(n.parent);
  return k.direction < n.direction;
}

// A state for the worker's own table: new, or found with fewer passes (queued again), or
// found as far with a parent first in order (kept, its passes are the same).
bool Search::offer(Worker& w, const Candidate& k) {
  auto [n, inserted] = w.table.insert(k.key);
  if (!inserted && !before(k, *n)) return false;
  if (inserted) {
    if (state_of_key(k.key).brushing) ++w.brushing_states;
    if ((w.table.size() & 1023) == 0) states_ += 1024;
  }
  const bool sooner = inserted || k.level < n->level;
  n->parent = k.parent;
  n->level = k.level;
  n->direction = k.direction;
  n->facing = k.facing;
  if (!sooner) return false;
  pool_->queue(w.index, k.key, k.level);
  return true;
}

// The passes from one state at its level: states of the worker's own configurations into its
// table, others by mail.
std::int64_t Search::expand(int worker, std::uint64_t key, int level) {
  Worker& w = *workers_[static_cast<std::size_t>(worker)];
  // Copied: the passes insert into the table, which moves its entries.
  const StateEntry n = *w.table.find(key);
  // A state queued again with fewer passes leaves its older entry behind.
  std::int64_t queued = 0;
  if (n.level == level && (with_brushing_ || !state_of_key(n.key).brushing)) expand(w, n, queued);
  if (worker == 0 && options_.progress && states_.load() >= next_progress_) {
    next_progress_ = states_.load() + kProgressStep;
    options_.progress(states_.load());
  }
  return queued;
}

bool Search::at_limit() {
  if (states_.load() < options_.max_states) return false;
  limit_hit_ = true;
  return true;
}

void Search::expand(Worker& w, const StateEntry& from, std::int64_t& queued) {
  const State st = state_of_key(from.key);
  const int facing = from.facing;
  const Config& c = config(st.config);

  auto found = [&](PassResult r, int direction, const Raster* raster) {
    if (raster && r.facing >= 1 && r.facing <= 4) {
      const Sprite& tank = tanks_[static_cast<std::size_t>(r.facing)];
      r.next.brushing =
          tank_over_colour(config(r.next.config), tank, r.next.x, r.next.y) &&
          brushes(*raster, tank, static_cast<float>(r.next.x), static_cast<float>(r.next.y));
    }
    Candidate k;
    k.key = state_key(r.next);
    k.parent = from.key;
    k.level = from.level + 1;
    k.direction = static_cast<std::uint8_t>(direction);
    k.facing = static_cast<std::uint8_t>(r.facing);
    if (owner(r.next.config) == w.index)
      queued += offer(w, k);
    else
      pool_->send(owner(r.next.config), k);
  };

  if (std::optional<PassResult> change = room_change(w, c, st, facing)) {
    if (change->kind == PassResult::Kind::Moves) found(*change, 0, nullptr);
    return;
  }

  std::array<PassResult, 5> results;
  SearchGame& g = game_for(w, st.config);
  for (int direction = 1; direction <= 4; ++direction) {
    const PassResult r = pass(w, g, st, facing, direction);
    results[static_cast<std::size_t>(direction)] = r;
    if (r.kind == PassResult::Kind::Wins) {
      std::lock_guard lock(win_mutex_);
      const Win mine{from.level, c.name, place_of_key(from.key), direction, from.key};
      auto key = [](const Win& x) { return std::tie(x.level, x.config, x.place, x.direction); };
      if (key(mine) < key(win_)) {
        win_ = mine;
        pool_->found_win(mine.level);
      }
      continue;
    }
    if (r.kind != PassResult::Kind::Moves) continue;
    found(r, direction, &g.svc.screen.raster());
    if (r.redrawn) {
      for (const RouteEvent& e : events_between(c, config(r.next.config)))
        (e.kind == RouteEvent::Kind::Key ? w.key_taken : w.door_opened)[e.key_set] = true;
      restore(w, g);
    }
  }
  if (options_.verify_screens) check_merging(w, st, facing, results);
}

// Breadth first from the new game's first pass, first without the states whose tank picture
// lies over drawn pixels; when nothing wins, on from those as well. The search puts right
// what they bring nearer, so the second part ends as a search with them from the start.
bool Search::search() {
  with_brushing_ = false;
  states_ = 0;
  win_ = Win{};
  pool_->reset();
  for (auto& w : workers_) {
    w->table.clear();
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
  pool_->add_pending(offer(first, k));
  pool_->publish_level(first.index);
  pool_->run();

  std::int64_t brushing = 0;
  for (const auto& w : workers_) brushing += w->brushing_states;
  if (win_.state == 0 && !limit_hit_ && brushing > 0) {
    found_.searched_brushing = true;
    with_brushing_ = true;
    for (auto& w : workers_) {
      w->table.for_each([&](const StateEntry& n) {
        if (!state_of_key(n.key).brushing) return;
        pool_->queue(w->index, n.key, n.level);
        pool_->add_pending(1);
      });
      pool_->publish_level(w->index);
    }
    pool_->run();
  }

  for (const auto& w : workers_) {
    found_.states += static_cast<std::int64_t>(w->table.size());
    found_.table_bytes += static_cast<std::int64_t>(w->table.bytes());
    found_.brushing_states += w->brushing_states;
  }
  return win_.state != 0 && !limit_hit_;
}

// Back from the winning pass to the start.
void Search::winning_steps() {
  std::vector<std::uint64_t> chain;
  for (std::uint64_t key = win_.state; key != 0; key = entry(key).parent) chain.push_back(key);
  std::reverse(chain.begin(), chain.end());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const StateEntry& n = entry(chain[i]);
    const State st = state_of_key(n.key);
    const Config& c = config(st.config);
    SearchStep step;
    step.room = c.room;
    step.keys = c.keys;
    step.x = st.x;
    step.y = st.y;
    step.facing = static_cast<int>(n.facing);
    step.direction = static_cast<int>(n.direction);
    step.brushing = st.brushing;
    if (i > 0 && n.direction != 0 && config_of_key(n.parent) != st.config)
      step.events = events_between(config(config_of_key(n.parent)), c);
    found_.steps.push_back(std::move(step));
  }
  found_.win_direction = win_.direction;
}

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

SearchFound Search::run() {
  take_over_boot();
  set_up_start();
  make_workers();
  found_.won = search();
  found_.limit_hit = limit_hit_;
  for (const auto& w : workers_) {
    found_.screens_drawn += w->screens_drawn;
    for (int i = 1; i <= 4; ++i) {
      found_.key_taken[i] = found_.key_taken[i] || w->key_taken[i];
      found_.door_opened[i] = found_.door_opened[i] || w->door_opened[i];
    }
  }
  found_.rooms_reached = rooms_reached_;
  if (found_.won) winning_steps();
  return std::move(found_);
}

}  // namespace

SearchFound search_labyrinth(const LevelCheckOptions& options, HostFiles& files, Game& booted) {
  Search search(options, files, booted);
  return search.run();
}

}  // namespace qm::level_check
