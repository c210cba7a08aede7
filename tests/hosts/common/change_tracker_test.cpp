// What changed in the raster since the last frame shown.
#include "hosts/common/change_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace qm {
namespace {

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

TEST(ChangeTracker, OnlyRowsDrawnSinceTheLastLookAreCompared) {
  Raster raster = make_raster(12, 640, 480, 1);
  raster.version = 7;
  raster.row_versions.assign(480, 7);
  ChangeTracker tracker;
  tracker.changes(raster);
  // Row 10 drawn again as it was, row 20 changed and drawn: only row 20 is a change.
  raster.version = 8;
  raster.row_versions[10] = 8;
  raster.row(20)[5] ^= 1;
  raster.row_versions[20] = 8;
  EXPECT_TRUE(tracker.differs(raster));
  EXPECT_THAT(tracker.changes(raster), ::testing::ElementsAre(Rect{5, 20, 1, 1}));
  // A pixel changed in a row not drawn since (which the screen never does) goes unseen:
  // the row versions are trusted.
  raster.row(30)[5] ^= 1;
  raster.version = 9;
  EXPECT_FALSE(tracker.differs(raster));
  EXPECT_THAT(tracker.changes(raster), ::testing::IsEmpty());
  // Forgotten (another raster, its versions started again), every row is new.
  tracker.forget();
  raster.version = 1;
  raster.row_versions.assign(480, 1);
  EXPECT_THAT(tracker.changes(raster), ::testing::ElementsAre(Rect{0, 0, 640, 480}));
}

TEST(ChangeTracker, DiffersTellsWithoutTakingTheRasterAsShown) {
  Raster raster = make_raster(12, 640, 480, 1);
  ChangeTracker tracker;
  EXPECT_TRUE(tracker.differs(raster)) << "nothing shown yet";
  tracker.changes(raster);
  raster.version += 1;
  EXPECT_FALSE(tracker.differs(raster)) << "the same pixels drawn again";
  raster.row(479)[639] ^= 1;
  EXPECT_TRUE(tracker.differs(raster));
  EXPECT_TRUE(tracker.differs(raster)) << "still owed: differs took nothing as shown";
  EXPECT_THAT(tracker.changes(raster), ::testing::ElementsAre(Rect{639, 479, 1, 1}));
  EXPECT_FALSE(tracker.differs(raster));
  tracker.forget();
  EXPECT_TRUE(tracker.differs(raster));
  EXPECT_TRUE(tracker.differs(make_raster(7, 320, 200, 1))) << "another mode";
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

}  // namespace
}  // namespace qm
