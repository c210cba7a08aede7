// `qmz levels build` on any text: the map either parses, or is refused with a message. What
// parses must become a file that says the same codes back, that dumps to a map which parses
// to the same file, and whose every room the game reads as the map gave it.
#include <string>
#include <string_view>

#include "harness.h"
#include "labyrinth/room_grid.h"
#include "level_map/level_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LevelCodes levels;
  std::string error;
  if (!parse_level_map(text, levels, error)) {
    fuzz_check(!error.empty(), "a map refused without a message");
    return 0;
  }
  Bytes bytes;
  if (!levels_file_bytes(levels, bytes, error)) {
    fuzz_check(!error.empty(), "a levels file refused without a message");
    return 0;
  }
  fuzz_check(bytes.size() == levels.length, "a levels file of another length than its map says");
  fuzz_check(level_codes_of_file(bytes.data(), bytes.size()) == levels,
             "a levels file that reads back other codes than its map");

  LevelCodes again;
  fuzz_check(parse_level_map(level_map_text(levels), again, error),
             ("the dump of a levels file does not parse: " + error).c_str());
  fuzz_check(again == levels, "the dump of a levels file parses to other codes");

  FuzzWorld world;
  world.files.put(kLevelsFile, bytes);
  world.load_fixture_slots();
  for (int room = 1; room <= kRoomCount; ++room) {
    world.game.state.room = static_cast<float>(room);
    load_room_grid(world.game);
    for (int row = 1; row <= kGridRows; ++row) {
      for (int column = 1; column <= kGridColumns; ++column) {
        const std::size_t index = level_record_index(room, row, column);
        const std::int16_t want = index < levels.codes.size() ? levels.codes[index] : 0;
        fuzz_check(world.game.grid.at(row, column) == want,
                   "the game reads a cell other than the map gave it");
      }
    }
  }
  return 0;
}
