/*
 * Runs draw macros on a Screen and compares the pixels they light, the final graphics position and
 * the drawing colour with expected values. The fixture switches to mode 12 before each test and
 * reads the whole 640 by 480 raster back as a set of points. Expected shapes are built as sets
 * too, so a stroke drawn twice over the same pixels counts once. Macros that cannot be run, or
 * that run without a graphics mode, must raise error 5 at the draw macro site.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "screen_helpers.h"
#include "services/screen.h"

namespace qm {
namespace {

using testing::expect_error;
using testing::lit_pixels;
using testing::span_of;
using Points = std::set<std::pair<int, int>>;

class DrawMacroTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.set_screen_mode(12); }
  Points lit() const {
    Points points;
    // A pixel counts as lit when its colour is not 0, so strokes in colour 0 would not show up
    // here.
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (screen.raster().row(y)[x] != 0) points.emplace(x, y);
    return points;
  }
  Screen screen;
};

// The pixels of a path of horizontal and vertical segments, end points included.
Points path(std::vector<std::pair<int, int>> corners) {
  Points points;
  // Written as i + 1 < size because size() - 1 would wrap round for an empty list. Fewer than two
  // corners give no points.
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
    auto [x0, y0] = corners[i];
    auto [x1, y1] = corners[i + 1];
    // One of the two ranges must be a single value. A diagonal pair of corners would fill its
    // whole bounding box, not a line.
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
      for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) points.emplace(x, y);
  }
  return points;
}

TEST_F(DrawMacroTest, KeyExampleSetsExactlySixPixels) {
  // Scale 4 is one pixel a unit, so r5 runs from x 507 to 512. Both ends are lit, which makes six
  // pixels, and the B move before it draws nothing.
  screen.run_draw_macro("bm 507,468 c10 s4 r5");
  EXPECT_EQ(lit(), path({{507, 468}, {512, 468}}));
  EXPECT_EQ(span_of(screen, 10).count, 6);
  EXPECT_EQ(screen.graphics_x(), 512);
  EXPECT_EQ(screen.graphics_y(), 468);
  EXPECT_EQ(screen.drawing_color(), 10);
}

TEST_F(DrawMacroTest, KeyOutline) {
  screen.run_draw_macro("bm 507,468 c10 s4 r5 d2 l2 d5 l2 r2 u2 l2 r2 u3 l3 u2");
  EXPECT_EQ(lit(), path({{507, 468},
                         {512, 468},
                         {512, 470},
                         {510, 470},
                         {510, 475},
                         {508, 475},
                         {510, 475},
                         {510, 473},
                         {508, 473},
                         {510, 473},
                         {510, 470},
                         {507, 470},
                         {507, 468}}));
  // The macro goes back over some of its strokes, and the set holds those pixels once. Equal
  // counts mean that no lit pixel has a colour other than 10.
  EXPECT_EQ(span_of(screen, 10).count, static_cast<int>(lit().size()));
  EXPECT_EQ(screen.graphics_x(), 507);
  EXPECT_EQ(screen.graphics_y(), 468);
}

TEST_F(DrawMacroTest, CaseAndBlanksDoNotMatter) {
  Screen other;
  other.set_screen_mode(12);
  screen.run_draw_macro("bm 507,468 c10 s4 r5 d2");
  // Blanks may split a command from its letter prefix or its number, and commands may follow each
  // other with nothing between them.
  other.run_draw_macro("\tB M507 ,\t468C 10S4R5   D 2 ");
  EXPECT_EQ(screen.raster().pixels, other.raster().pixels);
  EXPECT_EQ(other.graphics_x(), 512);
  EXPECT_EQ(other.graphics_y(), 470);
}

// A length is units * scale / 4 in whole numbers: s3 r5 is 15 / 4 = 3, s255 r1 is 63, and s1 r3 is
// 0, which still lights the starting pixel. A missing number counts as 1. The plain r case follows
// one with s3 and still moves a full pixel, so the scale does not carry over from the macro
// before.
TEST_F(DrawMacroTest, ScaleTruncatesTowardZero) {
  struct Case {
    const char* macro;
    int right;  // the line from x 100 ends here
  } cases[] = {{"bm100,100 s8 r3", 106},  {"bm100,100 s2 r3", 101}, {"bm100,100 s1 r3", 100},
               {"bm100,100 s3 r5", 103},  {"bm100,100 r", 101},     {"bm100,100 s4 r0", 100},
               {"bm100,100 s255 r1", 163}};
  for (const Case& c : cases) {
    screen.clear_screen();
    screen.run_draw_macro(c.macro);
    EXPECT_EQ(lit(), path({{100, 100}, {c.right, 100}})) << c.macro;
    EXPECT_EQ(screen.graphics_x(), c.right) << c.macro;
  }
}

TEST_F(DrawMacroTest, DirectionsAndUnscaledMove) {
  screen.run_draw_macro("s8 bm10,10 d1 r1 u1 l1");  // M is not scaled, the lines are
  EXPECT_EQ(lit(), path({{10, 10}, {10, 12}, {12, 12}, {12, 10}, {10, 10}}));
}

TEST_F(DrawMacroTest, PenStartsAtTheGraphicsPosition) {
  screen.plot_point(100, 50, 3);
  screen.run_draw_macro("r2");
  EXPECT_EQ(lit(), path({{100, 50}, {102, 50}}));
  EXPECT_EQ(span_of(screen, 3).count, 3);  // the drawing colour of the point
  screen.fill_box(0, 0, 0, 0, 9);          // graphics position (0, 0), drawing colour 9
  screen.run_draw_macro("d1");
  EXPECT_EQ(screen.read_pixel(0, 1), 9);
  EXPECT_EQ(screen.graphics_y(), 1);
}

TEST_F(DrawMacroTest, ColourDefaultsAndLimits) {
  screen.run_draw_macro("bm10,10 r1");
  EXPECT_EQ(screen.read_pixel(10, 10), 15);  // the drawing colour after a mode switch
  // Continues from (11, 10), where the previous macro left the pen. A colour above the range
  // raises no error and reads back as 15.
  screen.run_draw_macro("c99 r1");
  EXPECT_EQ(screen.read_pixel(12, 10), 15);
  EXPECT_EQ(screen.drawing_color(), 15);
  screen.run_draw_macro("c0 c7");
  EXPECT_EQ(screen.drawing_color(), 7);  // C alone changes the colour for later lines
}

TEST_F(DrawMacroTest, LinesOffTheScreenAreClipped) {
  screen.run_draw_macro("bm630,10 c2 r20 bm5,470 d30");
  // r20 from x 630 lights columns 630 to 639, and d30 from y 470 lights rows 470 to 479. Only the
  // drawing is clipped: the pen goes on to y 500.
  EXPECT_EQ(span_of(screen, 2).count, 10 + 10);
  EXPECT_EQ(screen.graphics_x(), 5);
  EXPECT_EQ(screen.graphics_y(), 500);
}

TEST_F(DrawMacroTest, PrefixN_DrawsButKeepsThePen) {
  screen.run_draw_macro("bm50,50 nr3 d2");
  // r3 reaches x 53, then the pen is back at 50, so d2 starts there and not at the end of the
  // line.
  EXPECT_EQ(lit(), path({{53, 50}, {50, 50}, {50, 52}}));
}

TEST_F(DrawMacroTest, DiagonalReachesItsEnd) {
  screen.run_draw_macro("bm50,50 e3");
  // Listed point by point because path() handles only straight segments. The extra parentheses
  // keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(lit(), (Points{{50, 50}, {51, 49}, {52, 48}, {53, 47}}));
}

TEST_F(DrawMacroTest, BadMacrosAreIllegal) {
  // C and S need a number, unlike a line command, and S accepts 1 to 255. Running off the screen
  // is allowed, but a length of 99999 is not.
  for (const char* macro : {"z", "bm10,10 q5", "c", "s", "m10", "m10,", "m,5", "s0", "s256", "x",
                            "ta500", "a4", "bm10,10 c1 ;", "r99999"}) {
    expect_error([&] { screen.run_draw_macro(macro); }, 5, ErrorSite::RunDrawMacro);
  }
}

TEST(DrawMacroModeTest, NeedsAGraphicsMode) {
  // A bare Screen with no mode set; the fixture would already have switched to a graphics mode.
  Screen screen;
  expect_error([&] { screen.run_draw_macro("bm1,1 r1"); }, 5, ErrorSite::RunDrawMacro);
  EXPECT_EQ(lit_pixels(screen), 0);
}

}  // namespace
}  // namespace qm
