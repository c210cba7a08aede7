/*
 * Keeps presses in the order they came; with 64 waiting, a new press is dropped and the older ones
 * stay.
 */
#include "hosts/common/press_queue.h"

namespace qm {

void PressQueue::add(KeyPress press) {
  if (presses_.size() < kCapacity) presses_.push_back(std::move(press));
}

std::optional<KeyPress> PressQueue::take() {
  if (presses_.empty()) return std::nullopt;
  KeyPress press = std::move(presses_.front());
  presses_.pop_front();
  return press;
}

}  // namespace qm
