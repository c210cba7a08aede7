// What closing the window means where the game stands. In play it asks the game's own
// question, as the Q key does: the close becomes a Q handed over at the next pass start, so
// a recording holds it like any key and replays exactly. Anywhere else (title, menu, story,
// end screens, the question itself, the failure report), and on a second close, the program
// ends at once.
#pragma once

#include <optional>

#include "services/platform.h"

namespace qm {

class CloseRequest {
 public:
  // The window was closed. in_play: the game is running passes, or waits for a key between
  // them (a room's first key, the pause). True: end at once.
  bool closed(bool in_play);

  // A pass starts: the Q to hand over instead of the player's keys, once, into an empty
  // keyboard buffer so that the pass's first poll reads it.
  std::optional<KeyPress> at_pass_start(bool buffer_empty);

  // A wait for a key in play: the key that ends it so the passes go on to their Q (the
  // room's first key throws it away; the pause leaves it for the next poll).
  std::optional<KeyPress> at_wait() const;

  bool pending() const { return state_ == State::Pending; }

 private:
  enum class State { None, Pending, Handed };
  State state_ = State::None;
};

}  // namespace qm
