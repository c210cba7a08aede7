// Pictures of colour indices as PNG files. Written as 8-bit indexed PNG with the 16-colour
// palette, so each pixel's stored value is its colour index. Read from indexed, grey, RGB or
// RGBA PNG files whose pixels are all exact, opaque palette colours. Bad bytes give false and
// a message, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height colour indices 0..15, row by row
};

// Larger images are refused, reading and writing alike.
inline constexpr int kMaxPngSide = 2048;
// A PNG file larger than this is refused before it is decoded.
inline constexpr std::size_t kMaxPngFileBytes = 64u << 20;

bool encode_indexed_png(const IndexedImage& image, std::vector<std::uint8_t>& png,
                        std::string& error);
bool decode_indexed_png(const std::uint8_t* data, std::size_t size, IndexedImage& image,
                        std::string& error);

// As above on a file; the messages name the file.
bool write_indexed_png(const std::string& path, const IndexedImage& image, std::string& error);
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error);

}  // namespace qm
