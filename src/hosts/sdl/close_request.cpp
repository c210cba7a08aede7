/*
 * Carries a window close through None, Pending and Handed, never backwards: handing the Q over at
 * a pass start uses it up, while answering a wait leaves it pending.
 */
#include "hosts/sdl/close_request.h"

namespace qm {
namespace {

KeyPress quit_key() {
  return KeyPress{"Q"};
}

}  // namespace

bool CloseRequest::closed(bool in_play) {
  if (state_ != State::None || !in_play) return true;
  state_ = State::Pending;
  return false;
}

std::optional<KeyPress> CloseRequest::at_pass_start(bool buffer_empty) {
  if (state_ != State::Pending || !buffer_empty) return std::nullopt;
  state_ = State::Handed;
  return quit_key();
}

std::optional<KeyPress> CloseRequest::at_wait() const {
  if (state_ != State::Pending) return std::nullopt;
  return quit_key();
}

}  // namespace qm
