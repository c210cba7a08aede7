/*
 * Makes test pictures and level data in memory and writes them to disk. A picture starts as one
 * byte per pixel, is packed into bit planes by encode_picture, gets a seven-byte header from
 * memory_image_bytes and goes out through write_bytes. Level data takes its own path: LevelsFile
 * gathers one code per cell and spreads the codes into fixed-length records when written. Wrong
 * sizes, unknown symbols and failed writes end in exceptions, so a test stops at the fixture
 * instead of running on bad data.
 */
#include "support/fixture_data.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "labyrinth/room_grid.h"
#include "level_map/tile_legend.h"

namespace qm::test {

namespace fs = std::filesystem;

namespace {

// Rounds up to whole bytes: a width of 41 takes 6 bytes and 50 takes 7.
int plane_row_bytes(int width) {
  return (width + 7) / 8;
}

// Four bytes of width and height, then four planes per pixel row: 50 x 50 needs 4 + 50 * 4 * 7 =
// 1404 bytes. Both encode_picture and write_fixture_sprites rely on this sum, so it must match the
// layout that encode_picture writes.
std::size_t payload_bytes(int width, int height) {
  return 4 + static_cast<std::size_t>(height) * 4 * plane_row_bytes(width);
}

// Does no clipping, and Picture::at checks no bounds, so the rectangle must lie wholly inside the
// picture.
void fill_rect(Picture& p, int x0, int y0, int w, int h, std::uint8_t colour) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) p.at(x, y) = colour;
}

// Cell pictures: solid in one colour with a 10 x 10 mark in another, so that every cell
// picture differs from every other one.
Picture cell_picture(std::uint8_t fill, std::uint8_t mark) {
  Picture p = solid_picture(50, 50, fill);
  fill_rect(p, 20, 20, 10, 10, mark);
  return p;
}

// Tanks: an outline with a nose block on the side they face.
Picture tank_picture(std::uint8_t colour, int nose_x, int nose_y) {
  Picture p = outlined_picture(41, 41, colour, 0);
  // The nose is 7 pixels square. Starting at 17 it covers 17..23, centred on a side of 41;
  // starting at 1 or 33 it touches the outline at 0 or 40 from inside.
  fill_rect(p, nose_x, nose_y, 7, 7, colour);
  return p;
}

Picture framed_picture(int width, int height, std::uint8_t outline, std::uint8_t block) {
  Picture p = outlined_picture(width, height, outline, 0);
  // Integer division places the block: at 41 x 41 it starts at 10 and is 20 wide, covering 10..29.
  fill_rect(p, width / 4, height / 4, width / 2, height / 2, block);
  return p;
}

}  // namespace

Picture solid_picture(int width, int height, std::uint8_t colour) {
  return Picture{width, height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour)};
}

Picture outlined_picture(int width, int height, std::uint8_t outline, std::uint8_t fill) {
  Picture p = solid_picture(width, height, fill);
  // Both sides must be at least one pixel long, as the far edge is reached through height - 1 and
  // width - 1.
  for (int x = 0; x < width; ++x) p.at(x, 0) = p.at(x, height - 1) = outline;
  for (int y = 0; y < height; ++y) p.at(0, y) = p.at(width - 1, y) = outline;
  return p;
}

