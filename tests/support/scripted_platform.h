// A platform driven by the test: each wait for a key delivers the next batch of key presses
// the test lined up, the clock reads what the test set, and the fatal report's line is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/platform.h"

namespace qm::testing {

// Thrown when the code under test waits for more keys than the test typed, so such a fault
// fails the test instead of hanging it.
struct OutOfKeys {};

class FakePlatform : public Platform {
 public:
  // One wait_for_key call delivers one batch; an empty batch is a wake-up without a key.
  void press_batch(std::vector<std::string> keys) { batches_.push_back(std::move(keys)); }
  void press(std::string key) { press_batch({std::move(key)}); }
  // Every character as a key press of its own, one per wait.
  void type(std::string_view text) {
    for (char ch : text) press(std::string(1, ch));
  }
  bool all_keys_delivered() const { return batches_.empty(); }

  void attach(const Raster& raster) override { attached = &raster; }
  void pass_start(KeySink&, bool) override { ++passes; }
  void wait_for_key(KeySink& keys) override {
    ++waits;
    if (on_wait) on_wait();
    if (batches_.empty()) throw OutOfKeys{};
    std::vector<std::string> batch = std::move(batches_.front());
    batches_.pop_front();
    for (std::string& key : batch) keys.key_pressed(KeyPress{std::move(key)});
  }
  std::int64_t time_of_day_hundredths() override { return hundredths; }
  void short_pause() override { ++pauses; }
  void fatal_error_shown(const std::string& line, const std::string& detail) override {
    fatal_lines.emplace_back(line, detail);
  }

  const Raster* attached = nullptr;
  int passes = 0;
  int waits = 0;
  int pauses = 0;
  std::int64_t hundredths = 0;
  std::vector<std::pair<std::string, std::string>> fatal_lines;
  std::function<void()> on_wait;  // runs at the start of every wait, before keys arrive

 private:
  std::deque<std::vector<std::string>> batches_;
};

}  // namespace qm::testing
