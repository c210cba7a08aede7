// The one platform of the tests, fuzz targets and benchmarks: each wait for a key delivers the
// next batch of key presses the caller lined up, a pass start the keys set for its number,
// the clock reads what the caller set, and the fatal report's lines are kept.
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

#include "services/platform.h"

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
    throw_out_of_script,  // OutOfScript, for operations driven one by one
    end_run,              // ProgramEnded{0, script_end}, as a headless script that runs out
  };
  // How the clock moves by clock_step.
  enum class ClockMoves { at_pass, at_read };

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
    when_out = WhenOut::end_run;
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

  WhenOut when_out = WhenOut::throw_out_of_script;
  // Keys delivered at the start of pass n (1-based).
  std::map<int, std::vector<std::string>> keys_at_pass;
  std::optional<int> last_pass;  // passes after it run out; none: no end
  std::int64_t hundredths = kNoon;
  std::int64_t clock_step = 0;
  ClockMoves clock_moves = ClockMoves::at_pass;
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

}  // namespace qm::test
