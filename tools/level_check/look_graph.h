// The states of one room's look (its screen, cells and key sets) and the moves between them,
// kept as strongly connected components: the states that can all reach one another. A look's
// moves do not depend on the rest of the labyrinth, so what its components lead to (each
// other, other rooms, redrawn looks, the win) is searched once and reused, for every way in
// and every check after an edit of another room. A component is complete once found, so a
// new way in only searches the states not seen yet.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qm::level_check {

struct Look;

// A state of a look, by its key: 12 bytes. A key holds 47 bits and the top one (the
// states' keys use no more).
struct LookState {
  std::uint32_t low = 0;    // the key's bits 0 to 31; 0 and 0 below: an empty slot
  std::uint16_t high = 0;   // its bits 32 to 46, and bit 63 as bit 15
  std::uint8_t facing = 0;  // of the pass that first found it
  // Bit d - 1: arrow d moves within the look; bit d + 3: and the tank's place changes. The
  // state a move leads to follows from that (its facing is the arrow's), so a route is found
  // again without a pass.
  std::uint8_t moves = 0;
  // Done: its component's number, with kDone set; else its place in the order of the search.
  std::uint32_t mark = 0;

  static constexpr std::uint64_t kTop = 1ULL << 63;
  static bool fits(std::uint64_t key) { return ((key & ~kTop) >> 47) == 0; }
  void set_key(std::uint64_t key) {
    low = static_cast<std::uint32_t>(key);
    high = static_cast<std::uint16_t>(((key >> 32) & 0x7FFF) | ((key >> 48) & 0x8000));
  }
  std::uint64_t key() const {
    return low | (static_cast<std::uint64_t>(high & 0x7FFF) << 32) |
           (static_cast<std::uint64_t>(high & 0x8000) << 48);
  }
  bool empty() const { return low == 0 && high == 0; }
};
static_assert(sizeof(LookState) == 12);

inline constexpr std::uint32_t kDone = 0x80000000u;

// Open addressing with linear probing, at most four fifths full. Its size is any number of
// slots, so that it grows by half rather than doubling: fuller on the whole, and less to hold
// twice while it grows.
class LookTable {
 public:
  LookTable() { resize(1 << 8); }
  std::pair<LookState*, bool> insert(std::uint64_t key) {
    if (key == 0 || !LookState::fits(key)) throw std::logic_error("a state key out of range");
    if ((count_ + 1) * 5 > slots_.size() * 4) resize(slots_.size() + slots_.size() / 2);
    std::size_t i = slot(key);
    while (!slots_[i].empty()) {
      if (slots_[i].key() == key) return {&slots_[i], false};
      i = next(i);
    }
    slots_[i].set_key(key);
    ++count_;
    return {&slots_[i], true};
  }
  LookState* find(std::uint64_t key) {
    for (std::size_t i = slot(key); !slots_[i].empty(); i = next(i))
      if (slots_[i].key() == key) return &slots_[i];
    return nullptr;
  }
  const LookState* find(std::uint64_t key) const { return const_cast<LookTable*>(this)->find(key); }
  std::size_t size() const { return count_; }
  std::size_t bytes() const { return slots_.capacity() * sizeof(LookState); }
  // Made four fifths full when it has grown past what it holds, for a look whose search is
  // over until a new way into it comes.
  void compact() {
    if (count_ * 5 < slots_.size() * 3) resize(std::max<std::size_t>(1 << 8, count_ * 5 / 4 + 1));
  }
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const LookState& s : slots_)
      if (!s.empty()) visit(s);
  }

 private:
  std::size_t slot(std::uint64_t key) const {
    const unsigned __int128 spread =
        static_cast<unsigned __int128>(key * 0x9E3779B97F4A7C15ULL) * slots_.size();
    return static_cast<std::size_t>(spread >> 64);
  }
  std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  void resize(std::size_t size) {
    std::vector<LookState> old = std::move(slots_);
    slots_ = std::vector<LookState>(size);
    for (const LookState& e : old) {
      if (e.empty()) continue;
      std::size_t i = slot(e.key());
      while (!slots_[i].empty()) i = next(i);
      slots_[i] = e;
    }
  }
  std::vector<LookState> slots_;
  std::size_t count_ = 0;
};

// A pass out of the look. Door: a pass into the door of a set the look holds closed, which
// goes on as Redraws where the key is carried and otherwise to closed_to in the same look.
struct Exit {
  enum class Kind : std::uint8_t { Leaves, Redraws, Wins, Door };
  Kind kind = Kind::Wins;
  std::uint8_t direction = 0;  // the arrow of the pass; 0 for a room change
  std::uint8_t facing = 0;     // the tank's after the pass
  std::uint8_t key_set = 0;    // Door: its set
  bool closed_moves = false;   // Door, the key not found: the pass moves (else it fails)
  std::uint8_t closed_facing = 0;
  std::int16_t room = 0;  // Leaves: the room entered, and where the tank stands in it
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint64_t from = 0;      // the state the pass is made from
  std::shared_ptr<Look> look;  // Redraws: the look a key or door redrew, and the state there
  std::uint64_t to = 0;
  std::uint64_t closed_to = 0;
};

struct Component {
  std::uint64_t least = ~0ULL;       // its least state key: its name across searches
  std::vector<std::uint32_t> next;   // components of the same look it leads to
  std::vector<std::uint32_t> exits;  // into the look's exits
};

