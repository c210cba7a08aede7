// The window's figures for QM_WINDOW_TRACE: the longest run of passes without a wait (its
// rate), the longest gap between two passes, the frames shown, and when a key handed to the
// game first shows. Counting only; the window writes the lines.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/common/pacing.h"

namespace qm {

class PassTrace {
 public:
  // A pass starts now; restarted: the schedule began again (after a wait or a stall).
  void pass(PaceClock::time_point now, bool restarted);
  void frame_shown() { ++frames_; }
  // A key was handed to the game while the raster stood at version.
  void key_handed(std::uint64_t version) {
    ++keys_unshown_;
    keys_version_ = version;
  }
  // The keys handed before a frame of this raster version that now shows them.
  int keys_shown(std::uint64_t version);
  void forget_keys() { keys_unshown_ = 0; }
  // "longest run N passes in S s: R passes/s; longest gap G ms; F frames".
  std::string summary();

 private:
  PaceClock::time_point run_start_{};
  PaceClock::time_point last_pass_{};
  std::int64_t run_passes_ = 0;
  std::int64_t best_run_passes_ = 0;
  PaceClock::duration best_run_time_{};
  PaceClock::duration longest_gap_{};
  std::int64_t frames_ = 0;
  int keys_unshown_ = 0;
  std::uint64_t keys_version_ = 0;
};

}  // namespace qm
