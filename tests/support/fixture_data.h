// Test data made on the fly: pictures in the sprite files' format and a levels file from text
// maps. For tests only; the real pictures and rooms are made by the content tools.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/sprite_catalogue.h"
#include "services/int_array.h"
#include "support/temp_dir.h"

namespace qm::test {

// A picture as colour indices 0..15, row by row from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture solid_picture(int width, int height, std::uint8_t colour);
// A one-pixel outline in outline colour around a fill (0 leaves the inside black).
Picture outlined_picture(int width, int height, std::uint8_t outline, std::uint8_t fill);

// The planar layout: width, height, then per pixel row four plane rows of ceil(width / 8)
// bytes. The array has bounds 1..words (at least what the picture needs).
IntArray encode_picture(const Picture& picture, int words = 0);
IntArray encode_picture(int width, int height, const std::vector<std::uint8_t>& pixels,
                        int words = 0);

// Header (0xFD, segment, offset, length) and the first byte_count bytes of the array.
std::vector<std::uint8_t> memory_image_bytes(const IntArray& words, std::size_t byte_count);
void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
// The whole array as a memory-image file.
void write_memory_image(const std::filesystem::path& file, const IntArray& words);

// The fixture's picture for a slot: tanks and orb 41 x 41 with coloured outlines, cells
// 50 x 50 solid in distinct colours with a mark, border tile 20 x 15, status picture
// 283 x 17, title, menu and room-55 pictures sized for their slot and place.
Picture fixture_picture(SpriteId id);
// All 28 sprite files into dir.
void write_fixture_sprites(const std::filesystem::path& dir);

// A room as 9 strings of 12 tile-legend symbols.
using RoomMap = std::array<std::string, 9>;

// "levels.001" for 100 rooms: cells by room, all others Empty. Bytes 2..127 of every record
// hold filler that the game must never read.
class LevelsFile {
 public:
  LevelsFile();
  // Throws std::invalid_argument for a symbol outside the legend or a wrong shape.
  LevelsFile& room(int room, const RoomMap& map);
  LevelsFile& cell(int room, int row, int column, std::int16_t code);
  std::int16_t code(int room, int row, int column) const;
  void write(const std::filesystem::path& file) const;

 private:
  std::vector<std::int16_t> codes_;
};

void write_levels_file(const std::filesystem::path& dir, const std::map<int, RoomMap>& rooms);

}  // namespace qm::test
