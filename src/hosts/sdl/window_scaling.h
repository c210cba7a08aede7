// From the raster to window pixels: where the picture goes in the window (whole-number
// scaling, letterboxed, every mode at 4:3) and the nearest-neighbour scaling of colour
// indices into 32-bit pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/common/change_tracker.h"
#include "hosts/sdl/settings.h"
#include "services/platform.h"

namespace qm {

// The shown shape of a mode of raster_width pixels across: 4:3, as a monitor showed every
// mode (640 x 480 has square pixels; 640 x 350, 640 x 400 and 320 x 200 are stretched).
inline int shown_height(int raster_width) {
  return raster_width * 3 / 4;
}

// The picture's place in a window: the largest whole multiple of the shown size that fits,
// centred; in a window smaller than the shown size, the largest 4:3 box that fits.
Rect letterbox(int raster_width, int window_width, int window_height);

// A whole factor must fill this share of the window's height, or sharp scaling fills it.
inline constexpr double kWholeFillShare = 0.85;

// How the picture is put in a window.
struct Placement {
  Rect box;             // where it goes
  int factor = 1;       // the whole factor it is first scaled by, nearest neighbour
  bool smooth = false;  // then smoothly scaled from factor times the shown size into box
  friend bool operator==(const Placement&, const Placement&) = default;
};
// The whole-factor letterbox; with Scaling::sharp, when no whole factor fills
// kWholeFillShare of the window's height, the largest whole factor (at least 1) smoothly
// scaled into the largest 4:3 box.
Placement place_picture(int raster_width, int window_width, int window_height, Scaling scaling);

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
