// The level check's search inside: the looks of the rooms, kept from check to check, and
// the search over them, whose work is shared by search.cpp (looks and passes) and
// search_solve.cpp (the graph of looks and the route).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/game.h"
#include "level_check/look_graph.h"
#include "level_check/room_screens.h"
#include "level_check/search.h"
#include "level_check/state_table.h"
#include "tool_platform/tool_platform.h"

namespace qm::level_check {

// One way a room can look, and its states as the strict search and the one with brushing
// states find them.
// The way through a look the route took: its passes, and the exit it left by.
struct RouteSegment {
  std::vector<SearchStep> steps;
  std::uint32_t exit = 0;
};

struct Look {
  Config config;  // its keys: those of the sets in the room; the others count as never found
  std::uint8_t sets = 0;  // bit i: key set i has its key or door in the room
  // Bit i: set i has its door alone in the room, not opened: the look stands for the key not
  // found and the key carried alike, its passes into the door exits either way.
  std::uint8_t held = 0;
  int id = 0;
  std::array<LookGraph, 3> graphs;  // by search mode
  // By the state come in at, the key sets' states and the node led to: the same in any
  // labyrinth this look is part of.
  std::array<std::map<std::string, RouteSegment>, 3> segments;
  // The pixels the tank's erasing could turn black where it has been (1), and the screen with
  // them black, for the search on rooms worn as far as they could be.
  std::vector<std::uint8_t> wearable;
  std::optional<Screen> worn;
  // By the cell met, the look a pass that takes a key or opens a door there redraws the room
  // into: the redraw starts from a cleared screen, so it depends on the look and that cell
  // alone (not on its code: walls beside another door of the set are drawn as that door is
  // still in the grid or no longer). Under the search's looks mutex.
  mutable std::array<std::weak_ptr<Look>, kCellsPerRoom> redraws;
};

// Looks by their contents, kept from one check to the next: those the last check used, and
// apart those the check before it used and it did not, so that an edit undone (a room
// emptied, then back) finds its looks again, and older ones are let go.
class SearchMemory {
 public:
  using Entered = std::map<std::string, std::shared_ptr<Look>>;               // room, keys, cells
  using Redrawn = std::map<std::string, std::vector<std::shared_ptr<Look>>>;  // pixels apart
  Entered entered;
  Redrawn redrawn;
  Entered entered_before;
  Redrawn redrawn_before;
  std::shared_ptr<Look> start;
  std::string start_name;
  RowStore rows;  // of the looks' kept screens; under the search's looks mutex
  std::shared_ptr<Look> start_before;
  std::string start_before_name;
  void bring_back_older();
  void keep_used(Entered used_entered, const std::function<bool(int)>& used_id,
                 const Entered& last_entered, Redrawn last_redrawn);
  int next_id = 0;
};

// Left in `command` before a pass: still there afterwards means no command was read.
inline const std::string kNoCommand = "\x01";

// A game of the search, holding one look's screen at a time.
struct SearchGame {
  SearchGame(Platform& platform, HostFiles& files) : svc(platform, files), game(svc) {}
  Services svc;
  Game game;
  const Look* look = nullptr;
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
  std::shared_ptr<Look> redrawn;  // a key or door redrew the room: next is in this look
  bool known = false;             // found without a pass: the game's screen is untouched
};

constexpr std::int64_t kProgressStep = 1 << 12;  // states between two calls of progress
constexpr std::int64_t kCountStep = 64;          // a thread's states between two counts

using Keys = std::array<float, 5>;

class IconsSeen : public std::exception {};
class LimitHit : public std::exception {};
class MemoryHit : public std::exception {};
class Stopped : public std::exception {};  // another thread's search failed

// What the passes from one state make: the moves within the look (its exits go elsewhere).
struct Expansion {
  Moves moves;
  std::uint8_t made = 0;  // LookState::moves
  bool brushing = false;
};

// A state's passes as a thread made them ahead of the look's search, its exits among that
// thread's.
struct Explored {
  Expansion expansion;
  std::uint32_t exits = 0;
  std::uint32_t exit_count = 0;
  std::uint32_t by = 0;  // the worker
};

class ExploredSet;  // search_waves.cpp

// What the search holds, in bytes, as the memory bound counts it.
std::int64_t screen_bytes();
std::int64_t graph_bytes(const LookGraph& graph);
std::int64_t look_bytes(const Look& look);

// A thread of the search: its own platform, and the games holding the looks it searches.
struct Worker {
  ToolPlatform platform;
  std::unique_ptr<SearchGame> spare;  // room changes
  std::vector<std::unique_ptr<SearchGame>> pool;
  std::unordered_map<int, int> slot_of;  // look -> game of the pool
  SearchGame* last = nullptr;            // of the pool, the one used last
  std::uint64_t clock = 0;
  std::size_t most = 4;  // games in the pool
  bool first = false;    // the thread that called the search, which tells progress
  std::int64_t screens_drawn = 0;
  int looks_searched = 0;
  std::set<int> rooms_searched;
  std::deque<Explored> explored;      // the states this thread found in this wave (kept in place)
  std::vector<Exit> explored_exits;   // the exits of those it made the passes from
  std::int64_t states_counted = 0;    // the search's count as this thread last saw it
  std::int64_t states_uncounted = 0;  // this thread's states since
  std::int64_t wave_held = 0;         // the bytes of explored as last counted
};

// A look to search from a state, as a node of the graph of looks needs it.
struct Request {
  Look* look;
  std::uint64_t key;
  int facing;
};

// A node of the graph of looks: the key sets' states (by number), a look and a component.
struct Node {
  int keys = 0;
  Look* look = nullptr;
  std::uint32_t component = 0;
};

struct NodeName {
  int keys;
  int look;
  std::uint32_t component;
  bool operator==(const NodeName&) const = default;
};
struct NodeHash {
  std::size_t operator()(const NodeName& n) const {
    const std::uint64_t mixed = (static_cast<std::uint64_t>(n.keys) * 0x9E3779B97F4A7C15ULL) ^
                                (static_cast<std::uint64_t>(n.look) << 32) ^ n.component;
    return static_cast<std::size_t>(mixed ^ (mixed >> 32));
  }
};

class Search {
 public:
  Search(const LevelCheckOptions& options, HostFiles& files, Game& booted, SearchMemory& memory)
      : options_(options), files_(files), booted_(booted), memory_(memory) {}

