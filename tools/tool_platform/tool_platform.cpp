/*
 * Answers the game's platform calls for tools. With an inner platform it forwards them, adding the
 * hooks before passes and waits; without one it presses keys itself and holds the clock at noon.
 * boot_to_first_pass runs the program with booting set, and the exception thrown at the first pass
 * start brings control back out of it.
 */
#include "tool_platform/tool_platform.h"

#include "game/game.h"
#include "shell/start_up.h"

namespace qm {

namespace {

constexpr int kBootWaitLimit = 8;  // title, room entry, and slack for a fatal report
constexpr std::int64_t kNoon = 12LL * 60 * 60 * 100;

// Thrown at the first pass start of the new game, where the boot ends.
struct FirstPassReached {};

}  // namespace

const std::array<KeyPress, 5> kToolArrows = {
    KeyPress{""},
    KeyPress{extended_key(kScanUp)},
    KeyPress{extended_key(kScanDown)},
    KeyPress{extended_key(kScanLeft)},
    KeyPress{extended_key(kScanRight)},
};

void ToolPlatform::attach(const Raster& raster) {
  if (inner_) inner_->attach(raster);
}

void ToolPlatform::pass_start(KeySink& keys, bool slow_pass) {
  // This precedes the hook, so before_pass never runs during the boot.
  if (booting) throw FirstPassReached{};
  if (before_pass) before_pass();
  if (inner_)
    inner_->pass_start(keys, slow_pass);
  else
    keys.key_pressed(*arrow);
}

void ToolPlatform::wait_for_key(KeySink& keys) {
  if (inner_) {
    if (before_wait) before_wait();
    inner_->wait_for_key(keys);
    return;
  }
  if (booting) {
    ++boot_waits_;
    // The ninth wait gives up with the same exception; the count left above the limit tells
    // boot_to_first_pass the two endings apart.
    if (boot_waits_ > kBootWaitLimit) throw FirstPassReached{};
    if (boot_waits_ == 1) {
      if (at_title) at_title();
      keys.key_pressed(KeyPress{"1"});
      return;
    }
  }
  keys.key_pressed(KeyPress{" "});
}

std::int64_t ToolPlatform::time_of_day_hundredths() {
  return inner_ ? inner_->time_of_day_hundredths() : kNoon;
}

void ToolPlatform::short_pause() {
  if (inner_) inner_->short_pause();
}

void ToolPlatform::fatal_error_shown(const std::string& line, const std::string& detail) {
  // The line is kept even when it is not forwarded.
  fatal_line_ = detail.empty() ? line : line + " (" + detail + ")";
  if (inner_ && fatal_to_inner) inner_->fatal_error_shown(line, detail);
}

BootOutcome boot_to_first_pass(Services& services, Game& game, ToolPlatform& platform) {
  platform.booting = true;
  platform.boot_waits_ = 0;
  try {
    run_program(services, [&game] { start_up(game); });
    platform.booting = false;
    return BootOutcome::Ended;
  } catch (const FirstPassReached&) {
  }
  platform.booting = false;
  if (platform.boot_waits() > kBootWaitLimit) return BootOutcome::TooManyWaits;
  // Keys left over from the boot would otherwise reach the first pass.
  services.keyboard.discard_queued_keys();
  return BootOutcome::Booted;
}

}  // namespace qm
