// The window's settings while it runs: read at the start, and written once a change has
// rested (a drag of the window's edge is one change), and at the end.
#pragma once

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "hosts/common/pacing.h"
#include "hosts/sdl/settings.h"

namespace qm {

class KeptSettings {
 public:
  // A change is written once none came for this long.
  static constexpr auto kRest = std::chrono::milliseconds(500);

  explicit KeptSettings(std::optional<std::filesystem::path> path) : file_(std::move(path)) {
    std::string problem;
    values_ = file_.load(problem);
    if (!problem.empty()) std::cerr << "quellmarsh: " << problem << std::endl;
  }
  ~KeptSettings() {
    if (dirty_) save();
  }
  KeptSettings(const KeptSettings&) = delete;
  KeptSettings& operator=(const KeptSettings&) = delete;

  const Settings& values() const { return values_; }
  // Changes the values; written once they rest.
  Settings& change() {
    dirty_ = true;
    changed_at_ = PaceClock::now();
    return values_;
  }
  // Values the window found, not changed by the player: not written for them alone.
  Settings& quietly() { return values_; }
  // Writes a change that has rested by now; when one waits, the moment it is due.
  std::optional<PaceClock::time_point> write_if_rested(PaceClock::time_point now) {
    if (!dirty_) return std::nullopt;
    if (now < changed_at_ + kRest) return changed_at_ + kRest;
    save();
    return std::nullopt;
  }

 private:
  void save() {
    dirty_ = false;
    if (!file_.path()) return;
    std::string why;
    if (!file_.save(values_, why)) std::cerr << "quellmarsh: " << why << std::endl;
  }

  SettingsFile file_;
  Settings values_;
  bool dirty_ = false;
  PaceClock::time_point changed_at_{};
};

}  // namespace qm
