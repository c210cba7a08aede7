// The game's state in words beside the picture (the window's title, the page's status
// line), as far as a host can tell it from what it sees: the keys it hands over, the
// waits, the sounds and the fatal report's line. The game tells no host its state, so this
// follows the game's own rules for the keys: the two polls of a pass, the latched command,
// the pause and the speed toggle.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "hosts/common/win_record.h"
#include "services/platform.h"
#include "services/run_time_error.h"
#include "services/sound_events.h"

namespace qm {

class RunStatus {
 public:
  // A key handed to the game, at a pass start or a wait; empty for a press with no key
  // string (Shift). reading_line: the quit question reads its answer.
  void key_handed(const std::string& key, bool reading_line);
  // A pass begins; its keys are handed over after this. slow_pass as the game gave it.
  void pass_started(bool slow_pass);
  // The game waits for a key press.
  void wait_started();
  void heard(const GameSound& sound);
  void fatal_shown(const std::string& line, const std::string& detail);
  void ended(Ending why);

  bool paused() const { return paused_; }
  bool slow() const { return slow_; }
  // At a room's first wait, which any key ends.
  bool room_wait() const { return room_wait_; }
  bool saved() const { return saved_; }
  bool in_play() const { return rooms_entered_ > 0; }
  std::optional<Ending> ending() const { return ending_; }
  int rooms_entered() const { return rooms_entered_; }

  // "Paused", "Slow", "Press a key", "Game saved", why the run ended, or "" in plain play.
  std::string text() const;

  // Once S, latched, has toggled the speed and nothing else waits: the command S replaced.
  // Handed over next, it makes S act once a press, however long the next key takes; left
  // latched, S would toggle again every pass, and the speed would hang on how many passes
  // the player's next key fell after it.
  std::optional<std::string> toggle_to_undo() const;

 private:
  // The last pass's polls and command, once what followed it shows how it went on.
  enum class PassEnd { Full, RoomLeft };
  void settle(PassEnd end = PassEnd::Full);
  std::string take_key();

  // A mirror of the keyboard buffer: what was handed over and not yet read.
  std::deque<std::string> queued_;
  std::string latch_;          // the latched move command
  std::string before_toggle_;  // the latched command before S replaced it
  bool toggle_acted_ = false;  // the last pass's command was S, and S is still latched
  bool pass_open_ = false;
  bool pause_coming_ = false;
  bool paused_ = false;
  bool slow_ = false;
  bool room_wait_ = false;
  bool saved_ = false;
  bool lost_ = false;  // the lose screen stands
  int rooms_entered_ = 0;
  std::optional<std::string> fatal_words_;
  std::optional<Ending> ending_;
};

// The fatal report's first line (and its detail, a file name) in plain words: "No saved
// game yet" for a missing save file.
std::string fatal_words(const std::string& line, const std::string& detail);

// Why a run ended in plain words; saved: the quit question was answered with a save.
std::string ending_words(Ending why, bool saved);

// The tank's strength as the status bar shows it (the bar is strength + 1 pixels long),
// or none when the raster shows no bar.
std::optional<int> strength_shown(const Raster& raster);

// A KeySink that tells a RunStatus of every key it hands on, and a WinTally (if any) of
// those before the game's first room, the menu's choice among them.
class WatchedKeys : public KeySink {
 public:
  WatchedKeys(KeySink& keys, RunStatus& status, WinTally* tally = nullptr)
      : keys_(keys), status_(status), tally_(tally) {}
  void key_pressed(const KeyPress& press) override {
    const bool line = keys_.reading_line();
    if (tally_ && !tally_->in_game() && !line) tally_->menu_key(press.key_string);
    status_.key_handed(press.key_string, line);
    keys_.key_pressed(press);
  }
  bool holds_keys() const override { return keys_.holds_keys(); }
  bool reading_line() const override { return keys_.reading_line(); }

 private:
  KeySink& keys_;
  RunStatus& status_;
  WinTally* tally_;
};

}  // namespace qm
