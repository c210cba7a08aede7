// Where the raster goes in the window and the scaling into window pixels.
#include "hosts/sdl/window_scaling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace qm {
namespace {

// The factor is the smaller of the two whole quotients, and the space left over is halved for the
// offset. 640 across in 1920 x 1080 gives 3 and 2, so twice: 1280 x 960 at (640 / 2, 120 / 2) =
// (320, 60).
TEST(Letterbox, WholeFactorsOfTheFourByThreeShapeCentred) {
  EXPECT_EQ(letterbox(640, 1280, 960), (Rect{0, 0, 1280, 960}));
  EXPECT_EQ(letterbox(640, 640, 480), (Rect{0, 0, 640, 480}));
  EXPECT_EQ(letterbox(640, 1920, 1080), (Rect{320, 60, 1280, 960}));
  EXPECT_EQ(letterbox(640, 2560, 1440), (Rect{320, 0, 1920, 1440}));
  EXPECT_EQ(letterbox(640, 3840, 2160), (Rect{640, 120, 2560, 1920}));
  EXPECT_EQ(letterbox(640, 1300, 970), (Rect{10, 5, 1280, 960}));
  EXPECT_EQ(letterbox(640, 800, 600), (Rect{80, 60, 640, 480}));
  EXPECT_EQ(letterbox(320, 1280, 960), (Rect{0, 0, 1280, 960}));
  EXPECT_EQ(letterbox(320, 1000, 700), (Rect{180, 110, 640, 480}));  // 700 / 240: twice
}

TEST(Letterbox, EveryModeFillsTheSameFourByThreeBox) {
  // Modes 12, 9 and the host text screen are 640 across, mode 7 320: all shown 4:3.
  for (int width : {640, 320}) {
    const Rect box = letterbox(width, 1280, 960);
    EXPECT_EQ(box, (Rect{0, 0, 1280, 960})) << width;
    EXPECT_EQ(box.w * 3, box.h * 4);
  }
  // The height shown follows from the width alone, three quarters of it, not from the raster's own
  // rows. The 350 rows of mode 9 and the 200 of mode 7 are therefore stretched to 480 and 240.
  EXPECT_EQ(shown_height(640), 480);
  EXPECT_EQ(shown_height(320), 240);
}

// Below one whole factor the tighter side decides and the other is rounded down: 200 high gives
// 200 * 4 / 3 = 266 wide, at (600 - 266) / 2 = 167. In a 1 x 1 window the height would round to 0
// but is kept at 1. A side of 0 gives an empty Rect, which callers must expect.
TEST(Letterbox, AWindowSmallerThanOneFactorShrinksTheShapeToFit) {
  EXPECT_EQ(letterbox(640, 320, 240), (Rect{0, 0, 320, 240}));
  EXPECT_EQ(letterbox(640, 600, 200), (Rect{167, 0, 266, 200}));  // height-bound
  EXPECT_EQ(letterbox(640, 400, 600), (Rect{0, 150, 400, 300}));  // width-bound
  EXPECT_EQ(letterbox(640, 1, 1), (Rect{0, 0, 1, 1}));
  EXPECT_EQ(letterbox(640, 0, 480), (Rect{}));  // minimised
}

// Sharp keeps the whole factor while it fills about 85 % of the height, and otherwise takes the
// largest 4:3 box. 480 / 564 is 0.851 and stays whole; 480 / 565 is 0.8496, so the box becomes 565
// * 4 / 3 = 753 wide. Whole never turns smooth, even when the window is smaller than the picture.
TEST(PlacePicture, WholeFactorsWhereTheyFillElseSharpScalingFillsTheWindow) {
  struct Case {
    int raster_width, window_width, window_height;
    Scaling scaling;
    // The box in the window, the whole factor, and whether smoothing follows. When smooth is set
    // the factor is only the first step and does not give the size of the box.
    Placement placement;
  };
  const Case cases[] = {
      // 960 of 960 rows, 960 of 1080 (89 %): whole factors fill enough.
      {640, 1280, 960, Scaling::Sharp, {{0, 0, 1280, 960}, 2, false}},
      {640, 1920, 1080, Scaling::Sharp, {{320, 60, 1280, 960}, 2, false}},
      {320, 1280, 960, Scaling::Sharp, {{0, 0, 1280, 960}, 4, false}},
      // 480 of 600 rows is 80 %: once, then smoothly to the largest 4:3 box.
      {640, 1000, 600, Scaling::Sharp, {{100, 0, 800, 600}, 1, true}},
      {640, 1000, 600, Scaling::Whole, {{180, 60, 640, 480}, 1, false}},
      // 960 of 1200 is 80 %: twice, then smoothly.
      {640, 1600, 1200, Scaling::Sharp, {{0, 0, 1600, 1200}, 2, true}},
      {320, 1000, 600, Scaling::Sharp, {{100, 0, 800, 600}, 2, true}},
      // 480 of 564 rows is just over 85 %: whole; of 565 just under.
      {640, 800, 564, Scaling::Sharp, {{80, 42, 640, 480}, 1, false}},
      {640, 800, 565, Scaling::Sharp, {{23, 0, 753, 565}, 1, true}},
      // Smaller than once: smoothly down from once.
      {640, 400, 300, Scaling::Sharp, {{0, 0, 400, 300}, 1, true}},
      {640, 400, 300, Scaling::Whole, {{0, 0, 400, 300}, 1, false}},
      // Wider than 4:3: bound by the height.
      {640, 2000, 600, Scaling::Sharp, {{600, 0, 800, 600}, 1, true}},
  };
  for (const Case& c : cases) {
    const Placement got = place_picture(c.raster_width, c.window_width, c.window_height, c.scaling);
    EXPECT_EQ(got, c.placement) << c.raster_width << " in " << c.window_width << " x "
                                << c.window_height << ": box " << got.box.x << "," << got.box.y
                                << " " << got.box.w << "x" << got.box.h << " factor " << got.factor
                                << (got.smooth ? " smooth" : "");
  }
}

// Pixels are colour numbers from 0 to 15. The fixed seed gives the same picture on every run, and
// the noise makes neighbouring rows and columns differ, so a shifted or skipped one shows up in a
// comparison.
Raster make_raster(int mode, int width, int height, std::uint32_t seed) {
  Raster raster;
  raster.mode = mode;
  raster.width = width;
  raster.height = height;
  raster.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  std::mt19937 random(seed);
  for (auto& pixel : raster.pixels) pixel = static_cast<std::uint8_t>(random() % 16);
  return raster;
}

// A target of 32-bit pixels, with bars of a marker value left alone.
struct Target {
  int w, h;
  std::vector<std::uint32_t> pixels;
  // The marker's top byte is 0xDE while every colour of test_colours has 0xFF there, so an undrawn
  // pixel cannot pass for a drawn one.
  Target(int width, int height) : w(width), h(height), pixels(width * height, 0xDEADBEEF) {}
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  // In bytes, as the scalers take it, while at() counts in pixels.
  int pitch() const { return w * 4; }
  std::uint32_t at(int x, int y) const { return pixels[y * w + x]; }
};

// Sixteen different opaque greys, 10 giving 0xFF0A0A0A, so equal colours in the target mean equal
// colour numbers in the raster.
ColourTable test_colours() {
  ColourTable table{};
  for (int i = 0; i < 16; ++i) table[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
  return table;
}

TEST(Scaler, TwiceMakesEveryRasterPixelATwoByTwoBlock) {
  const Raster raster = make_raster(12, 640, 480, 7);
  // 20 columns and 10 rows more than twice the picture, which puts the box at (10, 5) with bars on
  // all four sides for the marker checks at the end.
  Target target(1300, 970);
  Scaler scaler;
  const Rect box = letterbox(640, target.w, target.h);
  // The scaler must be configured with the raster's size and the box before it draws; draw is then
  // given parts in raster pixels and returns the target area it covered.
  scaler.configure(640, 480, box);
  const Rect drawn =
      scaler.draw(raster, {0, 0, 640, 480}, test_colours(), target.data(), target.pitch());
  EXPECT_EQ(drawn, box);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint32_t want = test_colours()[raster.row(y)[x]];
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          ASSERT_EQ(target.at(box.x + 2 * x + dx, box.y + 2 * y + dy), want) << x << "," << y;
        }
      }
    }
  }
  EXPECT_EQ(target.at(box.x - 1, box.y), 0xDEADBEEF) << "the bars are not drawn by the scaler";
  EXPECT_EQ(target.at(box.x, box.y + box.h), 0xDEADBEEF);
}

