// A "levels.001" of any bytes: load_room_grid of every room, checked against the bytes, and
// draw_room of every room that holds a code, under changing key states and orb table.
//
// Input: one byte of layout, then the file. Layout bit 0 clear: the rest is the file as it
// stands. Set: the rest is the cell codes, two bytes each, spread one per 128-byte record
// with filler between, so that short inputs reach every room. Bits 1 to 7 vary the key
// states and the orb table from room to room.
#include <string>

#include "harness.h"
#include "labyrinth/room_drawing.h"
#include "labyrinth/room_grid.h"

namespace qm::fuzz {
namespace {

constexpr std::uint8_t kFiller = 0x5A;

Bytes spread_records(const std::uint8_t* codes, std::size_t size) {
  Bytes file((size / 2) * kLevelRecordLength + (size % 2), kFiller);
  for (std::size_t i = 0; i < size; ++i) file[(i / 2) * kLevelRecordLength + i % 2] = codes[i];
  return file;
}

// The code of record r as the file's bytes hold it: 0 past the end.
std::int16_t code_in_file(const Bytes& file, std::int64_t record) {
  const std::size_t at = static_cast<std::size_t>(record - 1) * kLevelRecordLength;
  const std::uint8_t low = at < file.size() ? file[at] : 0;
  const std::uint8_t high = at + 1 < file.size() ? file[at + 1] : 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

bool is_key_or_door(std::int16_t code) {
  return code >= DoorG && code <= Key04;
}

}  // namespace
}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  if (size < 1) return 0;
  const std::uint8_t layout = data[0];
  const Bytes file = layout & 1 ? spread_records(data + 1, size - 1) : Bytes(data + 1, data + size);

  FuzzWorld world;
  world.files.put(kLevelsFile, file);
  world.load_fixture_slots();
  Game& game = world.game;
  GameState& s = game.state;
  world.services.screen.set_screen_mode(12);
  s.orb_heading = 5;
  for (int room = 1; room <= kRoomCount; ++room) {
    if (room % 2 == 0) game.robostat.at(room) = layout & 2 ? 9 : 0;
  }

  bool drew_empty_room = false;
  for (int room = 1; room <= kRoomCount; ++room) {
    s.room = static_cast<float>(room);
    const int variant = (layout >> 2) + room;
    for (int set = 1; set <= 4; ++set)
      s.key_state[set] = static_cast<float>(1 + (variant + set) % 3);
    s.show_debug = (layout & 0x80) && room % 10 == 0 ? 1 : 0;

    try {
      load_room_grid(game);
    } catch (const RunTimeError& error) {
      fuzz_fault("load_room_grid failed with " + std::to_string(error.number));
    }
    RoomGrid loaded = game.grid;
    bool any_code = false;
    for (int row = 1; row <= kGridRows; ++row) {
      for (int column = 1; column <= kGridColumns; ++column) {
        const std::int16_t want = code_in_file(file, room_record_number(room, row, column));
        fuzz_check(loaded.at(row, column) == want, "a cell differs from its record in the file");
        any_code = any_code || want != 0;
      }
    }
    // All rooms without a code draw alike; one of them stands for the rest.
    if (!any_code && drew_empty_room) continue;
    drew_empty_room = drew_empty_room || !any_code;

    try {
      draw_room(game);
    } catch (const RunTimeError& error) {
      fuzz_fault("draw_room failed with " + std::to_string(error.number));
    }
    for (int row = 1; row <= kGridRows; ++row) {
      for (int column = 1; column <= kGridColumns; ++column) {
        const std::int16_t before = loaded.at(row, column);
        const std::int16_t after = game.grid.at(row, column);
        if (after == before) continue;
        fuzz_check(after == Empty && is_key_or_door(before),
                   "drawing changed a cell that is no key or door, or not to Empty");
      }
    }
    if (s.orb_y != 0) {
      // The orb stands on the corner of an orb start cell.
      const Cell cell = cell_of_point(s.orb_x, s.orb_y);
      fuzz_check(
          cell.row >= 1 && cell.row <= kGridRows && cell.column >= 1 && cell.column <= kGridColumns,
          "the orb was placed outside the grid");
      fuzz_check(
          game.grid.at(static_cast<int>(cell.row), static_cast<int>(cell.column)) == OrbStart,
          "the orb was placed on a cell that is no orb start");
      fuzz_check(game.robostat.at(room) == 0, "an orb was placed in a room whose orb is gone");
    }
  }
  fuzz_check(world.files.get(kLevelsFile) == file, "the levels file was changed");
  return 0;
}
