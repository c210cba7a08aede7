#include "hosts/common/run_status.h"

#include <array>
#include <string_view>

#include "services/key_codes.h"

namespace qm {

namespace {

// As the keyboard buffer: a key beyond these is dropped.
constexpr std::size_t kQueued = 64;

bool is_one_of(const std::string& key, char upper) {
  return key.size() == 1 && (key[0] == upper || key[0] == upper - 'A' + 'a');
}

bool starts_with(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

// The status bar's strength bar: from x 286 on row 467 down to 473.
constexpr int kBarX = 286;
constexpr int kBarRow = 470;
constexpr std::uint8_t kBarStrong = 10;
constexpr std::uint8_t kBarWeak = 12;

}  // namespace

std::string RunStatus::take_key() {
  if (queued_.empty()) return {};
  std::string key = std::move(queued_.front());
  queued_.pop_front();
  return key;
}

void RunStatus::key_handed(const std::string& key, bool reading_line) {
  // Before the first room the menus read every key; at the question the answer does.
  if (ending_ || !in_play() || reading_line) return;
  if (room_wait_) {
    // Any key starts the room and is thrown away; a press with no key string does not.
    if (!key.empty()) room_wait_ = false;
    return;
  }
  // The pause ends at any press and leaves the key for the next pass.
  paused_ = false;
  if (!key.empty() && queued_.size() < kQueued) queued_.push_back(key);
}

void RunStatus::settle(PassEnd end) {
  if (!pass_open_) return;
  pass_open_ = false;
  const std::string first = take_key();
  if (!first.empty()) {
    if (is_one_of(first, 'S') && !is_one_of(latch_, 'S')) before_toggle_ = latch_;
    latch_ = first;
  }
  toggle_acted_ = false;
  // A pass that leaves the room (or loses) ends before its second poll and its command.
  if (end == PassEnd::RoomLeft) return;
  const std::string second = take_key();
  const std::string& command = second.empty() ? latch_ : first;
  if (is_one_of(command, 'S')) {
    slow_ = !slow_;
    toggle_acted_ = is_one_of(latch_, 'S');
  }
  if (is_one_of(command, 'P')) pause_coming_ = true;
}

void RunStatus::pass_started(bool slow_pass) {
  if (ending_) return;
  settle();
  // A slow pass says the speed is slow; a normal one may be a room with an orb.
  if (slow_pass) slow_ = true;
  pass_open_ = true;
}

void RunStatus::wait_started() {
  if (ending_) return;
  settle();
  if (pause_coming_) {
    pause_coming_ = false;
    paused_ = true;
  }
}

void RunStatus::heard(const GameSound& sound) {
  if (ending_) return;
  switch (sound.event) {
    case SoundEvent::RoomEntered:
      settle(PassEnd::RoomLeft);
      if (rooms_entered_ == 0) {
        // A new or restored game: normal speed, the tank latched to drive down.
        latch_ = extended_key(kScanDown);
        slow_ = false;
        queued_.clear();
      }
      ++rooms_entered_;
      paused_ = false;
      pause_coming_ = false;
      // A key already queued starts the room at once.
      room_wait_ = take_key().empty();
      break;
    case SoundEvent::Loss:
      settle(PassEnd::RoomLeft);
      lost_ = true;
      break;
    case SoundEvent::GameSaved:
      settle();
      saved_ = true;
      break;
    case SoundEvent::KeyTaken:
    case SoundEvent::DoorOpened:
    case SoundEvent::OrbStrike:
    case SoundEvent::Win:
    case SoundEvent::FatalReport:
      settle();
      break;
  }
}

void RunStatus::fatal_shown(const std::string& line, const std::string& detail) {
  if (!ending_) fatal_words_ = fatal_words(line, detail);
}

void RunStatus::ended(Ending why) {
  if (!ending_) ending_ = why;
}

std::optional<std::string> RunStatus::toggle_to_undo() const {
  if (ending_ || !toggle_acted_ || !queued_.empty() || room_wait_ || pass_open_ == false)
    return std::nullopt;
  // A latched pause would pause again: the tank stood under it, so it stands (space).
  if (before_toggle_.empty() || is_one_of(before_toggle_, 'P') || is_one_of(before_toggle_, 'Q'))
    return std::string(" ");
  return before_toggle_;
}

std::string RunStatus::text() const {
  if (ending_) {
    return *ending_ == Ending::Fatal && fatal_words_ ? *fatal_words_
                                                     : ending_words(*ending_, saved_);
  }
  if (fatal_words_) return *fatal_words_;
  if (lost_) return ending_words(Ending::Lose, false);
  if (saved_) return "Game saved";
  if (room_wait_) return "Press a key";
  if (paused_ && slow_) return "Paused, slow";
  if (paused_) return "Paused";
  if (slow_) return "Slow";
  return {};
}

std::string fatal_words(const std::string& line, const std::string& detail) {
  // The detail names the file as it was opened: bare in the current folder, else whole.
  const std::string name = detail.substr(detail.find_last_of('/') + 1);
  const bool save_file = name == "savegame.001" || name == "robostat.001";
  const std::string named = detail.empty() ? std::string() : ": " + detail;
  if (line == "*Break*") return "Stopped by Ctrl+C";
  if (starts_with(line, "File not found")) {
    return save_file ? "No saved game yet" : "A data file is missing" + named;
  }
  if (starts_with(line, "Path not found")) return "A folder is missing" + named;
  if (starts_with(line, "Permission denied") || starts_with(line, "Path/File access error")) {
    return "A file may not be opened" + named;
  }
  if (starts_with(line, "Disk full")) return "The disk is full" + named;
  if (starts_with(line, "Device I/O error")) return "A file could not be read or written" + named;
  if (starts_with(line, "Input past end of file") || starts_with(line, "Bad record number") ||
      starts_with(line, "Bad record length")) {
    return (save_file ? "The saved game is damaged" : "A data file is damaged") + named;
  }
  const std::size_t in = line.find(" in module");
  return "The game stopped: " + line.substr(0, in) + named;
}

std::string ending_words(Ending why, bool saved) {
  switch (why) {
    case Ending::Win:
      return "You reached the exit";
    case Ending::Lose:
      return "Out of strength";
    case Ending::Quit:
      return saved ? "Game saved" : "Quit without saving";
    case Ending::Menu:
      return "Quit at the menu";
    case Ending::Fatal:
      return "The game stopped";
    case Ending::ScriptEnd:
      return "The script ran out";
    case Ending::WindowClosed:
      return "The window was closed";
    case Ending::Interrupted:
      return "Interrupted";
  }
  return {};
}

std::optional<int> strength_shown(const Raster& raster) {
  if (raster.mode != 12 || raster.width <= kBarX || raster.height <= kBarRow) return std::nullopt;
  const std::uint8_t* row = raster.row(kBarRow);
  const std::uint8_t colour = row[kBarX];
  if (colour != kBarStrong && colour != kBarWeak) return std::nullopt;
  int x = kBarX;
  while (x < raster.width && row[x] == colour) ++x;
  return x - kBarX - 1;
}

}  // namespace qm
