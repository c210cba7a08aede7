// The one rule of where the picture goes, as the window and the page use it: whole factors
// where they fill 85 % of the height, else sharp scaling into the largest 4:3 box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hosts/common/picture_place.h"

namespace qm {
namespace {

struct PlaceCase {
  int raster_width, width, height;
  bool sharp;
  Placement expected;
};

TEST(PicturePlace, WholeFactorsWhereTheyFillElseSharpScaling) {
  const PlaceCase cases[] = {
      // Whole 2 x fills 960 of 969 rows.
      {640, 1920, 969, true, {{320, 4, 1280, 960}, 2, false}},
      // 1 x fills 480 of 657 rows (73 %): the largest 4:3 box, from the 1 x picture.
      {640, 1366, 657, true, {{245, 0, 876, 657}, 1, true}},
      // Narrower than the picture: the width binds, from the 1 x picture.
      {640, 390, 844, true, {{0, 276, 390, 292}, 1, true}},
      // A page's stage below its buttons at those viewports.
      {640, 1920, 900, true, {{360, 0, 1200, 900}, 1, true}},
      {640, 1366, 560, true, {{363, 40, 640, 480}, 1, false}},  // 86 %
      {640, 1366, 600, true, {{283, 0, 800, 600}, 1, true}},
      // Exactly 85 %: the whole factor.
      {640, 1000, 564, true, {{180, 42, 640, 480}, 1, false}},
      {640, 1000, 565, true, {{123, 0, 753, 565}, 1, true}},
      // 3 x fills 1440 of 1600 rows (90 %).
      {640, 2560, 1600, true, {{320, 80, 1920, 1440}, 3, false}},
      // Other modes are shown at 4:3 too: 320 x 200 at 4 x is 1280 x 960.
      {320, 1300, 970, true, {{10, 5, 1280, 960}, 4, false}},
      // Whole factors only: black bars instead.
      {640, 1366, 657, false, {{363, 88, 640, 480}, 1, false}},
      {640, 390, 844, false, {{0, 276, 390, 292}, 1, false}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(place_picture(c.raster_width, c.width, c.height, c.sharp), c.expected)
        << c.raster_width << " in " << c.width << " x " << c.height << (c.sharp ? " sharp" : "");
  }
}

TEST(PicturePlace, TheBoxIsFourByThreeAndInside) {
  for (int width = 100; width <= 2600; width += 37) {
    for (int height = 100; height <= 1700; height += 41) {
      const Placement p = place_picture(640, width, height, true);
      ASSERT_GE(p.box.x, 0);
      ASSERT_GE(p.box.y, 0);
      ASSERT_LE(p.box.x + p.box.w, width);
      ASSERT_LE(p.box.y + p.box.h, height);
      // 4:3 to the pixel; whole factors fill 85 % of the height, sharp scaling a side.
      ASSERT_LE(std::abs(p.box.w * 3 - p.box.h * 4), 4) << width << " x " << height;
      if (p.smooth) {
        ASSERT_TRUE(p.box.w == width || p.box.h == height) << width << " x " << height;
      } else {
        ASSERT_GE(p.box.h, kWholeFillShare * height) << width << " x " << height;
      }
    }
  }
}

}  // namespace
}  // namespace qm
