/*
 * Builds the test pictures and a levels file as bytes in memory and sets up the world that fuzz
 * targets play in. Both sets of files are made on first use and kept in static variables. Each
 * FuzzWorld then receives them as shared pointers to constant bytes, so a new world per input
 * costs no new encoding.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>

#include "labyrinth/room_grid.h"
#include "support/fixture_data.h"

namespace qm::fuzz {

// Aborts instead of throwing, since an exception could be caught by a handler around the game's
// code and the fault would go unseen.
void fuzz_fault(const std::string& what) {
  std::fprintf(stderr, "FUZZ FAULT: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

namespace {

// Four bytes of header, then four planes per row, each rounded up to whole bytes: 41 x 41 takes 4
// + 41 * 4 * 6 = 988.
std::size_t payload_bytes(const test::Picture& picture) {
  return 4 + static_cast<std::size_t>(picture.height) * 4 * ((picture.width + 7) / 8);
}

using test::RoomMap;

const RoomMap kRoom55 = {
    "#%&*-|=!....",  //
    ".....P...o..",  // the tank starts in (2, 2)
    ".G...M..Y...",  // and drives down into a key, its door and the exit
    ".g.m.p.y....",  //
    "............",  //
    ".E..........",  //
    "............",  //
    "............",  //
    "#..........#",  //
};

}  // namespace

const std::map<std::string, std::shared_ptr<const Bytes>>& fixture_sprite_files() {
  static const auto files = [] {
    std::map<std::string, std::shared_ptr<const Bytes>> result;
    for (const SpriteSlotInfo& slot : sprite_slots()) {
      const test::Picture picture = test::fixture_picture(slot.id);
      const IntArray words = test::encode_picture(picture);
      result[std::string(slot.file_name)] =
          std::make_shared<const Bytes>(test::memory_image_bytes(words, payload_bytes(picture)));
    }
    return result;
  }();
  return files;
}

std::shared_ptr<const Bytes> fixture_levels_file() {
  static const auto bytes = [] {
    test::LevelsFile levels;
    levels.room(55, kRoom55);
    // Codes that mean nothing: drawn as nothing, ignored by the tank, turned from by the orb.
    levels.cell(55, 9, 5, -1).cell(55, 9, 6, 32767).cell(55, 9, 7, -32768).cell(55, 8, 3, 19);
    for (int room = 1; room <= kRoomCount; ++room) {
      if (room == 55) continue;
      if (room % 2 == 0) {
        for (int column = 1; column <= kGridColumns; ++column) levels.cell(room, 1, column, 11);
      }
      if (room % 3 == 0) levels.cell(room, 5, 6, OrbStart);
      // The remainders keep the cell within rows 4 to 7 and columns 3 to 9, and the code within 2
      // to 18. Room 10 gets code 12 at row 6, column 6.
      levels.cell(room, 4 + room % 4, 3 + room % 7, static_cast<std::int16_t>(2 + room % 17));
    }
    // The loop below overwrites just the first two bytes of each record, low byte first; the
    // others keep this filler.
    Bytes out(static_cast<std::size_t>(kRoomCount * kCellsPerRoom) * kLevelRecordLength, 0xA5);
    for (int room = 1; room <= kRoomCount; ++room) {
      for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
          const auto word = static_cast<std::uint16_t>(levels.code(room, row, column));
          const std::size_t at =
              static_cast<std::size_t>(room_record_number(room, row, column) - 1) *
              kLevelRecordLength;
          out[at] = static_cast<std::uint8_t>(word & 0xFF);
          out[at + 1] = static_cast<std::uint8_t>(word >> 8);
        }
      }
    }
    return std::make_shared<const Bytes>(std::move(out));
  }();
  return bytes;
}

FuzzWorld::FuzzWorld() {
  for (const auto& [name, bytes] : fixture_sprite_files()) files.put_shared(name, bytes);
  files.put_shared(kLevelsFile, fixture_levels_file());
  platform.end_as_script();
  platform.clock_step = 5;
}

}  // namespace qm::fuzz