// 960 / 350 is about 2.74, so no single repeat count fits. With only twos and threes that add up
// to 960, 260 rows are shown three times and 90 twice.
TEST(Scaler, TallerModesRepeatRowsInOrderToFillTheBox) {
  // Mode 9 (640 x 350) into 1280 x 960: columns doubled, each row shown 2 or 3 times.
  const Raster raster = make_raster(9, 640, 350, 3);
  Target target(1280, 960);
  Scaler scaler;
  scaler.configure(640, 350, {0, 0, 1280, 960});
  scaler.draw(raster, {0, 0, 640, 350}, test_colours(), target.data(), target.pitch());
  int source = 0;
  int run = 0;
  std::vector<int> runs;
  for (int y = 0; y < 960; ++y) {
    // Which raster row does this target row show? Match it against the current or next one.
    auto shows = [&](int row) {
      for (int x = 0; x < 640; ++x) {
        // Every raster column is two target columns wide here, so looking at the even ones is
        // enough.
        if (target.at(2 * x, y) != test_colours()[raster.row(row)[x]]) return false;
      }
      return true;
    };
    if (shows(source)) {
      ++run;
    } else {
      // Must come before the next check, which would otherwise read past the last raster row.
      ASSERT_LT(source + 1, 350);
      ASSERT_TRUE(shows(source + 1)) << "row " << y << " skips a raster row";
      runs.push_back(run);
      ++source;
      run = 1;
    }
  }
  // The loop stores a run only when the next row begins, so the last one has to be added here.
  runs.push_back(run);
  EXPECT_EQ(source, 349) << "every raster row is shown";
  for (int r : runs) EXPECT_TRUE(r == 2 || r == 3) << r;
}

