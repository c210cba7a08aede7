// The drawing macro language of run_draw_macro: pen moves, lines, colour, scale, rotation and
// paint, read left to right with blanks and tabs ignored anywhere.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "services/run_time_error.h"
#include "services/screen.h"

namespace qm {

namespace {

// Larger numbers are refused rather than risk overflowing the pen.
constexpr int kLargestNumber = 32767;
// Keeps pen coordinates, and the differences draw_line takes between them, inside an int even
// after a long run of moves in one direction.
constexpr int kPenLimit = 1 << 28;

// Leaves the macro half done: lines already drawn and a colour already set stay, but the pen
// position is stored only at the end of run_draw_macro, so it keeps its value from before the
// call.
[[noreturn]] void bad_macro() {
  raise(err::illegal_function_call, ErrorSite::RunDrawMacro);
}

// A cursor over text it only borrows, so the macro string must outlive it. Nothing steps
// backwards: a character once taken is gone.
class MacroReader {
 public:
  explicit MacroReader(std::string_view text) : text_(text) {}

  bool at_end() {
    skip_blanks();
    return at_ == text_.size();
  }
  // The next character, upper-cased; at_end() must be false.
  char take() {
    skip_blanks();
    char c = text_[at_++];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // Compares without upper-casing, unlike take(), so a letter passed here would match in one case
  // only. A mismatch consumes nothing but blanks.
  bool take_if(char c) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // An unsigned number, blanks allowed between its digits; nothing when no digit follows.
  std::optional<int> number() {
    skip_blanks();
    if (at_ == text_.size() || !is_digit(text_[at_])) return std::nullopt;
    long value = 0;
    while (at_ < text_.size() && (is_digit(text_[at_]) || is_blank(text_[at_]))) {
      if (is_digit(text_[at_])) {
        value = value * 10 + (text_[at_] - '0');
        // Checked after each digit, so value stays below 327,680 and cannot overflow however many
        // digits follow.
        if (value > kLargestNumber) bad_macro();
      }
      ++at_;
    }
    return static_cast<int>(value);
  }
  int required_number() {
    std::optional<int> n = number();
    if (!n) bad_macro();
    return *n;
  }
  // A number with an optional sign; sets explicit_sign when a sign was written.
  int signed_number(bool* explicit_sign = nullptr) {
    bool negative = false, sign = false;
    if (take_if('+')) {
      sign = true;
    } else if (take_if('-')) {
      sign = negative = true;
    }
    // Set before the digits are read, since "+0" and "0" give the same number but mean different
    // things to M.
    if (explicit_sign != nullptr) *explicit_sign = sign;
    int n = required_number();
    return negative ? -n : n;
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

int clamp_pen(long long v) {
  return static_cast<int>(std::clamp<long long>(v, -kPenLimit, kPenLimit));
}

}  // namespace

void Screen::draw_line(int x0, int y0, int x1, int y1, int colour) {
  touch();
  if (y0 == y1) {
    if (y0 < 0 || y0 >= raster_.height) return;
    // Both ends are drawn. A span wholly outside the raster leaves left greater than right, so the
    // loop does nothing.
    int left = std::max(std::min(x0, x1), 0), right = std::min(std::max(x0, x1), raster_.width - 1);
    std::uint8_t* row = raster_.row(y0);
    for (int x = left; x <= right; ++x) row[x] = static_cast<std::uint8_t>(colour);
    return;
  }
  if (x0 == x1) {
    if (x0 < 0 || x0 >= raster_.width) return;
    int top = std::max(std::min(y0, y1), 0),
        bottom = std::min(std::max(y0, y1), raster_.height - 1);
    for (int y = top; y <= bottom; ++y) raster_.row(y)[x0] = static_cast<std::uint8_t>(colour);
    return;
  }
  long long dx = std::llabs(static_cast<long long>(x1) - x0);
  long long dy = -std::llabs(static_cast<long long>(y1) - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Integer line stepping with dy held negative. From (0,0) to (3,1), dx is 3, dy is -1 and error
  // starts at 2, which plots (0,0), (1,0), (2,1), (3,1).
  long long error = dx + dy;
  for (int x = x0, y = y0;;) {
    set_pixel_clipped(x, y, colour);
    if (x == x1 && y == y1) break;
    // Taken once, before error changes, so that both tests judge the same point and a diagonal
    // step can move x and y together.
    long long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// Fills the four-connected area around (x, y) up to the border colour, replacing every other
// colour it meets. A start off the screen or on the border paints nothing.
void Screen::paint(int x, int y, int colour, int border) {
  if (!on_screen(x, y) || raster_.row(y)[x] == border) return;
  const int w = raster_.width, h = raster_.height;
  std::vector<bool> seen(static_cast<std::size_t>(w) * h, false);
  std::vector<int> todo{y * w + x};
  seen[static_cast<std::size_t>(y) * w + x] = true;
  while (!todo.empty()) {
    int at = todo.back();
    todo.pop_back();
    raster_.pixels[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(colour);
    int px = at % w, py = at / w;
    const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
    for (const auto& n : next) {
      if (!on_screen(n[0], n[1])) continue;
      auto i = static_cast<std::size_t>(n[1]) * w + n[0];
      if (seen[i] || raster_.pixels[i] == border) continue;
      // Marked when queued, not when painted, so a pixel enters the list at most once and the fill
      // ends even where the new colour equals the old.
      seen[i] = true;
      todo.push_back(static_cast<int>(i));
    }
  }
  touch();
}

void Screen::run_draw_macro(std::string_view macro) {
  if (!graphics_mode()) bad_macro();
  MacroReader in(macro);
  int pen_x = graphics_x_, pen_y = graphics_y_;
  // Scale counts in quarters, so 4 means one pixel per unit. Scale and angle start afresh in each
  // call, while pen and colour carry over.
  int scale = 4;
  int angle = 0;  // degrees, counter-clockwise as seen on the screen
  bool blind = false, keep_pen = false;

  // Moves the pen to (x, y), drawing unless B came before; N puts the pen back afterwards.
  auto move_to = [&](long long x, long long y) {
    int to_x = clamp_pen(x), to_y = clamp_pen(y);
    if (!blind) draw_line(pen_x, pen_y, to_x, to_y, drawing_color_);
    if (!keep_pen) {
      pen_x = to_x;
      pen_y = to_y;
    }
    // B and N last for one move only; commands in between, such as C or P, leave them pending.
    blind = keep_pen = false;
  };
  // A movement of units in direction (ux, uy) (y down), scaled and turned by the angle.
  auto move_by = [&](int ux, int uy, int units) {
    // Rounds towards zero: U1 at scale 3 gives 3/4, hence 0 pixels, and draws just the pen's own
    // pixel.
    long long pixels = static_cast<long long>(units) * scale / 4;
    double vx = ux, vy = uy;
    if (angle != 0) {
      double a = angle * (3.14159265358979323846 / 180.0);
      double c = std::cos(a), s = std::sin(a);
      // With y pointing down, U is (0,-1); at 90 degrees this gives (-1,0), which is left.
      // Rounding to whole pixels comes after the turn, so E10 at 45 degrees goes 14 pixels
      // straight up.
      vx = ux * c + uy * s;
      vy = -ux * s + uy * c;
    }
    move_to(pen_x + std::llround(vx * pixels), pen_y + std::llround(vy * pixels));
  };

  while (!in.at_end()) {
    char command = in.take();
    switch (command) {
      case 'B':
        blind = true;
        break;
      case 'N':
        keep_pen = true;
        break;
      case 'U':
        // A missing count means 1. A sign is not part of the count: "U-5" moves up by 1 and then
        // fails on '-'.
        move_by(0, -1, in.number().value_or(1));
        break;
      case 'D':
        move_by(0, 1, in.number().value_or(1));
        break;
      case 'L':
        move_by(-1, 0, in.number().value_or(1));
        break;
      case 'R':
        move_by(1, 0, in.number().value_or(1));
        break;
      case 'E':
        move_by(1, -1, in.number().value_or(1));
        break;
      case 'F':
        move_by(1, 1, in.number().value_or(1));
        break;
      case 'G':
        move_by(-1, 1, in.number().value_or(1));
        break;
      case 'H':
        move_by(-1, -1, in.number().value_or(1));
        break;
      case 'M': {
        bool relative = false;
        int x = in.signed_number(&relative);
        if (!in.take_if(',')) bad_macro();
        int y = in.signed_number();
        // The sign of x alone decides: "M+5,10" adds 10 to y, while "M5,-10" goes to y = -10.
        // Relative moves are scaled but not turned by the angle; absolute ones are neither.
        if (relative) {
          move_to(pen_x + static_cast<long long>(x) * scale / 4,
                  pen_y + static_cast<long long>(y) * scale / 4);
        } else {
          move_to(x, y);
        }
        break;
      }
      case 'C':
        drawing_color_ = std::min(in.required_number(), 15);
        break;
      case 'S': {
        int n = in.required_number();
        if (n < 1 || n > 255) bad_macro();
        scale = n;
        break;
      }
      case 'A': {
        int n = in.required_number();
        if (n > 3) bad_macro();
        angle = 90 * n;
        break;
      }
      case 'T': {
        // at_end() comes first because take() needs a character to read.
        if (in.at_end() || in.take() != 'A') bad_macro();
        int n = in.signed_number();
        if (n < -360 || n > 360) bad_macro();
        angle = n;
        break;
      }
      case 'P': {
        int fill = std::min(in.required_number(), 15);
        if (!in.take_if(',')) bad_macro();
        int border = std::min(in.required_number(), 15);
        // Starts at the pen and leaves both the pen and the drawing colour as they were.
        paint(pen_x, pen_y, fill, border);
        break;
      }
      default:  // X (run another string) included: there are no strings to run here
        bad_macro();
    }
  }
  graphics_x_ = pen_x;
  graphics_y_ = pen_y;
}

}  // namespace qm