  SearchFound run();

 private:
  void take_over_boot();
  void set_up();
  std::unique_ptr<SearchGame> new_game(Platform& platform);
  void make_workers();
  SearchGame& game_for(Worker& w, const Look& look);
  void draw_look(Worker& w, SearchGame& g, const Look& look);
  void restore(Worker& w, SearchGame& g);
  Look& look_of(int id) { return *looks_by_id_.at(id); }
  void use(const std::shared_ptr<Look>& look);

  Keys look_keys(const Keys& keys, std::uint8_t sets, std::uint8_t held) const;
  const std::vector<std::int16_t>& room_cells(int room);
  std::shared_ptr<Look> entered_look(int room, const Keys& keys);
  std::shared_ptr<Look> redrawn_look(SearchGame& g, const Look& from);
  int redrawing_cell(const Look& look, const State& st, int facing, int direction,
                     int carried) const;
  int held_door_set(const Look& look, const State& st, int facing, int direction) const;
  std::optional<PassResult> known_redraw(SearchGame& g, const Look& look, const State& st,
                                         int facing, int direction, int carried);
  std::shared_ptr<Look> make_look(Config config, std::uint8_t sets, std::uint8_t held);

  std::uint32_t sig(const Config& c, int x, int y, int facing) const;
  std::optional<PassResult> room_change(Worker& w, const Look& look, const State& s, int facing);
  // carried: a set the look holds closed whose key the pass is made with, or 0.
  PassResult pass(Worker& w, SearchGame& g, const Look& look, const State& s, int facing,
                  int direction, int carried = 0);
  PassResult made_pass(Worker& w, SearchGame& g, const Look& look, const State& s, int facing,
                       int direction, int carried);
  void check_merging(Worker& w, Look& look, const State& s, int facing,
                     const std::array<PassResult, 5>& results);
  void expand(Worker& w, Look& look, std::uint64_t key, int facing, Expansion& out,
              std::vector<Exit>& exits);
  std::uint64_t moved_to(Worker& w, const Look& look, const State& st, int direction, bool moved);
  std::uint32_t reach(Worker& w, Look& look, std::uint64_t key, int facing,
                      const ExploredSet* explored);
  void explore_all(const std::vector<Request>& requests, ExploredSet& explored);
  void search_all(std::vector<Request>& requests);