// The boxes cover a whole factor with bars, uneven row repeats, and one smaller than the raster.
// In that last one, 640 columns fall on 533, so a partial draw must pick the same raster pixel for
// each box pixel as a full draw does.
TEST(Scaler, DrawingOnlyTheChangedPartsGivesTheSameFrameAsDrawingItAll) {
  for (const auto& [mode, w, h, box] : {std::tuple{12, 640, 480, Rect{10, 5, 1280, 960}},
                                        std::tuple{9, 640, 350, Rect{0, 0, 1280, 960}},
                                        std::tuple{7, 320, 200, Rect{0, 0, 960, 720}},
                                        std::tuple{12, 640, 480, Rect{3, 0, 533, 400}}}) {
    Raster raster = make_raster(mode, w, h, 11);
    Target partial(box.x * 2 + box.w, box.y * 2 + box.h);
    // Copied before anything is drawn, so the bars hold the same marker in both and the final
    // comparison can take in the whole target.
    Target whole = partial;
    Scaler scaler;
    scaler.configure(w, h, box);
    ChangeTracker tracker;
    // A fresh tracker has to report the entire raster the first time. An area left out would keep
    // the marker in partial unless a later change happened to cover it.
    for (const Rect& part : tracker.changes(raster)) {
      scaler.draw(raster, part, test_colours(), partial.data(), partial.pitch());
    }
    std::mt19937 random(5);
    for (int frame = 0; frame < 20; ++frame) {
      for (int n = 0; n < 30; ++n) {
        const int x = static_cast<int>(random() % w);
        const int y = static_cast<int>(random() % h);
        // About one write in sixteen puts back the colour already there, so some writes change
        // nothing.
        raster.row(y)[x] = static_cast<std::uint8_t>(random() % 16);
      }
      for (const Rect& part : tracker.changes(raster)) {
        scaler.draw(raster, part, test_colours(), partial.data(), partial.pitch());
      }
    }
    scaler.draw(raster, {0, 0, w, h}, test_colours(), whole.data(), whole.pitch());
    EXPECT_EQ(partial.pixels, whole.pixels) << "mode " << mode << " box " << box.w;
  }
}

// Parts are cut to the raster first: from (630, 470) only 10 x 10 remain, and a part that ends at
// column 0 leaves nothing. A raster whose size is not the configured one is refused with an empty
// Rect, so a change of mode needs configure again before drawing.
TEST(Scaler, PartsOutsideTheRasterAreClippedAndAStaleSizeDrawsNothing) {
  const Raster raster = make_raster(12, 640, 480, 2);
  Target target(640, 480);
  Scaler scaler;
  scaler.configure(640, 480, {0, 0, 640, 480});
  EXPECT_EQ(scaler.draw(raster, {630, 470, 50, 50}, test_colours(), target.data(), target.pitch()),
            (Rect{630, 470, 10, 10}));
  EXPECT_EQ(scaler.draw(raster, {-5, 0, 5, 5}, test_colours(), target.data(), target.pitch()),
            Rect{});
  const Raster other = make_raster(7, 320, 200, 2);
  EXPECT_EQ(scaler.draw(other, {0, 0, 320, 200}, test_colours(), target.data(), target.pitch()),
            Rect{});
}

