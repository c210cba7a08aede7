#include "services/keyboard.h"

namespace qm {

std::string Keyboard::poll_key() {
  if (buffer_.empty()) return {};
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

void Keyboard::wait_key() {
  const std::size_t before = presses_;
  while (presses_ == before) platform_.wait_for_key(*this);
}

void Keyboard::wait_until_key_queued() {
  while (buffer_.empty()) platform_.wait_for_key(*this);
}

void Keyboard::discard_queued_keys() {
  buffer_.clear();
}

void Keyboard::key_pressed(const KeyPress& press) {
  ++presses_;
  // A full buffer drops the new key, as an overrun keyboard buffer does; the press still
  // ends a wait.
  if (!press.key_string.empty() && buffer_.size() < kCapacity) buffer_.push_back(press.key_string);
}

}  // namespace qm
