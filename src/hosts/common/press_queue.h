// The presses the window gathered between pause points, handed to the game one at a time.
// The game was written for machines that ran passes as fast as they could, where two keys
// pressed a few milliseconds apart fell into different passes; handed over together they
// would meet the pass's two polls and the second would be lost.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "services/platform.h"

namespace qm {

class PressQueue {
 public:
  // As many as the keyboard buffer holds; a press beyond them is dropped.
  static constexpr std::size_t kCapacity = 64;

  void add(KeyPress press);
  // The oldest press, if any; the others wait for the next hand-over.
  std::optional<KeyPress> take();
  void clear() { presses_.clear(); }
  bool empty() const { return presses_.empty(); }
  std::size_t size() const { return presses_.size(); }

 private:
  std::deque<KeyPress> presses_;
};

}  // namespace qm
