/*
 * Drives a Screen through mode switches, boxes, points, pixel reads and puts, then checks the
 * raster, colours, cursor and graphics position left behind. State carries from call to call, so a
 * test that needs a known background clears or paints the screen first. Errors are checked by
 * number and site, in several tests together with proof that nothing was drawn. The raster's
 * version numbers are tested as well, because a host relies on them to notice changes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "planar.h"
#include "screen_helpers.h"
#include "services/screen.h"
#include "support/case_names.h"

namespace qm {
namespace {

using testing::expect_error;
using testing::lit_pixels;
using testing::span_of;

// The framework builds a new object per test, so no drawing leaks from one test into the next.
class GraphicsTest : public ::testing::Test {
 protected:
  // A new Screen starts in text mode 0, where plot_point raises an error, so the switch to 640 by
  // 480 graphics comes first.
  void SetUp() override { screen.set_screen_mode(12); }
  Screen screen;
};

// A raster copied over another takes all of it, whatever each held: its mode and size, every
// pixel, its version and the rows' versions, kept or not.
TEST(RasterTest, ACopyOverAnotherIsTheSame) {
  Raster drawn;
  drawn.mode = 12;
  drawn.width = 640;
  drawn.height = 480;
  drawn.pixels.assign(640 * 480, 0);
  // 640 is not a multiple of 7, so the marked columns shift from one row to the next and a copy
  // with displaced rows would show.
  for (std::size_t i = 0; i < drawn.pixels.size(); i += 7)
    drawn.pixels[i] = static_cast<std::uint8_t>(i % 16);
  drawn.version = 41;
  drawn.row_versions.assign(480, 3);
  drawn.row_versions[479] = 41;
  Raster blank;  // the host's text screen, no rows' versions
  Raster same = drawn;
  // The reference lets the next line assign the raster to itself without naming it on both sides,
  // which some compilers warn about.
  const Raster& itself = same;
  same = itself;
  for (const auto& [what, from] : {std::pair{"drawn", &drawn}, std::pair{"blank", &blank}}) {
    // The target is once default-made and once full, so the rows' versions have to appear, vanish
    // or be replaced, depending on the source.
    for (Raster to : {Raster{}, drawn}) {
      to = *from;
      EXPECT_EQ(to.mode, from->mode) << what;
      EXPECT_EQ(to.width, from->width) << what;
      EXPECT_EQ(to.height, from->height) << what;
      EXPECT_EQ(to.pixels, from->pixels) << what;
      EXPECT_EQ(to.version, from->version) << what;
      EXPECT_EQ(to.row_versions, from->row_versions) << what;
    }
  }
  EXPECT_EQ(same.pixels, drawn.pixels) << "copied over itself";
  EXPECT_EQ(same.row_versions, drawn.row_versions) << "copied over itself";
}

// Exact halves go to the even neighbour on both sides of zero. The last row shows the cap: 1e12
// does not fit an int and becomes 1 << 28, small enough that two such results can be added without
// overflow.
TEST(RoundHalfEvenTest, HalvesGoToEven) {
  const std::pair<double, int> cases[] = {{2.5, 2},   {3.5, 4},    {-2.5, -2}, {-3.5, -4},
                                          {10.5, 10}, {11.5, 12},  {0.49, 0},  {0.51, 1},
                                          {-0.5, 0},  {-0.51, -1}, {7, 7},     {1e12, 1 << 28}};
  for (auto [value, rounded] : cases) EXPECT_EQ(round_half_even(value), rounded) << value;
}

// The columns are related: height is rows times cell height (30 * 16 = 480, 25 * 14 = 350), and
// the text window has one row fewer than the screen.
TEST(ModeTest, ModeTable) {
  struct Row {
    int mode, width, height, rows, columns, cell_height, window_rows;
  } rows[] = {{0, 640, 400, 25, 80, 16, 24},
              {12, 640, 480, 30, 80, 16, 29},
              {9, 640, 350, 25, 80, 14, 24},
              {7, 320, 200, 25, 40, 8, 24}};
  for (const Row& r : rows) {
    const ModeInfo* info = mode_info(r.mode);
    // Stops the test on a null entry, since the lines below read through the pointer.
    ASSERT_NE(info, nullptr) << r.mode;
    EXPECT_EQ(info->width, r.width);
    EXPECT_EQ(info->height, r.height);
    EXPECT_EQ(info->rows, r.rows);
    EXPECT_EQ(info->columns, r.columns);
    EXPECT_EQ(info->cell_height, r.cell_height);
    EXPECT_EQ(info->window_rows, r.window_rows);
  }
  // A mode outside the table yields a null pointer, not an error, so a caller has to test for it.
  for (int mode : {1, 2, 8, 11, 13, -1}) EXPECT_EQ(mode_info(mode), nullptr) << mode;
}

TEST(ModeTest, StartsOnTheHostTextScreen) {
  Screen screen;
  EXPECT_EQ(screen.mode(), 0);
  EXPECT_FALSE(screen.graphics_mode());
  EXPECT_EQ(screen.raster().width, 640);
  EXPECT_EQ(screen.raster().height, 400);
  // Text mode has a raster of full size too, so it can be read like a graphics screen.
  EXPECT_EQ(screen.raster().pixels.size(), 640u * 400u);
  EXPECT_EQ(screen.text_rows().size(), 25u);
}

TEST(ModeTest, SwitchBlanksAndResets) {
  Screen screen;
  screen.set_screen_mode(12);
  // Pixels, colours, cursor and position are moved off their defaults first, otherwise the reset
  // checks below could pass without any reset.
  screen.fill_box(0, 0, 639, 479, 9);
  screen.set_text_color_unchecked(3);
  screen.set_cursor_unchecked(7, 9);
  const auto version = screen.raster().version;

  screen.set_screen_mode(9);
  EXPECT_EQ(screen.mode(), 9);
  EXPECT_EQ(screen.raster().mode, 9);
  EXPECT_EQ(screen.raster().width, 640);
  EXPECT_EQ(screen.raster().height, 350);
  EXPECT_EQ(screen.raster().pixels.size(), 640u * 350u);
  EXPECT_EQ(lit_pixels(screen), 0);
  EXPECT_EQ(screen.text_color(), 15);
  EXPECT_EQ(screen.drawing_color(), 15);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  // The graphics position restarts in the middle of the new mode: 640 / 2 and 350 / 2.
  EXPECT_EQ(screen.graphics_x(), 320);
  EXPECT_EQ(screen.graphics_y(), 175);
  // The version carries on across a switch instead of starting over, so a host comparing it with
  // the last one it saw notices the new screen.
  EXPECT_GT(screen.raster().version, version);

  screen.set_screen_mode(7);
  EXPECT_EQ(screen.raster().width, 320);
  EXPECT_EQ(screen.raster().height, 200);
  EXPECT_EQ(screen.graphics_x(), 160);
  EXPECT_EQ(screen.graphics_y(), 100);
}

// Asking for the current mode resets nothing. The position stays at 20, the box's second corner,
// where a real switch would put it at 320, and text and drawing colour keep their separate values
// 4 and 9.
TEST(ModeTest, SameModeTwiceKeepsScreenColoursAndCursor) {
  Screen screen;
  screen.set_screen_mode(12);
  screen.fill_box(10, 10, 20, 20, 9);
  screen.set_text_color_unchecked(4);
  screen.set_cursor_unchecked(5, 6);
  screen.set_screen_mode(12);
  EXPECT_EQ(screen.read_pixel(15, 15), 9);
  EXPECT_EQ(screen.text_color(), 4);
  EXPECT_EQ(screen.drawing_color(), 9);
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 6);
  EXPECT_EQ(screen.graphics_x(), 20);
}

TEST(ModeTest, UnknownModeIsIllegalAndChangesNothing) {
  Screen screen;
  screen.set_screen_mode(12);
  screen.fill_box(0, 0, 5, 5, 2);
  // The mode has to be rejected before any state is touched, so mode and pixel are checked after
  // each attempt. The list includes -12, which must not pass for 12.
  for (int mode : {1, 13, 8, -12, 99}) {
    expect_error([&] { screen.set_screen_mode(mode); }, 5, ErrorSite::SetScreenMode);
    EXPECT_EQ(screen.mode(), 12);
    EXPECT_EQ(screen.read_pixel(3, 3), 2);
  }
}

TEST(ModeTest, RestoreHostScreen) {
  Screen screen;
  screen.set_screen_mode(7);
  screen.fill_box(0, 0, 319, 199, 5);
  // Going back to text mode changes the raster's size, here from 200 rows to 400, and blanks it.
  screen.restore_host_screen();
  EXPECT_EQ(screen.mode(), 0);
  EXPECT_EQ(screen.raster().height, 400);
  EXPECT_EQ(lit_pixels(screen), 0);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(GraphicsTest, ClearScreenBlanksAllButKeepsColours) {
  screen.fill_box(0, 0, 639, 479, 6);  // the last text row too
  screen.set_text_color_unchecked(11);
  screen.set_cursor_unchecked(30, 40);
  // Clearing sends the cursor home and the graphics position to the centre as a mode switch does,
  // but leaves both colours alone: 11 for text and 6 from the box.
  screen.clear_screen();
  EXPECT_EQ(lit_pixels(screen), 0);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.graphics_x(), 320);
  EXPECT_EQ(screen.graphics_y(), 240);
  EXPECT_EQ(screen.text_color(), 11);
  EXPECT_EQ(screen.drawing_color(), 6);
}

// The corners go in as given; width, height, left and top describe what should be visible after
// rounding and clipping. Left and top are not compared when nothing is visible.
struct BoxCase {
  double x1, y1, x2, y2;
  int width, height, left, top;
};

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// BoxCase. Without it a failing case would print as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << test::number_text(c.x1) + "_" + test::number_text(c.y1) + "_to_" +
             test::number_text(c.x2) + "_" + test::number_text(c.y2);
}

// Uses WithParamInterface because GraphicsTest already derives from Test; TestWithParam would
// bring in a second Test base.
class FillBoxTest : public GraphicsTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(FillBoxTest, FillsTheInclusiveClippedRectangle) {
  const BoxCase& c = GetParam();
  screen.fill_box(c.x1, c.y1, c.x2, c.y2, 4);
  testing::Span s = span_of(screen, 4);
  EXPECT_EQ(s.width(), c.width);
  EXPECT_EQ(s.height(), c.height);
  // The span gives only the outer bounds; comparing the count with the area also proves there are
  // no holes.
  EXPECT_EQ(s.count, c.width * c.height);
  if (s.count) {
    EXPECT_EQ(s.left, c.left);
    EXPECT_EQ(s.top, c.top);
  }
  // The position is the second corner as passed, rounded but neither sorted nor clipped: a box to
  // (700, 900) leaves it off the screen, and swapped corners leave it at the top left.
  EXPECT_EQ(screen.graphics_x(), round_half_even(c.x2));
  EXPECT_EQ(screen.graphics_y(), round_half_even(c.y2));
}

// Both ends belong to the box, so 20 to 71 is 52 columns. Clipping keeps 0 to 3 of -10 to 3, which
// is 4. In the last case 10.5 to 12.5 rounds to 10 to 12 and 11.5 to 13.5 to 12 to 14, 3 each way.
INSTANTIATE_TEST_SUITE_P(
    Corners, FillBoxTest,
    ::testing::Values(BoxCase{20, 15, 71, 66, 52, 52, 20, 15},
                      BoxCase{71, 66, 20, 15, 52, 52, 20, 15},  // corners swapped
                      BoxCase{71, 15, 20, 66, 52, 52, 20, 15},  // mixed
                      BoxCase{5, 5, 5, 5, 1, 1, 5, 5},          // one pixel
                      BoxCase{-10, -10, 3, 2, 4, 3, 0, 0},      // clipped top left
                      BoxCase{630, 470, 700, 900, 10, 10, 630, 470},
                      BoxCase{-50, 100, -1, 200, 0, 0, 0, 0},           // wholly off: no error
                      BoxCase{10.5, 11.5, 12.5, 13.5, 3, 3, 10, 12}));  // rounded half to even

// The case at 100.5 with offset 1 shows the order: the corner rounds to 100 and the far side is
// 101, so 2 columns. Adding first would give 101.5, rounded to 102, and 3 columns. A negative
// offset extends the box to the left, from 97 to 100.
TEST_F(GraphicsTest, FillBoxOffsetRoundsTheOffsetThenAdds) {
  struct Case {
    double x, y, dx, dy;
    int width, height, left;
  } cases[] = {
      {286, 467, 0, 6, 1, 7, 286},   {286, 467, 123, 6, 124, 7, 286}, {20, 15, 51, 51, 52, 52, 20},
      {100, 100, 2.5, 0, 3, 1, 100},  // 2.5 becomes 2
      {100, 100, 3.5, 0, 5, 1, 100}, {100.5, 100, 1, 0, 2, 1, 100},   {100, 100, -3, 0, 4, 1, 97},
  };
  for (const Case& c : cases) {
    // Earlier boxes have the same colour and would be counted in this case's span.
    screen.clear_screen();
    screen.fill_box_offset(c.x, c.y, c.dx, c.dy, 12);
    testing::Span s = span_of(screen, 12);
    EXPECT_EQ(s.width(), c.width) << c.x << "+" << c.dx;
    EXPECT_EQ(s.height(), c.height) << c.y << "+" << c.dy;
    EXPECT_EQ(s.count, c.width * c.height);
    EXPECT_EQ(s.left, c.left);
  }
}

// The clamp works on one side only: 200 is stored and remembered as 15, while -1 raises an error.
TEST_F(GraphicsTest, FillBoxColourAboveFifteenIsFifteenAndBecomesDrawingColour) {
  screen.fill_box(0, 0, 1, 1, 200);
  EXPECT_EQ(screen.read_pixel(0, 0), 15);
  EXPECT_EQ(screen.drawing_color(), 15);
  screen.fill_box(0, 0, 1, 1, 3);
  EXPECT_EQ(screen.drawing_color(), 3);
  expect_error([&] { screen.fill_box(0, 0, 1, 1, -1); }, 5, ErrorSite::FillBox);
}

TEST_F(GraphicsTest, FillBoxOfEveryWidthFillsExactlyItsColumns) {
  // Rows are filled many bytes at a time; no width may reach a byte too far or too short.
  for (int width = 1; width <= 70; ++width) {
    screen.clear_screen();
    screen.fill_box(600 - width, 3, 599, 4, 9);
    for (int y : {3, 4}) {
      // Reads columns 560 to 639 only. Above width 40 the box starts further left, and the total
      // count after the loops covers that part.
      for (int x = 560; x < 640; ++x) {
        const int inside = x >= 600 - width && x <= 599;
        ASSERT_EQ(screen.read_pixel(x, y), inside ? 9 : 0) << "width " << width << " at " << x;
      }
    }
    EXPECT_EQ(lit_pixels(screen), 2 * width);
  }
}

TEST_F(GraphicsTest, FillBoxBumpsTheVersion) {
  auto v = screen.raster().version;
  screen.fill_box(1, 1, 2, 2, 1);
  EXPECT_GT(screen.raster().version, v);
}

// A box filled again with nothing drawn since changes no pixel and is not a change to the
// hosts; anything drawn in between, or another colour, makes it a fill again.
TEST_F(GraphicsTest, FillingAFilledBoxAgainIsNoChangeUntilSomethingIsDrawn) {
  // Captured by reference in a case below, so it has to outlive the table.
  const Sprite dot{testing::solid_words(1, 1, 3)};
  struct Case {
    const char* what;
    std::function<void(Screen&)> between;
    int colour;
    bool fills;
  };
  // A point outside the box still makes the next fill count as a change, although the box itself
  // is untouched: any drawing in between is enough. The Or put turns one pixel from 4 into 7.
  const Case cases[] = {
      {"nothing, the same colour", [](Screen&) {}, 4, false},
      {"nothing, a box inside it", [](Screen&) {}, 4, false},
      {"nothing, another colour", [](Screen&) {}, 6, true},
      {"a point inside", [](Screen& s) { s.plot_point(12, 12, 9); }, 4, true},
      {"a picture inside", [&dot](Screen& s) { s.put_sprite(11, 11, dot, SpriteAction::Or); }, 4,
       true},
      {"a point elsewhere", [](Screen& s) { s.plot_point(300, 300, 9); }, 4, true},
      {"the screen cleared", [](Screen& s) { s.clear_screen(); }, 4, true},
  };
  for (const Case& c : cases) {
    screen.clear_screen();
    screen.fill_box(10, 10, 20, 20, 4);
    c.between(screen);
    // Must be a copy; a reference would follow the screen, and the version comparison below would
    // always find them equal.
    const Raster before = screen.raster();
    // The row's label decides which box is filled, so rewording it to drop these words would
    // change what is tested.
    const bool inside = std::string(c.what).find("inside it") != std::string::npos;
    if (inside)
      screen.fill_box(12, 12, 18, 18, c.colour);
    else
      screen.fill_box(10, 10, 20, 20, c.colour);
    EXPECT_EQ(screen.raster().version != before.version, c.fills) << c.what;
    // The pixels are checked for skipped fills too: leaving out the work is right only if the box
    // already holds the colour.
    for (int y = 10; y <= 20; ++y)
      for (int x = 10; x <= 20; ++x)
        EXPECT_EQ(screen.raster().row(y)[x], c.colour) << c.what << " at " << x << ", " << y;
  }
}

// Blanking leaves the whole screen black: black boxes after it draw nothing new, others do.
TEST_F(GraphicsTest, BlackBoxesOnABlankScreenAreNoChange) {
  screen.fill_box(0, 0, 639, 479, 7);
  screen.clear_screen();
  const auto blanked = screen.raster().version;
  // Neither box matches the one filled before, so what counts is that the screen is known to be
  // black there, not that the call is repeated.
  screen.fill_box(1, 1, 639, 479, 0);
  screen.fill_box(20, 15, 619, 464, 0);
  EXPECT_EQ(screen.raster().version, blanked);
  EXPECT_EQ(lit_pixels(screen), 0);
  screen.fill_box(20, 15, 21, 16, 2);
  EXPECT_GT(screen.raster().version, blanked);
  // Columns 20 and 21 by rows 15 and 16.
  EXPECT_EQ(lit_pixels(screen), 4);
}

TEST_F(GraphicsTest, PlotPoint) {
  screen.plot_point(10, 20, 7);
  EXPECT_EQ(screen.read_pixel(10, 20), 7);
  EXPECT_EQ(lit_pixels(screen), 1);
  EXPECT_EQ(screen.drawing_color(), 7);
  EXPECT_EQ(screen.graphics_x(), 10);
  EXPECT_EQ(screen.graphics_y(), 20);
  screen.plot_point(700, -3, 2);  // ignored, yet the position moves
  EXPECT_EQ(lit_pixels(screen), 1);
  EXPECT_EQ(screen.graphics_x(), 700);
  screen.plot_point(3, 3, 99);
  EXPECT_EQ(screen.read_pixel(3, 3), 15);
}

TEST(PlotPointTest, NeedsAGraphicsMode) {
  Screen screen;
  // In text mode even a point well inside the raster is an error, unlike an off-screen point in
  // graphics mode, which is ignored.
  expect_error([&] { screen.plot_point(1, 1, 1); }, 5, ErrorSite::PlotPoint);
  EXPECT_EQ(lit_pixels(screen), 0);
}

TEST_F(GraphicsTest, ReadPixelRoundsAndIsMinusOneOutside) {
  screen.plot_point(10, 20, 1);
  screen.plot_point(11, 20, 2);
  screen.plot_point(12, 20, 3);
  screen.plot_point(639, 479, 9);
  screen.plot_point(100, 100, 5);  // the graphics position read_pixel must not move
  // Halves go to even: 10.5 reads column 10 and 11.5 reads column 12, skipping 11.
  EXPECT_EQ(screen.read_pixel(10.5, 20), 1);
  EXPECT_EQ(screen.read_pixel(11.5, 20), 3);
  EXPECT_EQ(screen.read_pixel(11.4, 19.6), 2);
  EXPECT_EQ(screen.read_pixel(639, 479), 9);
  // Bounds are tested after rounding: -0.6 becomes -1 and 639.6 becomes 640, both outside, while
  // -0.5 below becomes 0 and is inside.
  for (auto [x, y] : std::vector<std::pair<double, double>>{
           {640, 10}, {-1, 10}, {10, 480}, {10, -1}, {-0.6, 0}, {639.6, 0}})
    EXPECT_EQ(screen.read_pixel(x, y), -1) << x << "," << y;
  EXPECT_EQ(screen.read_pixel(-0.5, 0), 0);  // rounds to 0
  EXPECT_EQ(screen.graphics_x(), 100);
  EXPECT_EQ(screen.drawing_color(), 5);
}

TEST(ReadPixelTest, FollowsTheModeSize) {
  Screen screen;
  screen.set_screen_mode(9);
  EXPECT_EQ(screen.read_pixel(0, 349), 0);
  EXPECT_EQ(screen.read_pixel(0, 350), -1);
  screen.set_screen_mode(7);
  EXPECT_EQ(screen.read_pixel(319, 0), 0);
  EXPECT_EQ(screen.read_pixel(320, 0), -1);
}

// Background of every colour, so each action meets all bit patterns.
void stripe(Screen& screen) {
  // One column per call, coloured x % 16, so the tests can work out the pixel under a picture from
  // its column alone.
  for (int x = 0; x < 640; ++x) screen.fill_box(x, 0, x, 479, x % 16);
}

TEST_F(GraphicsTest, PutAtTheRightEdgeAndOnePixelPast) {
  Sprite block(testing::solid_words(50, 50, 6));
  // 590 + 50 is 640, the last column position where the picture still fits whole.
  screen.put_sprite(590, 0, block, SpriteAction::Copy);
  EXPECT_EQ(screen.read_pixel(639, 49), 6);
  EXPECT_EQ(screen.read_pixel(589, 0), 0);
  EXPECT_EQ(screen.graphics_x(), 590);
  EXPECT_EQ(screen.graphics_y(), 0);

  screen.clear_screen();
  const auto before = screen.raster().pixels;
  // A put is never clipped as a box is: row 431 would need 481 lines, so it raises an error, and
  // the comparison below shows no part was drawn.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{591, 0}, {0, 431}, {-1, 0}, {0, -1}})
    expect_error([&] { screen.put_sprite(x, y, block, SpriteAction::Xor); }, 5,
                 ErrorSite::PutSprite);
  EXPECT_EQ(screen.raster().pixels, before);
  screen.put_sprite(0, 430, block, SpriteAction::Or);
  EXPECT_EQ(screen.read_pixel(0, 479), 6);
}

TEST_F(GraphicsTest, PutInModeSevenChecksItsSmallerScreen) {
  screen.set_screen_mode(7);
  Sprite block(testing::solid_words(50, 50, 6));
  // An exact fit in 320 by 200: 270 + 50 and 150 + 50. One more in either direction must fail,
  // though it would fit in mode 12.
  screen.put_sprite(270, 150, block, SpriteAction::Copy);
  expect_error([&] { screen.put_sprite(271, 0, block, SpriteAction::Copy); }, 5,
               ErrorSite::PutSprite);
  expect_error([&] { screen.put_sprite(0, 151, block, SpriteAction::Copy); }, 5,
               ErrorSite::PutSprite);
}

TEST_F(GraphicsTest, XorTwiceRestores) {
  stripe(screen);
  const auto before = screen.raster().pixels;
  std::vector<std::uint8_t> pixels(41 * 41);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 16);
  Sprite picture(testing::planar_words(41, 41, pixels));
  screen.put_sprite(100, 200, picture, SpriteAction::Xor);
  // Proves the first put changed something; otherwise two puts that drew nothing would pass as a
  // restore.
  EXPECT_NE(screen.raster().pixels, before);
  // Picture pixel 1 is 1 * 7 % 16 = 7 and the column under it is 101 % 16 = 5, so the screen shows
  // 2.
  EXPECT_EQ(screen.read_pixel(101, 200), (101 % 16) ^ 7);
  screen.put_sprite(100, 200, picture, SpriteAction::Xor);
  EXPECT_EQ(screen.raster().pixels, before);
}

TEST_F(GraphicsTest, OrKeepsUnderZeroAndCombinesBits) {
  stripe(screen);
  // Left half colour 0, right half colour 4.
  std::vector<std::uint8_t> pixels(16 * 2);
  // Only the right half is written; the vector starts out zeroed, which makes the left half colour
  // 0.
  for (int r = 0; r < 2; ++r)
    for (int j = 8; j < 16; ++j) pixels[static_cast<std::size_t>(r * 16 + j)] = 4;
  Sprite picture(testing::planar_words(16, 2, pixels));
  screen.put_sprite(32, 10, picture, SpriteAction::Or);
  for (int j = 0; j < 16; ++j) {
    int under = (32 + j) % 16;
    // Column 41 has 9 underneath, and 9 | 4 is 13. Where the picture is 0 the background stays.
    EXPECT_EQ(screen.read_pixel(32 + j, 10), j < 8 ? under : (under | 4)) << j;
  }
}

TEST_F(GraphicsTest, CopyWritesZeroToo) {
  stripe(screen);
  std::vector<std::uint8_t> pixels = {0, 5, 0, 15};
  Sprite picture(testing::planar_words(4, 1, pixels));
  screen.put_sprite(17, 3, picture, SpriteAction::Copy);
  // The stripe held 1 here, so a put that treated 0 as transparent would leave 1.
  EXPECT_EQ(screen.read_pixel(17, 3), 0);
  EXPECT_EQ(screen.read_pixel(18, 3), 5);
  EXPECT_EQ(screen.read_pixel(19, 3), 0);
  EXPECT_EQ(screen.read_pixel(20, 3), 15);
  EXPECT_EQ(screen.read_pixel(21, 3), 21 % 16);  // outside the picture
  EXPECT_EQ(screen.read_pixel(17, 4), 17 % 16);
}

TEST_F(GraphicsTest, PaddingBitsNeverReachTheScreen) {
  // 13 wide: 2 bytes per plane row, the low 3 bits of the second byte all set.
  Sprite picture(testing::planar_words(13, 3, std::vector<std::uint8_t>(39, 0), true));
  EXPECT_EQ(picture.width(), 13);
  // An And put is not tried, because on a black screen it would leave black whatever the padding
  // held.
  for (SpriteAction action : {SpriteAction::Or, SpriteAction::Copy, SpriteAction::Xor}) {
    screen.clear_screen();
    screen.put_sprite(100, 100, picture, action);
    EXPECT_EQ(lit_pixels(screen), 0);
  }
  screen.clear_screen();
  Sprite white(testing::planar_words(13, 3, std::vector<std::uint8_t>(39, 15), true));
  screen.put_sprite(100, 100, white, SpriteAction::Copy);
  testing::Span s = span_of(screen, 15);
  EXPECT_EQ(s.count, 39);
  // The last column is 100 + 13 - 1; a padding bit let through would push it to 113 or beyond.
  EXPECT_EQ(s.right, 112);
}

TEST_F(GraphicsTest, PutRoundsItsCorner) {
  Sprite dot(testing::solid_words(1, 1, 3));
  screen.put_sprite(10.5, 11.5, dot, SpriteAction::Copy);
  EXPECT_EQ(screen.read_pixel(10, 12), 3);
  EXPECT_EQ(screen.graphics_x(), 10);
  EXPECT_EQ(screen.graphics_y(), 12);
}

TEST_F(GraphicsTest, PictureLargerThanAnyScreenCannotBePut) {
  Sprite wide(testing::solid_words(641, 1, 1));
  // A picture too wide can be made but not put, even at the corner, while one of exactly 640 by
  // 480 goes through.
  expect_error([&] { screen.put_sprite(0, 0, wide, SpriteAction::Copy); }, 5, ErrorSite::PutSprite);
  Sprite full(testing::solid_words(640, 480, 1));
  screen.put_sprite(0, 0, full, SpriteAction::Copy);
  EXPECT_EQ(lit_pixels(screen), 640 * 480);
}

// A picture with no width or no height (a sprite file of zeros) draws nothing, in every
// action, and reads no pixel data it does not have.
TEST_F(GraphicsTest, EmptyPicturePutsNothing) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{9, 0}}) {
    Sprite empty(testing::solid_words(w, h, 5));
    for (SpriteAction action : {SpriteAction::Or, SpriteAction::Copy, SpriteAction::Xor}) {
      // The corner suits the sizes exactly, 631 + 9 = 640 and 473 + 7 = 480, so the position
      // raises no error and the emptiness alone is tested.
      screen.put_sprite(631, 473, empty, action);
      EXPECT_EQ(lit_pixels(screen), 0) << w << " x " << h;
    }
  }
}

TEST_F(GraphicsTest, UnknownActionIsIllegal) {
  Sprite dot(testing::solid_words(1, 1, 3));
  // The picture fits at the corner, so only the action can be the cause of the error.
  expect_error([&] { screen.put_sprite(0, 0, dot, static_cast<SpriteAction>(7)); }, 5,
               ErrorSite::PutSprite);
}

// Every drawing marks the rows it drew with the raster's new version, so a host that
// compares only those rows misses no change.
TEST(RowVersionsTest, EveryDrawingMarksAtLeastTheRowsItChanged) {
  struct Step {
    const char* what;
    std::function<void(Screen&)> draw;
  };
  const Sprite picture{testing::solid_words(24, 10, 9)};
  // The order matters: the first step leaves text mode, where plotting a point would raise an
  // error, and the last leaves mode 7 on for the check after the loop.
  const Step steps[] = {
      {"a mode switch", [](Screen& s) { s.set_screen_mode(12); }},
      {"a box", [](Screen& s) { s.fill_box(10, 100, 50, 140, 4); }},
      {"a box off the screen's edge", [](Screen& s) { s.fill_box(600, 470, 700, 900, 5); }},
      {"a point", [](Screen& s) { s.plot_point(7, 300, 14); }},
      {"a picture", [&picture](Screen& s) { s.put_sprite(100, 200, picture, SpriteAction::Xor); }},
      {"a character", [](Screen& s) { s.draw_character(5, 3, 'Q'); }},
      {"the text window scrolled", [](Screen& s) { s.scroll_text_window(); }},
      {"a drawing macro", [](Screen& s) { s.run_draw_macro("BM100,100 C2 R40 D40 L40 U40"); }},
      {"the screen cleared", [](Screen& s) { s.clear_screen(); }},
      {"another mode", [](Screen& s) { s.set_screen_mode(7); }},
  };
  Screen screen;
  for (const Step& step : steps) {
    const Raster before = screen.raster();
    step.draw(screen);
    const Raster& after = screen.raster();
    // Guards the indexing by row further down, which would run past a shorter list.
    ASSERT_EQ(after.row_versions.size(), static_cast<std::size_t>(after.height)) << step.what;
    EXPECT_GT(after.version, before.version) << step.what;
    const bool resized = before.width != after.width || before.height != after.height;
    for (int y = 0; y < after.height; ++y) {
      // After a change of size the test on resized comes first and skips the comparison, which
      // would otherwise read rows the old raster may not have.
      const bool changed = resized || std::memcmp(before.row(y), after.row(y),
                                                  static_cast<std::size_t>(after.width)) != 0;
      // Checked in one direction only: a drawing may mark a row that did not change, but not miss
      // one that did.
      if (changed) {
        EXPECT_EQ(after.row_versions[static_cast<std::size_t>(y)], after.version)
            << step.what << ": row " << y << " changed unmarked";
      }
    }
  }
  // A picture marks its own rows and no others, so a pass's few puts are few rows to compare.
  const Raster before = screen.raster();
  screen.put_sprite(10, 20, Sprite{testing::solid_words(8, 4, 3)}, SpriteAction::Or);
  const Raster& after = screen.raster();
  for (int y = 0; y < after.height; ++y) {
    const bool marked = after.row_versions[static_cast<std::size_t>(y)] == after.version;
    // Four rows high from row 20, so 20 to 23 carry the new version and the others keep an older
    // one.
    EXPECT_EQ(marked, y >= 20 && y < 24) << "row " << y;
  }
  // One put raises the version by exactly one.
  EXPECT_EQ(before.version + 1, after.version);
}

}  // namespace
}  // namespace qm
