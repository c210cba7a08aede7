// What changed in the raster since the last frame a host showed, so it redraws only that.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/common/rect.h"
#include "services/platform.h"

namespace qm {

// Remembers the last frame shown and finds what differs from it, as one rectangle per band
// of rows (the tank, the orb and the status bar change far apart).
class ChangeTracker {
 public:
  static constexpr int kBandRows = 16;

  // The changed parts of raster (in raster pixels) since the last call; everything after
  // forget() or a change of size. Remembers raster as shown.
  std::vector<Rect> changes(const Raster& raster);
  void forget() { width_ = 0; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> shown_;
};

}  // namespace qm
