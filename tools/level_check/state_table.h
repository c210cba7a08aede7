// The search's states: how a state is told apart from another (its 64-bit key), the table
// that finds a state by its key, and the node that keeps how the state was first reached.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qm::level_check {

// A state found, with the pass that first made it at its least number of passes: 24 bytes,
// the parent named by its key. Among passes from equally far states the least by parent
// configuration name, then parent place, then arrow is kept, so the tree is the same however
// the work was shared out.
struct StateEntry {
  std::uint64_t key = 0;       // 0: an empty slot
  std::uint64_t parent = 0;    // the state it was reached from; 0 for the start
  std::int32_t level = 0;      // passes from the start
  std::uint8_t direction = 0;  // of the pass that made it; 0 for a room change
  std::uint8_t facing = 0;
};
static_assert(sizeof(StateEntry) == 24);

// The states of a worker, each held once, by key: open addressing with linear probing.
class StateTable {
 public:
  StateTable() { resize(1 << 12); }
  // The entry of key (a new one holds only its key); second: whether it is new. The entry
  // moves at the next insert.
  std::pair<StateEntry*, bool> insert(std::uint64_t key) {
    if ((count_ + 1) * 5 > slots_.size() * 4) resize(slots_.size() * 2);
    std::size_t i = slot(key);
    while (slots_[i].key != 0) {
      if (slots_[i].key == key) return {&slots_[i], false};
      i = (i + 1) & mask_;
    }
    slots_[i].key = key;
    ++count_;
    return {&slots_[i], true};
  }
  const StateEntry* find(std::uint64_t key) const {
    for (std::size_t i = slot(key); slots_[i].key != 0; i = (i + 1) & mask_)
      if (slots_[i].key == key) return &slots_[i];
    return nullptr;
  }
  std::size_t size() const { return count_; }
  std::size_t bytes() const { return slots_.size() * sizeof(StateEntry); }
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const StateEntry& e : slots_)
      if (e.key != 0) visit(e);
  }
  void clear() {
    slots_.clear();
    resize(1 << 12);
  }

 private:
  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 24) & mask_;
  }
  void resize(std::size_t size) {
    std::vector<StateEntry> old = std::move(slots_);
    slots_.assign(size, StateEntry{});
    mask_ = size - 1;
    for (const StateEntry& e : old) {
      if (e.key == 0) continue;
      std::size_t i = slot(e.key);
      while (slots_[i].key != 0) i = (i + 1) & mask_;
      slots_[i] = e;
    }
  }
  std::vector<StateEntry> slots_;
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

inline constexpr int kLargestX = 1024;
inline constexpr int kLargestY = 512;

inline std::uint64_t state_key(const State& s) {
  return (static_cast<std::uint64_t>(s.brushing) << 63) |
         (static_cast<std::uint64_t>(s.config + 1) << 40) |
         (static_cast<std::uint64_t>(s.bar) << 39) | (static_cast<std::uint64_t>(s.sig) << 19) |
         (static_cast<std::uint64_t>(s.x) << 9) | static_cast<std::uint64_t>(s.y);
}

inline State state_of_key(std::uint64_t key) {
  State s;
  s.config = static_cast<int>((key >> 40) & 0x7FFFFF) - 1;
  s.brushing = (key >> 63) != 0;
  s.bar = ((key >> 39) & 1) != 0;
  s.sig = static_cast<std::uint32_t>((key >> 19) & 0xFFFFF);
  s.x = static_cast<int>((key >> 9) & 1023);
  s.y = static_cast<int>(key & 511);
  return s;
}

inline int config_of_key(std::uint64_t key) {
  return static_cast<int>((key >> 40) & 0x7FFFFF) - 1;
}

// A state without its configuration: what orders the parents of a state alike.
inline std::uint64_t place_of_key(std::uint64_t key) {
  return key & ((1ULL << 40) - 1);
}

// The tank's position as the search holds it: whole, and on a screen.
inline int whole_position(float value, int limit) {
  if (!(value >= 0 && value < static_cast<float>(limit)) || value != std::floor(value))
    throw std::runtime_error("the tank stood at a position off the screen");
  return static_cast<int>(value);
}

// A state one pass on, for the worker that owns its configuration.
struct Candidate {
  std::uint64_t key = 0;
  std::uint64_t parent = 0;
  std::int32_t level = 0;
  std::uint8_t direction = 0;
  std::uint8_t facing = 0;
};

}  // namespace qm::level_check
