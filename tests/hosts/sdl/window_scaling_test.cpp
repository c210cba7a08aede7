// Where the raster goes in the window, what changed, and the scaling into window pixels.
#include "hosts/sdl/window_scaling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace qm {
namespace {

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
  EXPECT_EQ(shown_height(640), 480);
  EXPECT_EQ(shown_height(320), 240);
}

TEST(Letterbox, AWindowSmallerThanOneFactorShrinksTheShapeToFit) {
  EXPECT_EQ(letterbox(640, 320, 240), (Rect{0, 0, 320, 240}));
  EXPECT_EQ(letterbox(640, 600, 200), (Rect{167, 0, 266, 200}));  // height-bound
  EXPECT_EQ(letterbox(640, 400, 600), (Rect{0, 150, 400, 300}));  // width-bound
  EXPECT_EQ(letterbox(640, 1, 1), (Rect{0, 0, 1, 1}));
  EXPECT_EQ(letterbox(640, 0, 480), (Rect{}));  // minimised
}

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

TEST(ChangeTracker, FindsEachChangedAreaPerBandAndNothingWhenNothingChanged) {
  Raster raster = make_raster(12, 640, 480, 1);
  ChangeTracker tracker;
  EXPECT_THAT(tracker.changes(raster), ::testing::ElementsAre(Rect{0, 0, 640, 480}))
      << "the first frame is whole";
  EXPECT_THAT(tracker.changes(raster), ::testing::IsEmpty());

  // A redraw with the same pixels (the strength bar, every pass) is no change.
  raster.version += 5;
  EXPECT_THAT(tracker.changes(raster), ::testing::IsEmpty());

  // The tank moved (rows 100..140, columns 75..119) and the status bar changed at the
  // bottom: two areas, not one box over the whole screen.
  for (int y = 100; y <= 140; ++y) {
    raster.row(y)[75] ^= 1;
    raster.row(y)[119] ^= 2;
  }
  raster.row(470)[300] ^= 4;
  const std::vector<Rect> parts = tracker.changes(raster);
  ASSERT_FALSE(parts.empty());
  int covered_rows = 0;
  for (const Rect& part : parts) {
    if (part.y >= 96 && part.y + part.h <= 144) {
      EXPECT_EQ(part.x, 75);
      EXPECT_EQ(part.w, 45);
      covered_rows += part.h;
    } else {
      EXPECT_EQ(part, (Rect{300, 470, 1, 1}));
    }
  }
  EXPECT_EQ(covered_rows, 41);
  EXPECT_EQ(parts.size(), 4u) << "rows 100..140 fall in three bands, plus the status bar";
  EXPECT_THAT(tracker.changes(raster), ::testing::IsEmpty()) << "remembered as shown";
}

TEST(ChangeTracker, AModeSwitchOrForgetIsAWholeFrame) {
  ChangeTracker tracker;
  tracker.changes(make_raster(12, 640, 480, 1));
  EXPECT_THAT(tracker.changes(make_raster(7, 320, 200, 1)),
              ::testing::ElementsAre(Rect{0, 0, 320, 200}));
  tracker.forget();
  EXPECT_THAT(tracker.changes(make_raster(7, 320, 200, 1)),
              ::testing::ElementsAre(Rect{0, 0, 320, 200}));
}

// A target of 32-bit pixels, with bars of a marker value left alone.
struct Target {
  int w, h;
  std::vector<std::uint32_t> pixels;
  Target(int width, int height) : w(width), h(height), pixels(width * height, 0xDEADBEEF) {}
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  int pitch() const { return w * 4; }
  std::uint32_t at(int x, int y) const { return pixels[y * w + x]; }
};

ColourTable test_colours() {
  ColourTable table{};
  for (int i = 0; i < 16; ++i) table[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
  return table;
}

TEST(Scaler, TwiceMakesEveryRasterPixelATwoByTwoBlock) {
  const Raster raster = make_raster(12, 640, 480, 7);
  Target target(1300, 970);
  Scaler scaler;
  const Rect box = letterbox(640, target.w, target.h);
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
        if (target.at(2 * x, y) != test_colours()[raster.row(row)[x]]) return false;
      }
      return true;
    };
    if (shows(source)) {
      ++run;
    } else {
      ASSERT_LT(source + 1, 350);
      ASSERT_TRUE(shows(source + 1)) << "row " << y << " skips a raster row";
      runs.push_back(run);
      ++source;
      run = 1;
    }
  }
  runs.push_back(run);
  EXPECT_EQ(source, 349) << "every raster row is shown";
  for (int r : runs) EXPECT_TRUE(r == 2 || r == 3) << r;
}

TEST(Scaler, DrawingOnlyTheChangedPartsGivesTheSameFrameAsDrawingItAll) {
  for (const auto& [mode, w, h, box] : {std::tuple{12, 640, 480, Rect{10, 5, 1280, 960}},
                                        std::tuple{9, 640, 350, Rect{0, 0, 1280, 960}},
                                        std::tuple{7, 320, 200, Rect{0, 0, 960, 720}},
                                        std::tuple{12, 640, 480, Rect{3, 0, 533, 400}}}) {
    Raster raster = make_raster(mode, w, h, 11);
    Target partial(box.x * 2 + box.w, box.y * 2 + box.h);
    Target whole = partial;
    Scaler scaler;
    scaler.configure(w, h, box);
    ChangeTracker tracker;
    for (const Rect& part : tracker.changes(raster)) {
      scaler.draw(raster, part, test_colours(), partial.data(), partial.pitch());
    }
    std::mt19937 random(5);
    for (int frame = 0; frame < 20; ++frame) {
      for (int n = 0; n < 30; ++n) {
        const int x = static_cast<int>(random() % w);
        const int y = static_cast<int>(random() % h);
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

}  // namespace
}  // namespace qm
