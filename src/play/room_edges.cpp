// Crossing the edges of the play area into the neighbouring room; the map's outer edges
// refuse the move.
#include "play/room_edges.h"

#include <algorithm>
#include <array>

#include "game/game.h"
#include "play/tank_pictures.h"

namespace qm {

namespace {

// The map's outer columns and rows. 101 stands in the west list as well; nothing else
// guards rooms off the map.
constexpr std::array<float, 11> kWestRefused = {1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 101};
constexpr std::array<float, 10> kEastRefused = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
constexpr std::array<float, 10> kNorthRefused = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr std::array<float, 10> kSouthRefused = {91, 92, 93, 94, 95, 96, 97, 98, 99, 100};

template <std::size_t N>
bool listed(const std::array<float, N>& rooms, float room) {
  return std::find(rooms.begin(), rooms.end(), room) != rooms.end();
}

}  // namespace

void check_room_edges(Game& game) {
  GameState& s = game.state;

  // The four tests are independent: crossing a corner makes two moves in one call. The new
  // positions lie on the strict thresholds, so no move is undone by the opposite test.
  if (s.tank_x < 26 && !listed(kWestRefused, s.room)) {
    s.room = s.room - 1;
    erase_tank(game);
    s.tank_x = 574;
    s.game_event = kEventRoomLeft;
  }
  if (s.tank_x > 574 && !listed(kEastRefused, s.room)) {
    s.room = s.room + 1;
    erase_tank(game);
    s.tank_x = 26;
    s.game_event = kEventRoomLeft;
  }
  if (s.tank_y < 23 && !listed(kNorthRefused, s.room)) {
    s.room = s.room - 10;
    erase_tank(game);
    s.tank_y = 415;
    s.game_event = kEventRoomLeft;
  }
  if (s.tank_y > 415) {
    // Toggled before the list test, on every call past the threshold: it takes the picture
    // of the room entry off, or puts it back when a redraw has already removed it.
    if (s.room == 55) {
      game.svc.screen.put_sprite(250, 180, game.sprite(SpriteId::Qmzkeys1), SpriteAction::Xor);
    }
    if (!listed(kSouthRefused, s.room)) {
      s.room = s.room + 10;
      erase_tank(game);
      s.tank_y = 23;
      s.game_event = kEventRoomLeft;
    }
  }

  if (s.show_debug == 1) {
    Text& text = game.svc.text;
    text.set_text_cursor(1, 25);
    text.print_text(" Grid:");
    text.print_number(s.room);
    text.print_text("Row:");
    text.print_number(s.tank_y);
    text.print_text("Column");
    text.print_number_line(s.tank_x);
  }
}

}  // namespace qm
