// The platforms of the tests, fuzz targets and benchmarks. ScriptedPlatform: each wait for a
// key delivers the next batch of key presses the caller lined up, a pass start the keys set
// for its number, the clock reads what the caller set, and the fatal report's lines are kept.
// WatchingHost: a headless run seen as a live host sees it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "hosts/common/run_status.h"
#include "hosts/headless/headless_platform.h"
#include "services/platform.h"
#include "services/sound_events.h"

namespace qm::test {

// Thrown when the code under test asks for more than it was given, so such a fault fails the
// test instead of hanging it.
struct OutOfScript {};

inline constexpr std::int64_t kNoon = 12LL * 60 * 60 * 100;
inline constexpr std::int64_t kDay = 24LL * 60 * 60 * 100;

class ScriptedPlatform final : public Platform {
 public:
  // What a wait with no key left, or a pass after last_pass, does.
  enum class WhenOut {
    ThrowOutOfScript,  // OutOfScript, for operations driven one by one
    EndRun,            // ProgramEnded{0, script_end}, as a headless script that runs out
  };
  // How the clock moves by clock_step.
  enum class ClockMoves { AtPass, AtRead };

  // One wait_for_key call delivers one batch; an empty batch is a wake-up without a key.
  void press_batch(std::vector<std::string> keys) { waits_.push_back(std::move(keys)); }
  void press(std::string key) { press_batch({std::move(key)}); }
  // Every character as a key press of its own, one per wait.
  void type(std::string_view text);
  // One key per wait, in place of any not yet delivered.
  void set_keys(std::initializer_list<std::string> keys);
  bool all_keys_delivered() const { return waits_.empty(); }
  // Ends the run as a headless script that runs out does, at the latest after pass last.
  void end_as_script(int last = 0) {
    when_out = WhenOut::EndRun;
    last_pass = last;
  }

  // Platform.
  void attach(const Raster& raster) override { attached = &raster; }
  void pass_start(KeySink& keys, bool slow_pass) override;
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override;
  void short_pause() override { ++pauses; }
  void fatal_error_shown(const std::string& line, const std::string& detail) override {
    fatal_lines.push_back(line);
    fatal_details.push_back(detail);
  }

  WhenOut when_out = WhenOut::ThrowOutOfScript;
  // Keys delivered at the start of pass n (1-based).
  std::map<int, std::vector<std::string>> keys_at_pass;
  std::optional<int> last_pass;  // passes after it run out; none: no end
  std::int64_t hundredths = kNoon;
  std::int64_t clock_step = 0;
  ClockMoves clock_moves = ClockMoves::AtPass;
  std::function<void()> on_wait;  // runs at the start of every wait, before keys arrive

  const Raster* attached = nullptr;
  int passes = 0;
  int waits = 0;
  int pauses = 0;
  std::vector<bool> slow_flags;  // of every pass started
  std::vector<std::string> fatal_lines;
  std::vector<std::string> fatal_details;

 private:
  [[noreturn]] void run_out() const;

  std::deque<std::vector<std::string>> waits_;
};

// A host that watches a headless run: every key through WatchedKeys, every wait and sound
// told. At each pass start it checks its speed against the game's, as the keys alone tell it;
// at each wait it notes the status line.
class WatchingHost : public Platform, public SoundSink {
 public:
  explicit WatchingHost(Script script) : script_(std::move(script)) {}

  void attach(const Raster& raster) override {
    raster_ = &raster;
    script_.attach(raster);
  }
  void pass_start(KeySink& keys, bool slow_pass) override {
    // The keys alone: the pass's own word on the speed is kept back.
    status.pass_started(false);
    if (state) {
      ++passes;
      if (status.slow() != (state->speed_mode == kSpeedSlow)) ++speed_mismatches;
    }
    WatchedKeys watched(keys, status);
    script_.pass_start(watched, slow_pass);
  }
  void wait_for_key(KeySink& keys) override {
    status.wait_started();
    // The title and the menu say nothing.
    if (status.in_play() || !status.text().empty()) {
      waits.push_back(status.text());
      strengths.push_back(strength_shown(*raster_));
    }
    WatchedKeys watched(keys, status);
    script_.wait_for_key(watched);
  }
  std::int64_t time_of_day_hundredths() override { return script_.time_of_day_hundredths(); }
  void short_pause() override {}
  void fatal_error_shown(const std::string& line, const std::string& detail) override {
    status.fatal_shown(line, detail);
  }
  void game_sound(const GameSound& sound) override { status.heard(sound); }

  RunStatus status;
  const GameState* state = nullptr;
  int passes = 0;
  int speed_mismatches = 0;
  std::vector<std::string> waits;  // the status line at every wait from the first room on
  std::vector<std::optional<int>> strengths;

 private:
  HeadlessPlatform script_;
  const Raster* raster_ = nullptr;
};

}  // namespace qm::test
