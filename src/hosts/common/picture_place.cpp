/*
 * Computes the centred box for the picture in a window, in whole numbers. place_picture starts
 * from the letterbox result and replaces it with a larger, smoothly scaled box only when sharp is
 * set and the whole factor leaves too much height unused.
 */
#include "hosts/common/picture_place.h"

#include <algorithm>

namespace qm {

// A raster 320 across is shown as 320 x 240; in a 1000 x 700 window the factor is 2, giving 640 x
// 480 at (180, 110).
Rect letterbox(int raster_width, int window_width, int window_height) {
  const int base_w = raster_width;
  const int base_h = shown_height(raster_width);
  if (base_w <= 0 || base_h <= 0 || window_width <= 0 || window_height <= 0) return {};
  int w = 0;
  int h = 0;
  const int factor = std::min(window_width / base_w, window_height / base_h);
  if (factor >= 1) {
    w = factor * base_w;
    h = factor * base_h;
  } else if (static_cast<long>(window_width) * base_h <=
             static_cast<long>(window_height) * base_w) {
    // The width is the tighter side here; the height follows from it and is kept at 1 or more.
    w = window_width;
    h = std::max(1, static_cast<int>(static_cast<long>(window_width) * base_h / base_w));
  } else {
    h = window_height;
    w = std::max(1, static_cast<int>(static_cast<long>(window_height) * base_w / base_h));
  }
  return {(window_width - w) / 2, (window_height - h) / 2, w, h};
}

Placement place_picture(int raster_width, int window_width, int window_height, bool sharp) {
  const Rect whole = letterbox(raster_width, window_width, window_height);
  const int base_w = raster_width;
  const int base_h = shown_height(raster_width);
  if (base_w <= 0 || base_h <= 0 || window_width <= 0 || window_height <= 0)
    return {whole, 1, false};
  const int factor = std::min(window_width / base_w, window_height / base_h);
  // In the 1000 x 700 example 480 is below 595, so with sharp the box becomes 933 x 700 at (33,
  // 0), still with factor 2.
  const bool fills = factor >= 1 && whole.h >= kWholeFillShare * window_height;
  if (!sharp || fills) return {whole, std::max(1, factor), false};
  // The largest 4:3 box that fits.
  int w = window_width;
  int h = static_cast<int>(static_cast<long>(window_width) * base_h / base_w);
  if (h > window_height) {
    h = window_height;
    w = static_cast<int>(static_cast<long>(window_height) * base_w / base_h);
  }
  w = std::max(1, w);
  h = std::max(1, h);
  return {Rect{(window_width - w) / 2, (window_height - h) / 2, w, h}, std::max(1, factor), true};
}

}  // namespace qm