  // The node an exit leads to; the look entered or redrawn, with the state there, in
  // request when that state is not searched yet.
  std::optional<NodeName> target(const Node& from, const Exit& e, Request* request);
  bool solve();
  void route();
  std::uint32_t local_route(Look& look, int keys, std::uint64_t entry, int entry_facing,
                            const std::map<std::uint64_t, std::uint32_t>& aims);

  const LevelCheckOptions& options_;
  HostFiles& files_;
  Game& booted_;
  SearchMemory& memory_;
  SearchFound found_;

  bool project_ = true;  // looks drop the key sets of other rooms
  // The strict search leaves out the states with the tank over colour; the next takes them in
  // on the room as drawn; the last searches rooms worn as far as the tank could wear them,
  // every step free to be undone as if blocked: all the game can do, and more.
  enum Mode { kStrict = 0, kBrushing = 1, kWorn = 2 };
  int mode_ = kStrict;
  bool wear_is_seen();
  bool wear_further(int mode);
  Screen drawn_screen(const Look& look);
  const Screen* look_screen(const Look& look, const SearchGame& g) const;
  KeptScreen keep_screen(const Screen& screen);
  void forget_drawn_looks();
  bool search_worn();
  std::vector<std::uint8_t> wearable_outside_;  // outside the play area, which stays worn
  SpriteCatalogue search_sprites_;
  std::array<Sprite, 5> tanks_;  // the real tank pictures by facing
  IntArray orbs_gone_;
  GameState start_state_;
  std::vector<std::unique_ptr<Worker>> workers_;
  ToolPlatform builder_platform_;
  std::unique_ptr<SearchGame> builder_;             // drawing looks for the first time
  std::mutex looks_mutex_;                          // the looks' indexes, as searches redraw rooms
  std::mutex files_mutex_;                          // the files, as games draw rooms again
  std::map<int, std::vector<std::int16_t>> cells_;  // rooms as the room file holds them
  std::unordered_map<int, std::shared_ptr<Look>> looks_by_id_;  // those this check used
  std::map<std::string, std::shared_ptr<Look>> entered_;        // this check's, by name
  std::map<std::pair<int, Keys>, std::shared_ptr<Look>> entered_by_room_;
  std::vector<Keys> key_states_;  // by number
  std::map<Keys, int> key_numbers_;

  std::atomic<std::int64_t> states_{0};
  std::atomic<std::int64_t> held_{0};  // bytes, for the memory bound
  std::int64_t rows_counted_ = 0;      // of memory_.rows, under the looks mutex
  void hold_memory_kept();
  std::atomic<bool> stop_{false};
  std::int64_t next_progress_ = kProgressStep;  // the first worker's

  // The graph of looks, breadth first: each node with the one it was first reached from
  // and the exit taken (none: a component of the same look).
  struct Reached {
    Node node;
    std::int64_t parent = -1;
    std::int64_t via = -1;  // among the exits of the parent's look
  };
  std::vector<Reached> nodes_;
  std::unordered_map<NodeName, std::int64_t, NodeHash> node_index_;
  std::int64_t win_node_ = -1;
  std::int64_t nodes_held_ = 0;  // bytes of nodes_ as last counted
};

}  // namespace qm::level_check
