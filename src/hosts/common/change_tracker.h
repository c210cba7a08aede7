// What changed in the raster since the last frame a host showed, so it redraws only that.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/common/rect.h"
#include "services/platform.h"

namespace qm {

// Remembers the last frame shown and finds what differs from it, pixel by pixel, as one
// rectangle per band of rows (the tank, the orb and the status bar change far apart). The
// raster's version says only that something was drawn: the strength bar is drawn again every
// pass, with the same pixels, and that is no change. Only the rows drawn since the last look
// (the raster's row versions) are compared.
class ChangeTracker {
 public:
  static constexpr int kBandRows = 16;

  // The changed parts of raster (in raster pixels) since the last call; everything after
  // forget() or a change of size. Remembers raster as shown.
  std::vector<Rect> changes(const Raster& raster);
  // Whether changes would find anything, without taking the raster as shown.
  bool differs(const Raster& raster) const;
  // Also for another raster than the one shown before: its versions start again.
  void forget() { width_ = 0; }

 private:
  // Whether row y may differ from the one shown: drawn since the last look (every row of a
  // raster that keeps no row versions).
  bool drawn_since(const Raster& raster, int y) const {
    return raster.row_versions.size() != static_cast<std::size_t>(raster.height) ||
           raster.row_versions[static_cast<std::size_t>(y)] > seen_version_;
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> shown_;
  std::uint64_t seen_version_ = 0;  // the raster's version at the last look
};

}  // namespace qm
