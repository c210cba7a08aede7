#include "hosts/sdl/pass_trace.h"

#include <algorithm>
#include <cstdio>

namespace qm {

void PassTrace::pass(PaceClock::time_point now, bool restarted) {
  if (restarted) {
    if (run_passes_ > best_run_passes_) {
      best_run_passes_ = run_passes_;
      best_run_time_ = last_pass_ - run_start_;
    }
    run_start_ = now;
    run_passes_ = 0;
  } else {
    longest_gap_ = std::max(longest_gap_, now - last_pass_);
  }
  last_pass_ = now;
  ++run_passes_;
}

int PassTrace::keys_shown(std::uint64_t version) {
  if (keys_unshown_ == 0 || version == keys_version_) return 0;
  const int shown = keys_unshown_;
  keys_unshown_ = 0;
  return shown;
}

std::string PassTrace::summary() {
  if (run_passes_ > best_run_passes_) {
    best_run_passes_ = run_passes_;
    best_run_time_ = last_pass_ - run_start_;
  }
  const double seconds = std::chrono::duration<double>(best_run_time_).count();
  const double gap_ms = std::chrono::duration<double, std::milli>(longest_gap_).count();
  char line[200];
  std::snprintf(line, sizeof line,
                "longest run %lld passes in %.3f s: %.2f passes/s; longest gap %.1f ms; "
                "%lld frames",
                static_cast<long long>(best_run_passes_), seconds,
                seconds > 0 ? static_cast<double>(best_run_passes_ - 1) / seconds : 0.0, gap_ms,
                static_cast<long long>(frames_));
  return line;
}

}  // namespace qm
