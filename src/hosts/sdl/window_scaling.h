// From the raster to window pixels: where the picture goes in the window (the rule the page
// shares, with the window's scaling setting) and the nearest-neighbour scaling of colour
// indices into 32-bit pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/common/change_tracker.h"
#include "hosts/common/picture_place.h"
#include "hosts/sdl/settings.h"
#include "services/platform.h"

namespace qm {

// The window's rule with its scaling setting.
inline Placement place_picture(int raster_width, int window_width, int window_height,
                               Scaling scaling) {
  return place_picture(raster_width, window_width, window_height, scaling == Scaling::Sharp);
}

// Colour index to 32-bit pixel, in the target's pixel format.
using ColourTable = std::array<std::uint32_t, 16>;

// Nearest-neighbour scaling of a raster into a box of 32-bit pixels.
class Scaler {
 public:
  // For a raster of this size shown in box (target coordinates).
  void configure(int raster_width, int raster_height, const Rect& box);

  // Draws the raster part `part` (raster pixels) into target, whose rows are pitch bytes
  // apart; returns the target rectangle it covered (may be empty).
  Rect draw(const Raster& raster, const Rect& part, const ColourTable& colours,
            std::uint8_t* target, int pitch) const;

  const Rect& box() const { return box_; }

 private:
  int raster_width_ = 0;
  int raster_height_ = 0;
  Rect box_;
  std::vector<int> column_source_;  // per box column: the raster column shown there
  std::vector<int> row_source_;     // per box row: the raster row
  std::vector<int> first_column_;   // per raster column (and one past): the first box column
  std::vector<int> first_row_;      // per raster row (and one past): the first box row
};

// Sharp scaling of a raster into a box: as if scaled by a whole factor with nearest
// neighbour, then to the box by the share of each pixel a box pixel covers; so a box pixel
// blends only where it straddles a seam between two raster pixels.
class SmoothScaler {
 public:
  void configure(int raster_width, int raster_height, const Placement& placement);

  // As Scaler::draw: the raster part `part` and the box pixels its blending reaches.
  Rect draw(const Raster& raster, const Rect& part, const ColourTable& colours,
            std::uint8_t* target, int pitch) const;

  const Rect& box() const { return box_; }

  // Per box column (or row): the two raster columns it blends and the second's weight, 0..256.
  struct Tap {
    int first = 0;
    int second = 0;
    int weight = 0;
  };
  const std::vector<Tap>& column_taps() const { return columns_; }
  const std::vector<Tap>& row_taps() const { return rows_; }

 private:
  int raster_width_ = 0;
  int raster_height_ = 0;
  Rect box_;
  int factor_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
};

}  // namespace qm
