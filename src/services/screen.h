// The display: the three graphics modes and the host's text screen, the raster, the text
// grid with the characters printing put there, the colours and the graphics position;
// and the raster operations (boxes, points, pixel read-back, picture puts, drawing macros).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/platform.h"
#include "services/sprite.h"

namespace qm {

enum class SpriteAction { Or = 0, Copy = 3, Xor = 4 };

// Round to nearest, halves to even: how every coordinate the game passes becomes a pixel.
// Inline, as every pixel read and picture put takes it.
inline int round_half_even(double value) {
  // Far beyond any screen, yet small enough that corners plus offsets cannot overflow an int.
  constexpr double kCoordinateLimit = 1 << 28;
  if (!(std::fabs(value) <= kCoordinateLimit))  // NaN too
    return static_cast<int>(value > 0 ? kCoordinateLimit : -kCoordinateLimit);
  // Adding 1.5 * 2^52 leaves no fraction bits, so the hardware's round-to-nearest-even does
  // the rounding; exact for every value within the limit.
  constexpr double kShift = 6755399441055744.0;
  return static_cast<int>((value + kShift) - kShift);
}

struct ModeInfo {
  int mode;   // 0 host text screen, 12, 9 or 7
  int width;  // pixels
  int height;
  int rows;         // text rows
  int columns;      // text columns
  int cell_height;  // text cell height in pixels (cells are 8 wide)
  int window_rows;  // last row of the scrolling text window
};
// The geometry of a mode; nullptr for a mode the display cannot show.
const ModeInfo* mode_info(int mode);

class Screen {
 public:
  Screen();

  // No mode (0) until the first switch: the host's text screen.
  int mode() const { return info_->mode; }
  const ModeInfo& info() const { return *info_; }
  const Raster& raster() const { return raster_; }
  bool graphics_mode() const { return info_->mode != 0; }

  // Same mode twice keeps everything; a new mode blanks the raster, sets colours 15,
  // cursor (1, 1) and the graphics position to the centre. Unknown mode: error 5.
  void set_screen_mode(int mode);
  // The start-up host text screen again (end of program): raster blank, cursor (1, 1).
  void restore_host_screen();

  void clear_screen();
  void fill_box(double x1, double y1, double x2, double y2, int colour);
  // The second corner given as an offset from the first, rounded before it is added.
  void fill_box_offset(double x1, double y1, double dx, double dy, int colour);
  void plot_point(double x, double y, int colour);
  int read_pixel(double x, double y) const;
  void put_sprite(double x, double y, const Sprite& sprite, SpriteAction action);
  void run_draw_macro(std::string_view macro);

  // Text state, shared with the text output.
  int text_color() const { return text_color_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void set_text_color_unchecked(int colour) { text_color_ = colour; }
  void set_cursor_unchecked(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  int drawing_color() const { return drawing_color_; }
  int graphics_x() const { return graphics_x_; }
  int graphics_y() const { return graphics_y_; }

  // Draws character ch in text cell (row, column) in the text colour (other pixels of the
  // cell colour 0) and records it in the text grid.
  void draw_character(int row, int column, char ch);
  // Moves text rows 2..window_rows up one row (pixels and recorded characters); the freed
  // row becomes colour 0 and blank.
  void scroll_text_window();
  // The characters printing last put in each text row since the last clear; blank where none.
  std::vector<std::string> text_rows() const;

  // What a screen holds besides its pixels, for a tool that keeps many screens by their rows
  // and puts one back: equal extras and pixels make screens the game cannot tell apart.
  struct Extras {
    const ModeInfo* info = nullptr;
    std::vector<char> text_cells;
    int text_color = 0;
    int drawing_color = 0;
    int cursor_row = 0;
    int cursor_column = 0;
    int graphics_x = 0;
    int graphics_y = 0;
    bool operator==(const Extras&) const = default;
  };
  Extras extras() const;
  bool has_extras(const Extras& extras) const;
  // Extras of a screen in the same mode: the pixels are left as they are.
  void set_extras(const Extras& extras);
  // Row y's pixels put back, as many as the row holds.
  void put_row(int y, const std::uint8_t* pixels);
  // By row, the columns drawn since the last call (none: left > right), for a tool that
  // follows the screen's changes; empty when nothing was drawn.
  struct Span {
    int left = 0;
    int right = -1;
  };
  std::vector<Span> take_drawn() { return std::exchange(drawn_, {}); }

 private:
  void enter_mode(const ModeInfo* info, int colour);
  void blank_all();
  void centre_graphics_position();
  void touch() { touch_rows(0, raster_.height - 1); }
  // Rows top..bottom were drawn, in columns left..right (by default all of them).
  void touch_rows(int top, int bottom, int left = 0, int right = -1) {
    if (right < 0) right = raster_.width - 1;
    if (drawn_.size() != static_cast<std::size_t>(raster_.height))
      drawn_.assign(static_cast<std::size_t>(raster_.height), Span{});
    for (int y = std::max(top, 0); y <= std::min(bottom, raster_.height - 1); ++y) {
      Span& span = drawn_[static_cast<std::size_t>(y)];
      span = span.left > span.right ? Span{left, right}
                                    : Span{std::min(span.left, left), std::max(span.right, right)};
    }
    ++raster_.version;
    auto& rows = raster_.row_versions;
    if (rows.size() != static_cast<std::size_t>(raster_.height)) {
      rows.assign(static_cast<std::size_t>(raster_.height), raster_.version);
      return;
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, raster_.height - 1);
    for (int y = top; y <= bottom; ++y) rows[static_cast<std::size_t>(y)] = raster_.version;
  }
  bool on_screen(int x, int y) const {
    return x >= 0 && y >= 0 && x < raster_.width && y < raster_.height;
  }
  // Macro drawing: points outside the screen are skipped.
  void set_pixel_clipped(int x, int y, int colour) {
    if (on_screen(x, y)) raster_.row(y)[x] = static_cast<std::uint8_t>(colour);
  }
  void draw_line(int x0, int y0, int x1, int y1, int colour);
  void paint(int x, int y, int colour, int border);

  // The last box filled (or the whole screen blanked), as long as nothing has been drawn
  // since: filling a box inside it in the same colour changes no pixel. The game does so
  // every pass with its strength bar, and after every blanking with the frame.
  struct FilledBox {
    std::uint64_t version = 0;
    int left = 0, top = 0, right = -1, bottom = -1, colour = -1;
  };
  FilledBox last_box_;
  std::vector<Span> drawn_;

  const ModeInfo* info_;
  Raster raster_;
  std::vector<char> text_cells_;
  int text_color_ = 7;
  int drawing_color_ = 7;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int graphics_x_ = 0;
  int graphics_y_ = 0;
};

}  // namespace qm
