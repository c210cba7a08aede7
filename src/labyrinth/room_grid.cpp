#include "labyrinth/room_grid.h"

#include <cmath>
#include <limits>

#include "game/game.h"

namespace qm {

namespace {

// The file service takes record numbers as 32-bit integers; a game number beyond that range
// cannot be handed over at all (only a doctored save could produce one).
std::int64_t record_argument(float record) {
  const double rounded = std::nearbyint(static_cast<double>(record));
  if (rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max())
    raise(err::overflow, ErrorSite::GetRecord, kLevelsFile);
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

void load_room_grid(Game& game) {
  GameState& s = game.state;
  const float offset = (s.room - 1.0f) * static_cast<float>(kCellsPerRoom);
  float record = offset + 1.0f;

  if (s.show_debug == 1) {
    game.svc.text.set_text_cursor(2, 1);
    game.svc.text.print_number_line(s.room);
  }

  Files& files = game.svc.files;
  files.open_file(kLevelsFile, 1, FileMode::Random);
  for (int row = 1; row <= kGridRows; ++row) {
    for (int column = 1; column <= kGridColumns; ++column) {
      game.grid.at(row, column) = files.get_record(1, record_argument(record));
      record = record + 1.0f;
    }
  }
  files.close_file(1);
}

}  // namespace qm
