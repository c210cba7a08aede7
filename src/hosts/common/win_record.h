// A win remembered: what a won game took (its time, the rooms entered, the strength left)
// beside the best time so far, kept by each host in its own store (the window in the save
// folder, the page in IndexedDB) as the text format_best_time writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/host_files.h"

namespace qm {

// The best time's file, beside the saved pair; the game's own files never use this name.
inline constexpr const char* kBestTimeFile = "besttime.txt";

struct WinFigures {
  std::int64_t hundredths = 0;  // time played
  int rooms = 0;                // rooms entered, the first one too
  int strength = 0;             // strength left, as the status bar shows it
  friend bool operator==(const WinFigures&, const WinFigures&) = default;
};

// A game's figures as a host counts them: the passes' paced time (20 ms a pass, 40 a slow
// one; waits for a key and the pause do not count) and the rooms entered from the game's
// first room on. A restored game counts from its restore and never sets a best time.
class WinTally {
 public:
  // A key handed to the game before its first room: the last one is the menu's choice.
  void menu_key(const std::string& key) { menu_key_ = key; }
  // The game's first room, or another room.
  void room_entered();
  void pass_started(bool slow_pass);
  bool in_game() const { return rooms_ > 0; }
  bool restored() const { return restored_; }
  WinFigures figures(int strength) const { return {hundredths_, rooms_, strength}; }

 private:
  std::string menu_key_;
  bool restored_ = false;
  int rooms_ = 0;
  std::int64_t hundredths_ = 0;
};

// The longest time a best time's file may hold, in hundredths: 100,000 hours.
inline constexpr std::int64_t kLongestPlayedTime = 100'000LL * 3600 * 100;

// "3:12.40", "1:02:03.04" past an hour.
std::string played_time_text(std::int64_t hundredths);

// The best win as a file: comment, "time = 3:12.40", "rooms = 23", "strength = 64".
std::string format_best_time(const WinFigures& best);
// nullopt for a text that is no best time (damaged, or a time over kLongestPlayedTime).
std::optional<WinFigures> parse_best_time(std::string_view text);

// Whether this win is a new best: a new game faster than the best so far, or the first.
bool is_new_best(const WinFigures& won, const std::optional<WinFigures>& best, bool restored);

// What went wrong with the best time's file: it could not be read (or held none), or a new
// best could not be written.
enum class BestTimeTrouble { None, Unreadable, NotKept };

// "You won in 3:12.40, 23 rooms entered, strength 64 left; best 2:58.10", "...; a new best
// time", "...; best 2:58.10 (a restored game is not timed from its start)", "...; the best
// time kept cannot be read", "...; a new best time, but it could not be kept".
std::string win_words(const WinFigures& won, const std::optional<WinFigures>& best_before,
                      bool restored, BestTimeTrouble trouble = BestTimeTrouble::None);

// A win as a host remembers it: the best so far read from path (a missing file is none),
// the words to show, and this win written there atomically when it is a new best. A file
// that cannot be read or holds no best time is left as it is, and said.
struct WinRemembered {
  std::optional<WinFigures> best_before;
  bool new_best = false;
  std::string words;
  // One line: why the file could not be read or a new best not kept; "" when all went well.
  std::string error;
};
WinRemembered remember_win(HostFiles& files, const std::string& path, const WinFigures& won,
                           bool restored);

}  // namespace qm