IntArray encode_picture(int width, int height, const std::vector<std::uint8_t>& pixels, int words) {
  // Negative sizes are ruled out first, so the product is not negative when it is cast to an
  // unsigned type.
  if (width < 0 || height < 0 || pixels.size() != static_cast<std::size_t>(width * height))
    throw std::invalid_argument("picture size and pixel count differ");
  const std::size_t needed = payload_bytes(width, height);
  // A words value of 0 asks for the smallest array that fits: 1404 bytes give 702 words. A larger
  // value leaves unused room after the picture.
  if (words == 0) words = static_cast<int>((needed + 1) / 2);
  if (static_cast<std::size_t>(words) * 2 < needed)
    throw std::invalid_argument("picture larger than its array");
  IntArray array(1, words);
  // Sizes are stored low byte first: a width of 283 (0x11B) becomes 0x1B, 0x01.
  array.set_byte(0, static_cast<std::uint8_t>(width & 0xFF));
  array.set_byte(1, static_cast<std::uint8_t>(width >> 8));
  array.set_byte(2, static_cast<std::uint8_t>(height & 0xFF));
  array.set_byte(3, static_cast<std::uint8_t>(height >> 8));
  const int b = plane_row_bytes(width);
  for (int r = 0; r < height; ++r) {
    for (int k = 0; k < 4; ++k) {
      // The four planes of one pixel row lie together before the next row starts. With 6 bytes per
      // plane row, row 1 of plane 2 begins at 4 + (1 * 4 + 2) * 6 = 40.
      const std::size_t row_start = 4 + static_cast<std::size_t>(r * 4 + k) * b;
      for (int byte = 0; byte < b; ++byte) {
        std::uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int j = byte * 8 + bit;
          // Plane k holds bit k of each colour, the leftmost pixel in the highest bit. Colour 10
          // (binary 1010) sets its bit in planes 1 and 3 alone. Positions past the width stay 0,
          // and colour bits above the fourth are dropped.
          if (j < width && (pixels[static_cast<std::size_t>(r * width + j)] >> k) & 1)
            value = static_cast<std::uint8_t>(value | (0x80 >> bit));
        }
        array.set_byte(row_start + byte, value);
      }
    }
  }
  return array;
}

IntArray encode_picture(const Picture& picture, int words) {
  return encode_picture(picture.width, picture.height, picture.pixels, words);
}

std::vector<std::uint8_t> memory_image_bytes(const IntArray& words, std::size_t byte_count) {
  // The header has only two bytes for the length, so a longer image could not be described.
  if (byte_count > 0xFFFF) throw std::invalid_argument("memory image longer than 65535 bytes");
  std::vector<std::uint8_t> bytes = {0xFD,
                                     0x00,
                                     0x9A,
                                     0x00,
                                     0x00,
                                     static_cast<std::uint8_t>(byte_count & 0xFF),
                                     static_cast<std::uint8_t>(byte_count >> 8)};
  for (std::size_t n = 0; n < byte_count; ++n) bytes.push_back(words.byte(n));
  return bytes;
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers opening as
  // well as writing.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_memory_image(const fs::path& file, const IntArray& words) {
  write_bytes(file, memory_image_bytes(words, words.byte_size()));
}

// The fill and mark pairs of the cell pictures must stay distinct, or tests could not tell the
// slots apart. Key02 and DoorG, for example, share fill 10 and differ in the mark, 15 against 2.
// An id without a case reaches the throw at the end.
Picture fixture_picture(SpriteId id) {
  using enum SpriteId;
  switch (id) {
    case Key01:
      return cell_picture(13, 15);
    case Key02:
      return cell_picture(10, 15);
    case Key03:
      return cell_picture(11, 15);
    case Key04:
      return cell_picture(14, 15);
    case DoorG:
      return cell_picture(10, 2);
    case DoorM:
      return cell_picture(11, 3);
    case DoorP:
      return cell_picture(13, 5);
    case DoorY:
      return cell_picture(14, 6);
    case Sqwall01:
      return cell_picture(7, 8);
    case Sqwall02:
      return cell_picture(8, 7);
    case Sqwall03:
      return cell_picture(6, 14);
    case Sqwall04:
      return cell_picture(5, 13);
    case Hwall01:
      return cell_picture(1, 9);
    case Vwall01:
      return cell_picture(2, 10);
    case Hwall02:
      return cell_picture(3, 11);
    case Vwall02:
      return cell_picture(4, 12);
    case Exit01:
      return cell_picture(15, 4);
    case Tankn:
      return tank_picture(14, 17, 1);
    case Tanke:
      return tank_picture(13, 33, 17);
    case Tanks:
      return tank_picture(11, 17, 33);
    case Tankw:
      return tank_picture(10, 1, 17);
    case Tbot02:
      return framed_picture(41, 41, 12, 12);
    case Border01:
      return outlined_picture(20, 15, 14, 6);
    case Energy01: {
      // The strength bar's trough, x 286..409 and y 467..473 on the screen, is part of it.
      Picture p = outlined_picture(283, 17, 7, 8);
      // The block covers x 66..189 and y 4..10 of the picture, which matches the screen range when
      // the picture's corner is at 220, 463.
      fill_rect(p, 66, 4, 124, 7, 1);
      return p;
    }
    case Qmzkeys1: {
      Picture p = outlined_picture(120, 50, 11, 0);
      // Four blocks 30 pixels apart, in the fill colours of Key02, Key03, Key01 and Key04.
      fill_rect(p, 10, 20, 10, 10, 10);
      fill_rect(p, 40, 20, 10, 10, 11);
      fill_rect(p, 70, 20, 10, 10, 13);
      fill_rect(p, 100, 20, 10, 10, 14);
      return p;
    }
    case Title1:
      return framed_picture(370, 110, 14, 12);
    case Title2:
      return framed_picture(370, 120, 10, 9);
    case Menu01:
      return framed_picture(200, 200, 15, 3);
  }
  throw std::invalid_argument("no such slot");
}

