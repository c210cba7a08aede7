// Where the picture goes in a window or a page: every mode shown at 4:3, by whole factors
// where they fill the height well enough, else sharp scaling into the largest 4:3 box. The
// window and the page (through the game's module) use this one rule.
#pragma once

#include "hosts/common/rect.h"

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

// The whole-factor letterbox; when sharp and no whole factor fills kWholeFillShare of the
// window's height, the largest whole factor (at least 1) smoothly scaled into the largest
// 4:3 box.
Placement place_picture(int raster_width, int window_width, int window_height, bool sharp);

}  // namespace qm
