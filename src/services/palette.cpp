/*
 * Finds a colour's index by linear search and spells colours in hex.
 */
#include "services/palette.h"

#include <cstdio>

namespace qm {

int palette_index(Rgb colour) {
  for (int i = 0; i < kColourCount; ++i) {
    if (kPalette[static_cast<std::size_t>(i)] == colour) return i;
  }
  return -1;
}

std::string rgb_hex(Rgb colour) {
  // Seven characters, # and three hex pairs, plus the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return text;
}

}  // namespace qm
