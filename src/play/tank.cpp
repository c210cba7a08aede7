// What the tank meets in the cell ahead, and the colour probes that undo a step.
#include "play/tank.h"

#include <array>

#include "game/game.h"
#include "labyrinth/frame.h"
#include "labyrinth/room_drawing.h"
#include "labyrinth/room_grid.h"
#include "play/cell_ahead.h"
#include "play/end_screens.h"

namespace qm {

namespace {

void redraw_screen(Game& game) {
  draw_frame(game);
  draw_room(game);
}

// A key taken: its cell emptied, the whole screen drawn again with the key icon.
void take_key(Game& game, std::int16_t& cell, int key_set) {
  cell = Empty;
  game.svc.screen.clear_screen();
  game.state.key_state[key_set] = kKeyCarried;
  redraw_screen(game);
  game.svc.sound(SoundEvent::KeyTaken, key_set);
}

// A door for which the key is carried opens; true when it did.
bool open_door(Game& game, std::int16_t& cell, int key_set) {
  float& state = game.state.key_state[key_set];
  if (state != kKeyCarried) return false;
  state = kKeyUsed;
  cell = Empty;
  game.svc.screen.clear_screen();
  redraw_screen(game);
  game.svc.sound(SoundEvent::DoorOpened, key_set);
  return true;
}

void run_probes(Game& game) {
  GameState& s = game.state;
  std::array<int, 8> colours{};
  for (std::size_t i = 0; i < kProbePoints.size(); ++i) {
    colours[i] =
        game.svc.screen.read_pixel(s.tank_x + kProbePoints[i].dx, s.tank_y + kProbePoints[i].dy);
  }
  for (int colour : colours) {
    if (colour != 0) {
      s.tank_x = s.prev_tank_x;
      s.tank_y = s.prev_tank_y;
    }
  }
}

}  // namespace

void check_tank_move(Game& game) {
  GameState& s = game.state;
  const Cell own = cell_of_point(s.tank_x, s.tank_y);
  // Stored before any push-back: the orb's hit test uses the stepped cell.
  s.tank_row = own.row;
  s.tank_col = own.column;

  const Cell ahead = cell_ahead(own, s.tank_facing);
  if (grid_code(game.grid, ahead)) {
    std::int16_t& cell = game.grid.at(static_cast<int>(ahead.row), static_cast<int>(ahead.column));
    switch (cell) {
      case Key01:
        take_key(game, cell, 3);
        return;
      case Key02:
        take_key(game, cell, 1);
        return;
      case Key03:
        take_key(game, cell, 2);
        return;
      case Key04:
        // Unlike the other keys, this one still lets a wall beside the tank undo the step.
        take_key(game, cell, 4);
        break;
      case DoorG:
        if (open_door(game, cell, 1)) return;
        break;
      case DoorM:
        if (open_door(game, cell, 2)) return;
        break;
      case DoorP:
        if (open_door(game, cell, 3)) return;
        break;
      case DoorY:
        if (open_door(game, cell, 4)) return;
        break;
      default:
        break;
      case Exit:
        cell = Empty;
        game.svc.sound(SoundEvent::Win);
        show_win_screen(game);
    }
  }
  run_probes(game);
}

}  // namespace qm
