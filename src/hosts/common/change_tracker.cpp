/*
 * Compares a raster with a kept copy of the last frame shown and gives the changed parts as
 * rectangles. Both methods skip rows whose version is not newer than the last look and compare the
 * bytes of the rest. Only changes updates the copy and the version, so differs can be asked
 * repeatedly without losing a change.
 */
#include "hosts/common/change_tracker.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

// Whether two rows are equal: the differences of all their bytes or-ed, with no branch in
// the loop, so it runs as vector code (the page's C library compares bytes one by one, and
// a pass compares every row of the raster).
bool same_row(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint8_t differ = 0;
  for (std::size_t i = 0; i < n; ++i) differ |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace

bool ChangeTracker::differs(const Raster& raster) const {
  const std::size_t size = static_cast<std::size_t>(raster.width) * raster.height;
  // A raster without a full set of pixels counts as unchanged, as in changes, so neither reads
  // past its end.
  if (raster.width <= 0 || raster.height <= 0 || raster.pixels.size() < size) return false;
  if (raster.width != width_ || raster.height != height_) return true;
  const auto w = static_cast<std::size_t>(raster.width);
  for (int y = 0; y < raster.height; ++y) {
    if (drawn_since(raster, y) &&
        !same_row(raster.row(y), shown_.data() + static_cast<std::size_t>(y) * w, w))
      return true;
  }
  return false;
}

std::vector<Rect> ChangeTracker::changes(const Raster& raster) {
  const int w = raster.width;
  const int h = raster.height;
  const std::size_t size = static_cast<std::size_t>(w) * h;
  if (w <= 0 || h <= 0 || raster.pixels.size() < size) return {};
  // Also the way taken after forget, whose width of 0 matches no raster that gets this far.
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    shown_.assign(raster.pixels.begin(), raster.pixels.begin() + static_cast<long>(size));
    seen_version_ = raster.version;
    return {Rect{0, 0, w, h}};
  }
  std::vector<Rect> parts;
  for (int band = 0; band < h; band += kBandRows) {
    const int band_end = std::min(h, band + kBandRows);
    int left = w;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = band; y < band_end; ++y) {
      if (!drawn_since(raster, y)) continue;
      const std::uint8_t* now = raster.row(y);
      std::uint8_t* was = shown_.data() + static_cast<std::size_t>(y) * w;
      if (same_row(now, was, static_cast<std::size_t>(w))) continue;
      // Neither this scan nor the one from the right needs a bound, because same_row has already
      // found a differing byte.
      int first = 0;
      while (now[first] == was[first]) ++first;
      int last = w - 1;
      while (now[last] == was[last]) --last;
      left = std::min(left, first);
      right = std::max(right, last);
      if (top < 0) top = y;
      bottom = y;
      // Bytes outside first to last are equal already, so this span brings the whole row up to
      // date.
      std::memcpy(was + first, now + first, static_cast<std::size_t>(last - first + 1));
    }
    // Changes at columns 10 to 20 of row 3 and 15 to 40 of row 5 give one rectangle at (10, 3), 31
    // wide and 3 high.
    if (top >= 0) parts.push_back(Rect{left, top, right - left + 1, bottom - top + 1});
  }
  seen_version_ = raster.version;
  return parts;
}

}  // namespace qm