// The sharp scaler blends only at the seams between raster pixels: inside a raster pixel's
// area a box pixel shows that pixel's colour exactly, and every blended box pixel lies
// between two raster pixels that differ.
TEST(SmoothScaler, BlendsOnlyAtTheSeamsAndRedrawsWhatAChangeReaches) {
  Raster raster = make_raster(12, 640, 480, 3);
  // Gives the 800 x 600 box at (100, 0) with factor 1, a scale of 1.25. With that factor the tap
  // positions can be used directly as raster columns and rows below.
  const Placement placement = place_picture(640, 1000, 600, Scaling::Sharp);
  ASSERT_TRUE(placement.smooth);
  SmoothScaler scaler;
  scaler.configure(640, 480, placement);
  ColourTable colours{};
  // All four bytes are the same multiple of 16, at most 240, so nothing carries between them. The
  // fill value 0xEE is 238, no such multiple, so it cannot be mistaken for a raster colour.
  for (int i = 0; i < 16; ++i) colours[i] = 0x01010101u * static_cast<std::uint32_t>(i * 16);
  const int pitch = 1000 * 4;
  std::vector<std::uint8_t> window(static_cast<std::size_t>(pitch) * 600, 0xEE);
  const Rect drawn = scaler.draw(raster, Rect{0, 0, 640, 480}, colours, window.data(), pitch);
  EXPECT_EQ(drawn, placement.box);
  auto at = [&](int x, int y) {
    std::uint32_t pixel;
    std::memcpy(&pixel, window.data() + static_cast<std::size_t>(y) * pitch + x * 4, 4);
    return pixel;
  };
  // One tap for each box column and row: two raster positions and the weight of the second. Weight
  // 0 means the first alone is shown.
  const auto& columns = scaler.column_taps();
  const auto& rows = scaler.row_taps();
  ASSERT_EQ(columns.size(), 800u);
  ASSERT_EQ(rows.size(), 600u);
  int blended = 0;
  for (int j = 0; j < 600; ++j)
    for (int i = 0; i < 800; ++i) {
      const auto& c = columns[static_cast<std::size_t>(i)];
      const auto& r = rows[static_cast<std::size_t>(j)];
      // A box pixel is exact only when both its column and its row are; a seam in either direction
      // blends it.
      if (c.weight == 0 && r.weight == 0) {
        ASSERT_EQ(at(100 + i, j), colours[raster.row(r.first)[c.first]]) << i << "," << j;
      } else {
        ++blended;
        EXPECT_LE(c.second - c.first, 1);
        EXPECT_LE(r.second - r.first, 1);
      }
    }
  // Scaling by 1.25: of five box columns, three straddle one of the four seams of the four
  // raster columns under them (one seam falls on a boundary); the same for rows.
  auto straddling = [](const auto& taps) {
    return std::count_if(taps.begin(), taps.end(), [](const auto& t) { return t.weight > 0; });
  };
  // Box column i covers raster columns 0.8 i to 0.8 i + 0.8. Of the first five, columns 1, 2 and 3
  // cross the seams at 1, 2 and 3, while 0 and 4 stay inside one raster column. That makes 480 of
  // 800 columns and 360 of 600 rows.
  EXPECT_EQ(straddling(columns), 800 * 3 / 5);
  EXPECT_EQ(straddling(rows), 600 * 3 / 5);
  // Counted from the exact ones: 320 columns times 240 rows leave 76,800 of the 480,000 box pixels
  // unblended.
  EXPECT_EQ(blended, 800 * 600 - (800 * 2 / 5) * (600 * 2 / 5));
  EXPECT_EQ(at(99, 300), 0xEEEEEEEEu) << "nothing outside the box";

  // One raster pixel changes: only the box pixels its taps reach are redrawn.
  raster.row(240)[320] ^= 15;
  std::fill(window.begin(), window.end(), 0xEE);
  const Rect part = scaler.draw(raster, Rect{320, 240, 1, 1}, colours, window.data(), pitch);
  EXPECT_GE(part.w, 1);
  EXPECT_LE(part.w, 3);
  EXPECT_LE(part.h, 3);
  // The returned part is in window pixels: raster column 320 starts at 320 * 1.25 = 400 in the
  // box, which is 500 with the box's left edge of 100. The limits leave a little room on both
  // sides for taps that also reach a neighbour.
  EXPECT_GE(part.x, 100 + 398);
  EXPECT_LE(part.x + part.w, 100 + 403);
}

}  // namespace
}  // namespace qm
