/*
 * Plays a prepared script to the code under test and counts what it asks for. Keys wait in a queue
 * that each wait takes one batch from, while pass starts take theirs by number.
 */
#include "support/scripted_platform.h"

#include <utility>

#include "services/run_time_error.h"

namespace qm::test {

void ScriptedPlatform::type(std::string_view text) {
  for (char ch : text) press(std::string(1, ch));
}

void ScriptedPlatform::set_keys(std::initializer_list<std::string> keys) {
  waits_.clear();
  for (const std::string& key : keys) press(key);
}

void ScriptedPlatform::run_out() const {
  if (when_out == WhenOut::EndRun) throw ProgramEnded{0, Ending::ScriptEnd};
  throw OutOfScript{};
}

void ScriptedPlatform::pass_start(KeySink& keys, bool slow_pass) {
  ++passes;
  slow_flags.push_back(slow_pass);
  // The pass is already counted and its flag noted, so after last_pass = 3 the run ends with
  // passes at 4.
  if (last_pass && passes > *last_pass) run_out();
  if (clock_moves == ClockMoves::AtPass) hundredths = (hundredths + clock_step) % kDay;
  if (auto it = keys_at_pass.find(passes); it != keys_at_pass.end()) {
    for (const std::string& key : it->second) keys.key_pressed(KeyPress{key});
  }
}

void ScriptedPlatform::wait_for_key(KeySink& keys) {
  ++waits;
  if (on_wait) on_wait();
  // Checked after on_wait, so the hook can still line up keys for this very wait.
  if (waits_.empty()) run_out();
  std::vector<std::string> batch = std::move(waits_.front());
  waits_.pop_front();
  for (std::string& key : batch) keys.key_pressed(KeyPress{std::move(key)});
}

std::int64_t ScriptedPlatform::time_of_day_hundredths() {
  if (clock_moves == ClockMoves::AtRead) hundredths = (hundredths + clock_step) % kDay;
  return hundredths;
}

}  // namespace qm::test