void write_fixture_sprites(const fs::path& dir) {
  for (const SpriteSlotInfo& slot : sprite_slots()) {
    const Picture picture = fixture_picture(slot.id);
    const std::size_t payload = payload_bytes(picture.width, picture.height);
    // Capacity counts two-byte words. The 283 x 17 picture takes 4 + 17 * 4 * 36 = 2452 bytes and
    // so needs a capacity of at least 1226.
    if (payload > static_cast<std::size_t>(slot.capacity) * 2)
      throw std::logic_error("fixture picture larger than slot " + std::string(slot.file_name));
    write_bytes(dir / slot.file_name, memory_image_bytes(encode_picture(picture), payload));
  }
}

LevelsFile::LevelsFile() : codes_(static_cast<std::size_t>(kRoomCount * kCellsPerRoom), 0) {}

// Stores the map cell by cell, so when a bad row or symbol throws, the cells before it have
// already been changed.
LevelsFile& LevelsFile::room(int room, const RoomMap& map) {
  for (int row = 1; row <= kGridRows; ++row) {
    const std::string& line = map[static_cast<std::size_t>(row - 1)];
    if (line.size() != kGridColumns)
      throw std::invalid_argument("room row of " + std::to_string(line.size()) + " cells");
    for (int column = 1; column <= kGridColumns; ++column) {
      const auto code = tile_code(line[static_cast<std::size_t>(column - 1)]);
      if (!code) throw std::invalid_argument(std::string("no tile for '") + line[column - 1] + "'");
      cell(room, row, column, *code);
    }
  }
  return *this;
}

LevelsFile& LevelsFile::cell(int room, int row, int column, std::int16_t code) {
  if (room < 1 || room > kRoomCount) throw std::invalid_argument("room outside 1..100");
  // Record numbers count from 1 and the vector from 0. Only the room is checked here; row and
  // column are passed on as given.
  codes_[static_cast<std::size_t>(room_record_number(room, row, column) - 1)] = code;
  return *this;
}

std::int16_t LevelsFile::code(int room, int row, int column) const {
  return codes_[static_cast<std::size_t>(room_record_number(room, row, column) - 1)];
}

void LevelsFile::write(const fs::path& file) const {
  std::vector<std::uint8_t> bytes(codes_.size() * kLevelRecordLength, 0xA5);
  for (std::size_t i = 0; i < codes_.size(); ++i) {
    const auto word = static_cast<std::uint16_t>(codes_[i]);
    // Each code fills the first two bytes of its record, low byte first: -2 becomes 0xFE, 0xFF.
    // The rest of the record keeps 0xA5.
    bytes[i * kLevelRecordLength] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[i * kLevelRecordLength + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  write_bytes(file, bytes);
}

// Rooms not in the map keep code 0 in every cell. A bad room throws before the file is opened, so
// nothing is written.
void write_levels_file(const fs::path& dir, const std::map<int, RoomMap>& rooms) {
  LevelsFile levels;
  for (const auto& [number, map] : rooms) levels.room(number, map);
  levels.write(dir / kLevelsFile);
}

}  // namespace qm::test
