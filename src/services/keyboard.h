// The keyboard buffer: key strings queued as the host delivers key-down events, taken by
// polling; waiting for a new key press without consuming it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "services/key_codes.h"
#include "services/platform.h"

namespace qm {

class Keyboard : public KeySink {
 public:
  // The buffer holds this many key strings; a key arriving when it is full is dropped.
  static constexpr std::size_t kCapacity = 64;

  explicit Keyboard(Platform& platform) : platform_(platform) {}

  std::string poll_key();
  // Returns once a key is pressed after the call began; that key stays queued.
  void wait_key();
  // Returns at once if a key is queued, else blocks until one is (the menu's and the room
  // entry's polling loops, without spinning).
  void wait_until_key_queued();
  // Empties the buffer (the fatal error report's final wait).
  void discard_queued_keys();
  bool empty() const { return buffer_.empty(); }
  std::size_t queued() const { return buffer_.size(); }

  void key_pressed(const KeyPress& press) override;
  bool holds_keys() const override { return !buffer_.empty(); }
  bool reading_line() const override { return reading_line_; }
  // Line input says when it reads a line, so a host can tell the question from play.
  void set_reading_line(bool reading) { reading_line_ = reading; }

  // Everything the buffer holds and has seen, so a tool can carry a game from one run of it
  // into another.
  struct State {
    std::deque<std::string> buffer;
    std::size_t presses = 0;
    bool reading_line = false;
  };
  State state() const { return {buffer_, presses_, reading_line_}; }
  void set_state(State state) {
    buffer_ = std::move(state.buffer);
    presses_ = state.presses;
    reading_line_ = state.reading_line;
  }

 private:
  Platform& platform_;
  std::deque<std::string> buffer_;
  std::size_t presses_ = 0;  // key-down events seen, Shift included
  bool reading_line_ = false;
};

}  // namespace qm
