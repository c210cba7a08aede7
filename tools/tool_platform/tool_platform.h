// The tools' one way to run the game: a platform that boots a new game to its first pass, then
// feeds one arrow at every pass start (the level check's search), or stands in front of
// another platform and is told of every pass start and wait (the render's route tracer and
// the level check's replay, over the headless host).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "game/game.h"
#include "services/platform.h"
#include "services/services.h"

namespace qm {

// The arrows as the keyboard gives them, by direction 1 up, 2 down, 3 left, 4 right; 0 none.
extern const std::array<KeyPress, 5> kToolArrows;

enum class BootOutcome {
  Booted,        // the game stands at its first pass; the keyboard holds nothing
  Ended,         // the program ended first (with the fatal report when it failed)
  TooManyWaits,  // the game kept waiting for keys and never reached a pass
};

class ToolPlatform final : public Platform {
 public:
  ToolPlatform() = default;
  // Hands every call on to inner, telling before_pass first at a pass start.
  explicit ToolPlatform(Platform& inner) : inner_(&inner) {}

  void attach(const Raster& raster) override;
  // Booting: ends the boot (see boot_to_first_pass). After it: presses the arrow.
  void pass_start(KeySink& keys, bool slow_pass) override;
  // Booting: "1" at the title, then any key; after it any key. In front of another platform:
  // tells before_wait, then hands the wait on.
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override;
  void short_pause() override;
  // Kept, and told only to the inner platform when fatal_to_inner: a tool reports it as its
  // own one line.
  void fatal_error_shown(const std::string& line, const std::string& detail) override;

  // The game's fatal report as one line: "line (detail)"; empty when there was none.
  const std::string& fatal_line() const { return fatal_line_; }
  // Whether the boot is still going on; set by boot_to_first_pass.
  bool booting = false;
  // Called at the title's wait, before it is answered (the game's tables are all read).
  std::function<void()> at_title;
  // The arrow pressed at every pass start once booted.
  const KeyPress* arrow = &kToolArrows[2];
  // Told at every pass start, and at every wait for a key, before the inner platform.
  std::function<void()> before_pass;
  std::function<void()> before_wait;
  // The inner platform shows the game's fatal report too (a replay's headless run).
  bool fatal_to_inner = false;
  // Waits answered while booting.
  int boot_waits() const { return boot_waits_; }

 private:
  friend BootOutcome boot_to_first_pass(Services&, Game&, ToolPlatform&);
  Platform* inner_ = nullptr;
  int boot_waits_ = 0;
  std::string fatal_line_;
};

// Runs start_up on a new game until its first pass starts, answering the title with a new
// game. The platform must be the one the services were made with.
BootOutcome boot_to_first_pass(Services& services, Game& game, ToolPlatform& platform);

}  // namespace qm
