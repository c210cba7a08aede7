#include "hosts/sdl/state_line.h"

#include <algorithm>

#include "services/fonts.h"

namespace qm {

namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

}  // namespace

LineImage draw_lines(const std::vector<std::string>& lines, int scale, std::uint8_t colour) {
  LineImage image;
  if (lines.empty() || scale < 1) return image;
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int margin = kGlyphWidth / 2 * scale;
  image.width = static_cast<int>(longest) * kGlyphWidth * scale + 2 * margin;
  image.height = static_cast<int>(lines.size()) * kGlyphHeight * scale + 2 * margin;
  image.indices.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    for (std::size_t column = 0; column < lines[row].size(); ++column) {
      const std::uint8_t* glyph =
          glyph_rows(kGlyphHeight, static_cast<unsigned char>(lines[row][column]));
      const int left = margin + static_cast<int>(column) * kGlyphWidth * scale;
      const int top = margin + static_cast<int>(row) * kGlyphHeight * scale;
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          if ((glyph[gy] & (0x80 >> gx)) == 0) continue;
          for (int sy = 0; sy < scale; ++sy) {
            auto* out =
                &image.indices[static_cast<std::size_t>(top + gy * scale + sy) * image.width +
                               left + gx * scale];
            std::fill(out, out + scale, colour);
          }
        }
      }
    }
  }
  return image;
}

int line_scale(const Rect& box) {
  return std::max(1, box.h / 480);
}

Rect line_place(int window_w, int window_h, const Rect& box, int width, int height, bool centred) {
  Rect place;
  place.w = std::min(width, window_w);
  place.h = std::min(height, window_h);
  place.x = std::max(0, (window_w - place.w) / 2);
  if (centred) {
    place.y = std::max(0, (window_h - place.h) / 2);
    return place;
  }
  const int below = window_h - (box.y + box.h);
  place.y = below >= place.h ? box.y + box.h + (below - place.h) / 2 : window_h - place.h;
  return place;
}

std::vector<std::string> wrap_words(const std::string& text, int columns) {
  std::vector<std::string> lines;
  if (columns < 1) return lines;
  const auto limit = static_cast<std::size_t>(columns);
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at).substr(0, limit);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace qm
