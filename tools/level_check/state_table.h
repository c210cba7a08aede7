// The search's states: how a state is told apart from another (its 64-bit key), the table
// that finds a state by its key, and the node that keeps how the state was first reached.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qm::level_check {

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

// A node is held by the worker that owns its configuration: worker and index, packed.
using NodeRef = std::uint64_t;
inline constexpr NodeRef kNoParent = ~0ULL;
inline NodeRef node_ref(int worker, std::size_t index) {
  return (static_cast<std::uint64_t>(worker) << 32) | index;
}
inline int ref_worker(NodeRef ref) {
  return static_cast<int>(ref >> 32);
}
inline std::size_t ref_index(NodeRef ref) {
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

}  // namespace qm::level_check
