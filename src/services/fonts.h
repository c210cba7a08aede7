// Fixed-width 8-pixel glyphs for printable ASCII in the three cell heights, made at build
// time from a freely licensed console font.
#pragma once

#include <cstdint>

namespace qm {

// One byte per glyph row, the leftmost pixel in the top bit. cell_height is 16, 14 or 8;
// characters outside 32..126 give the glyph of a blank.
const std::uint8_t* glyph_rows(int cell_height, unsigned char ch);

}  // namespace qm
