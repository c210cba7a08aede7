// Looking at the raster in tests: failures raised, pixel counts and the box they span.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "services/run_time_error.h"
#include "services/screen.h"

namespace qm::testing {

// Runs action and checks it raises number at site.
inline void expect_error(const std::function<void()>& action, int number, ErrorSite site) {
  try {
    action();
    ADD_FAILURE() << "no run-time error raised";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.site, site);
  }
}

struct Span {
  int count = 0;  // pixels of the colour
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int width() const { return count ? right - left + 1 : 0; }
  int height() const { return count ? bottom - top + 1 : 0; }
};

// Where the pixels of colour lie on the screen.
inline Span span_of(const Screen& screen, int colour) {
  Span s;
  const Raster& r = screen.raster();
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.row(y)[x] == colour) {
        ++s.count;
        s.left = std::min(s.left, x);
        s.right = std::max(s.right, x);
        s.top = std::min(s.top, y);
        s.bottom = std::max(s.bottom, y);
      }
  return s;
}

// Pixels that are not colour 0.
inline int lit_pixels(const Screen& screen) {
  const auto& p = screen.raster().pixels;
  return static_cast<int>(std::count_if(p.begin(), p.end(), [](std::uint8_t c) { return c != 0; }));
}

}  // namespace qm::testing
