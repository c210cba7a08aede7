#include "services/screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "services/fonts.h"
#include "services/pixel_rows.h"
#include "services/run_time_error.h"

namespace qm {

namespace {

// Text drawing relies on rows times cell height giving the height (25 * 14 = 350) and columns
// times 8 giving the width. The text window ends one row early, so the bottom row never scrolls.
constexpr ModeInfo kModes[] = {
    // mode, width, height, rows, columns, cell height, last row of the text window
    {0, 640, 400, 25, 80, 16, 24},
    {12, 640, 480, 30, 80, 16, 29},
    {9, 640, 350, 25, 80, 14, 24},
    {7, 320, 200, 25, 40, 8, 24},
};

// Colours above 15 are taken as 15; below 0 there is no colour at all.
int drawing_colour(int colour, ErrorSite site) {
  if (colour < 0) raise(err::illegal_function_call, site);
  return std::min(colour, 15);
}

}  // namespace

const ModeInfo* mode_info(int mode) {
  for (const ModeInfo& info : kModes)
    if (info.mode == mode) return &info;
  return nullptr;
}

Screen::Screen() : info_(mode_info(0)) {
  enter_mode(info_, 7);
}

void Screen::enter_mode(const ModeInfo* info, int colour) {
  info_ = info;
  raster_.mode = info->mode;
  raster_.width = info->width;
  raster_.height = info->height;
  // assign both resizes and clears, and it may move the storage, so a row pointer taken before a
  // mode switch must not be used after it.
  raster_.pixels.assign(static_cast<std::size_t>(info->width) * info->height, 0);
  text_cells_.assign(static_cast<std::size_t>(info->rows) * info->columns, ' ');
  text_color_ = colour;
  drawing_color_ = colour;
  cursor_row_ = 1;
  cursor_column_ = 1;
  centre_graphics_position();
  // Comes after the new height is set, because touch_rows sizes row_versions by it. The raised
  // version also makes the remembered box stale.
  touch();
}

void Screen::set_screen_mode(int mode) {
  const ModeInfo* info = mode_info(mode);
  if (info == nullptr) raise(err::illegal_function_call, ErrorSite::SetScreenMode);
  // Comparing addresses is enough, since mode_info hands out pointers into kModes and each mode
  // has one entry there.
  if (info == info_) return;
  enter_mode(info, 15);
}

// Goes straight to enter_mode, so it blanks even when mode 0 is already set, and takes colour 7
// where set_screen_mode would take 15.
void Screen::restore_host_screen() {
  enter_mode(mode_info(0), 7);
}

void Screen::blank_all() {
  // memset, not a loop the compiler may leave byte by byte at -O1 (the sanitized build,
  // where the level check's drawn rooms spent a fifth of their time here).
  std::memset(raster_.pixels.data(), 0, raster_.pixels.size());
  std::memset(text_cells_.data(), ' ', text_cells_.size());
  touch();
  // Recorded after touch() so that it carries the new version; a colour 0 box filled next is then
  // skipped wherever it lies.
  last_box_ = {raster_.version, 0, 0, raster_.width - 1, raster_.height - 1, 0};
}

void Screen::centre_graphics_position() {
  graphics_x_ = info_->width / 2;
  graphics_y_ = info_->height / 2;
}

void Screen::clear_screen() {
  blank_all();
  cursor_row_ = 1;
  cursor_column_ = 1;
  centre_graphics_position();
}

void Screen::fill_box(double x1, double y1, double x2, double y2, int colour) {
  colour = drawing_colour(colour, ErrorSite::FillBox);
  int ax = round_half_even(x1), ay = round_half_even(y1);
  int bx = round_half_even(x2), by = round_half_even(y2);
  drawing_color_ = colour;
  graphics_x_ = bx;
  graphics_y_ = by;
  int left = std::max(std::min(ax, bx), 0), right = std::min(std::max(ax, bx), raster_.width - 1);
  int top = std::max(std::min(ay, by), 0), bottom = std::min(std::max(ay, by), raster_.height - 1);
  if (left > right || top > bottom) return;
  const FilledBox box{raster_.version, left, top, right, bottom, colour};
  if (last_box_.version == box.version && last_box_.colour == colour && left >= last_box_.left &&
      right <= last_box_.right && top >= last_box_.top && bottom <= last_box_.bottom)
    return;
  for (int y = top; y <= bottom; ++y)
    pixel_rows::fill(raster_.row(y) + left, static_cast<std::uint8_t>(colour),
                     static_cast<std::size_t>(right - left + 1));
  touch_rows(top, bottom, left, right);
  last_box_ = box;
  last_box_.version = raster_.version;
}

// With x1 and dx both 0.5, each rounds to 0 and the second corner is 0, whereas their sum would
// have given 1.
void Screen::fill_box_offset(double x1, double y1, double dx, double dy, int colour) {
  int ax = round_half_even(x1), ay = round_half_even(y1);
  fill_box(ax, ay, ax + round_half_even(dx), ay + round_half_even(dy), colour);
}

void Screen::plot_point(double x, double y, int colour) {
  if (!graphics_mode()) raise(err::illegal_function_call, ErrorSite::PlotPoint);
  colour = drawing_colour(colour, ErrorSite::PlotPoint);
  int px = round_half_even(x), py = round_half_even(y);
  drawing_color_ = colour;
  graphics_x_ = px;
  graphics_y_ = py;
  if (!on_screen(px, py)) return;
  raster_.row(py)[px] = static_cast<std::uint8_t>(colour);
  touch_rows(py, py, px, px);
}

int Screen::read_pixel(double x, double y) const {
  int px = round_half_even(x), py = round_half_even(y);
  // No stored byte can be -1, so callers can tell an outside point from colour 0.
  if (!on_screen(px, py)) return -1;
  return raster_.row(py)[px];
}

void Screen::put_sprite(double x, double y, const Sprite& sprite, SpriteAction action) {
  int px = round_half_even(x), py = round_half_even(y);
  int w = sprite.width(), h = sprite.height();
  // The whole rectangle or nothing: pictures are never clipped.
  if (px < 0 || py < 0 || px + w > raster_.width || py + h > raster_.height ||
      sprite.pixels().size() != static_cast<std::size_t>(w) * h)
    raise(err::illegal_function_call, ErrorSite::PutSprite);
  const auto width = static_cast<std::size_t>(w);
  const auto stride = static_cast<std::size_t>(raster_.width);
  auto each_row = [&](auto put_row) {
    // A picture without pixels has no rows to put, nor a row of the raster to start at.
    if (w == 0 || h == 0) return;
    const std::uint8_t* source = sprite.pixels().data();
    std::uint8_t* target = raster_.row(py) + px;
    for (int r = 0; r < h; ++r, source += width, target += stride) put_row(target, source);
  };
  auto combined = [&](auto op) {
    each_row([&](std::uint8_t* to, const std::uint8_t* from) {
      pixel_rows::combine(to, from, width, op);
    });
  };
  // The ops see a byte or a word of eight bytes; the colour mask fits either.
  switch (static_cast<int>(action)) {
    case 0:
      combined([](auto old, auto pic) { return old | pic; });
      break;
    case 1:  // And, of the same family though the game never asks for it
      combined([](auto old, auto pic) { return old & pic; });
      break;
    case 2:  // inverted copy, likewise
      combined([](auto, auto pic) {
        using Word = decltype(pic);
        return static_cast<Word>(~pic & static_cast<Word>(0x0F0F0F0F0F0F0F0FULL));
      });
      break;
    case 3:
      each_row(
          [&](std::uint8_t* to, const std::uint8_t* from) { pixel_rows::copy(to, from, width); });
      break;
    case 4:
      combined([](auto old, auto pic) { return old ^ pic; });
      break;
    default:
      raise(err::illegal_function_call, ErrorSite::PutSprite);
  }
  graphics_x_ = px;
  graphics_y_ = py;
  if (w > 0 && h > 0) touch_rows(py, py + h - 1, px, px + w - 1);
}

void Screen::draw_character(int row, int column, char ch) {
  const int cell_height = info_->cell_height;
  const std::uint8_t* glyph = glyph_rows(cell_height, static_cast<unsigned char>(ch));
  const int left = (column - 1) * 8, top = (row - 1) * cell_height;
  const auto ink = static_cast<std::uint8_t>(text_color_);
  for (int r = 0; r < cell_height; ++r) {
    std::uint8_t* target = raster_.row(top + r) + left;
    for (int j = 0; j < 8; ++j) target[j] = (glyph[r] & (0x80 >> j)) ? ink : 0;
  }
  text_cells_[static_cast<std::size_t>(row - 1) * info_->columns + (column - 1)] = ch;
  touch_rows(top, top + cell_height - 1, left, left + 7);
}

void Screen::scroll_text_window() {
  const std::size_t cell_pixels = static_cast<std::size_t>(info_->cell_height) * raster_.width;
  const std::size_t window_pixels = cell_pixels * info_->window_rows;
  std::uint8_t* pixels = raster_.pixels.data();
  // Source and target overlap, which memmove allows. In mode 9 a text row is 14 * 640 = 8960
  // pixels, so 23 * 8960 = 206080 bytes move up.
  std::memmove(pixels, pixels + cell_pixels, window_pixels - cell_pixels);
  std::memset(pixels + window_pixels - cell_pixels, 0, cell_pixels);

  const std::size_t columns = static_cast<std::size_t>(info_->columns);
  const std::size_t window_cells = columns * info_->window_rows;
  // A forward copy is correct despite the overlap, because the target starts before the source.
  std::copy(text_cells_.begin() + static_cast<std::ptrdiff_t>(columns),
            text_cells_.begin() + static_cast<std::ptrdiff_t>(window_cells), text_cells_.begin());
  std::fill(text_cells_.begin() + static_cast<std::ptrdiff_t>(window_cells - columns),
            text_cells_.begin() + static_cast<std::ptrdiff_t>(window_cells), ' ');
  touch_rows(0, info_->cell_height * info_->window_rows - 1);
}

std::vector<std::string> Screen::text_rows() const {
  std::vector<std::string> rows;
  const auto columns = static_cast<std::size_t>(info_->columns);
  rows.reserve(static_cast<std::size_t>(info_->rows));
  for (int r = 0; r < info_->rows; ++r)
    rows.emplace_back(text_cells_.data() + r * columns, columns);
  return rows;
}

Screen::Extras Screen::extras() const {
  return {info_,       text_cells_,    text_color_, drawing_color_,
          cursor_row_, cursor_column_, graphics_x_, graphics_y_};
}

bool Screen::has_extras(const Extras& e) const {
  return e.info == info_ && e.text_cells == text_cells_ && e.text_color == text_color_ &&
         e.drawing_color == drawing_color_ && e.cursor_row == cursor_row_ &&
         e.cursor_column == cursor_column_ && e.graphics_x == graphics_x_ &&
         e.graphics_y == graphics_y_;
}

void Screen::set_extras(const Extras& extras) {
  if (extras.info != info_ || extras.text_cells.size() != text_cells_.size())
    throw std::logic_error("screen extras of another mode");
  text_cells_ = extras.text_cells;
  text_color_ = extras.text_color;
  drawing_color_ = extras.drawing_color;
  cursor_row_ = extras.cursor_row;
  cursor_column_ = extras.cursor_column;
  graphics_x_ = extras.graphics_x;
  graphics_y_ = extras.graphics_y;
}

void Screen::put_row(int y, const std::uint8_t* pixels) {
  std::memcpy(raster_.row(y), pixels, static_cast<std::size_t>(raster_.width));
  touch_rows(y, y);
}

}  // namespace qm