// The moves from a state within the look, found by running its passes.
struct Moves {
  // An arrow's move, and on a room worn as far as it could be, that move undone as well.
  static constexpr int kMost = 8;
  std::uint64_t keys[kMost];
  std::uint8_t facings[kMost];
  std::uint8_t directions[kMost];
  // Where each move's state has its passes kept already, if anywhere: handed to expand.
  const void* found[kMost] = {};
  int count = 0;
  void add(std::uint64_t key, int facing, int direction) {
    keys[count] = key;
    facings[count] = static_cast<std::uint8_t>(facing);
    directions[count] = static_cast<std::uint8_t>(direction);
    ++count;
  }
};

struct LookGraph {
  LookTable table;
  std::vector<Component> components;
  std::vector<Exit> exits;
  std::uint32_t order = 0;
  std::int64_t brushing = 0;  // states whose tank picture lies over colour

  // The component of a state searched, or -1.
  std::int64_t component_of(std::uint64_t key) const {
    const LookState* s = table.find(key);
    if (!s || !(s->mark & kDone)) return -1;
    return s->mark & ~kDone;
  }
};

// Searches the look from a state on (Tarjan's algorithm, without recursion) and gives the
// state's component. expand(key, facing, moves, found, state) fills the moves within the look,
// notes them in the state's table entry and appends the passes out of it to graph.exits,
// found being what the move to the state said; it may throw, which leaves the graph unusable.
template <typename Expand>
std::uint32_t search_from(LookGraph& graph, std::uint64_t start, int start_facing,
                          Expand&& expand) {
  if (const std::int64_t c = graph.component_of(start); c >= 0)
    return static_cast<std::uint32_t>(c);
  struct Frame {
    std::uint64_t key;
    std::uint32_t order;
    std::uint32_t low;
    std::size_t pending;  // where this state's edges begin among the pending ones
    Moves moves;
    int next = 0;
  };
  std::vector<Frame> frames;
  std::vector<std::uint64_t> stack;
  // Edges out of the components being found: a component's number, or an exit with the top
  // bit set.
  std::vector<std::uint64_t> pending;
  constexpr std::uint64_t kExit = 1ULL << 63;

  // A state just put in the table (found where it is, as the search goes on from it).
  auto push = [&](LookState* s, std::uint64_t key, int facing, const void* found) {
    s->mark = graph.order++;
    s->facing = static_cast<std::uint8_t>(facing);
    if (graph.order >= kDone) throw std::runtime_error("too many states in one room");
    const std::size_t exits_before = graph.exits.size();
    // Expanded in place: a state's moves are its frame's largest part.
    Frame& f = frames.emplace_back(Frame{key, s->mark, s->mark, pending.size(), {}, 0});
    expand(key, facing, f.moves, found, *s);  // puts nothing in the table: s stays put
    for (std::size_t e = exits_before; e < graph.exits.size(); ++e) pending.push_back(kExit | e);
    stack.push_back(key);
  };

  {
    auto [s, inserted] = graph.table.insert(start);
    if (!inserted) throw std::logic_error("a state was searched twice");
    push(s, start, start_facing, nullptr);
  }
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next < f.moves.count) {
      const int i = f.next++;
      const std::uint64_t to = f.moves.keys[i];
      auto [s, inserted] = graph.table.insert(to);
      if (inserted) {
        push(s, to, f.moves.facings[i], f.moves.found[i]);
      } else if (s->mark & kDone) {
        pending.push_back(s->mark & ~kDone);
      } else if (s->mark < f.low) {
        f.low = s->mark;  // on the stack: in this component or one still being found
      }
      continue;
    }
    struct Done {
      std::uint64_t key;
      std::uint32_t order;
      std::uint32_t low;
      std::size_t pending;
    };
    const Done done{f.key, f.order, f.low, f.pending};
    frames.pop_back();
    if (!frames.empty() && done.low < frames.back().low) frames.back().low = done.low;
    if (done.low != done.order) continue;
    // The root of a component: its states are those above it on the stack, and its edges
    // those pending since it was found.
    const std::uint32_t number = static_cast<std::uint32_t>(graph.components.size());
    Component c;
    for (;;) {
      const std::uint64_t key = stack.back();
      stack.pop_back();
      graph.table.find(key)->mark = kDone | number;
      if (key < c.least) c.least = key;
      if (key == done.key) break;
    }
    for (std::size_t i = done.pending; i < pending.size(); ++i) {
      const std::uint64_t edge = pending[i];
      if (edge & kExit) {
        c.exits.push_back(static_cast<std::uint32_t>(edge & ~kExit));
      } else if (edge != number) {
        c.next.push_back(static_cast<std::uint32_t>(edge));
      }
    }
    pending.resize(done.pending);
    // In an order of the states themselves, not of the search, so that the graph of looks is
    // walked alike however each look came to be searched.
    std::sort(c.next.begin(), c.next.end());
    c.next.erase(std::unique(c.next.begin(), c.next.end()), c.next.end());
    std::sort(c.next.begin(), c.next.end(), [&](std::uint32_t a, std::uint32_t b) {
      return graph.components[a].least < graph.components[b].least;
    });
    std::sort(c.exits.begin(), c.exits.end(), [&](std::uint32_t a, std::uint32_t b) {
      const Exit& x = graph.exits[a];
      const Exit& y = graph.exits[b];
      return x.from != y.from ? x.from < y.from : x.direction < y.direction;
    });
    graph.components.push_back(std::move(c));
    // The state that first reached this component leads into it: an edge of its own
    // component, which may be found only this way.
    if (!frames.empty()) pending.push_back(number);
  }
  return graph.table.find(start)->mark & ~kDone;
}

}  // namespace qm::level_check
