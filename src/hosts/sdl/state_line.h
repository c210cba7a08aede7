// The game's state on the window itself, not only in its title (a fullscreen window has
// none, and a window manager cuts a long one short): a line or two of text the window draws
// under the picture where its letterbox has room, else over the picture's bottom edge;
// never into the raster, so never into a shot. Pure functions, tested without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/rect.h"

namespace qm {

// Colour indices of the palette: 0 the background, colour the text.
struct LineImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  bool centred = false;  // in the middle of the window (the key help), not at its bottom
  friend bool operator==(const LineImage&, const LineImage&) = default;
};

inline constexpr std::uint8_t kLineColour = 14;  // yellow, as the page's status line

// The lines in the 16-pixel console glyphs, each glyph pixel scale x scale, on black with a
// margin of half a glyph; a character outside printable ASCII is a blank. No lines: empty.
LineImage draw_lines(const std::vector<std::string>& lines, int scale,
                     std::uint8_t colour = kLineColour);

// The glyph scale for a picture shown in box: the picture's own factor, at least 1.
int line_scale(const Rect& box);

// Where a line of width x height goes in a window of window_w x window_h whose picture fills
// box: centred in the letterbox under the picture when that holds it, else at the window's
// bottom over the picture's edge; with centred, in the middle of the window. Cut to it.
Rect line_place(int window_w, int window_h, const Rect& box, int width, int height,
                bool centred = false);

// Words too wide for the window are split at spaces into lines of at most columns
// characters; a word longer than that is cut.
std::vector<std::string> wrap_words(const std::string& text, int columns);

}  // namespace qm
