// The orb: its step, its random turns towards the tank, the bounds, the hit and the turn
// back before any cell that is not empty.
#include "play/orb.h"

#include <cmath>

#include "game/game.h"
#include "labyrinth/room_grid.h"
#include "play/cell_ahead.h"

namespace qm {

void move_orb(Game& game) {
  GameState& s = game.state;
  Services& svc = game.svc;

  // A fresh orb always sets off westward.
  if (s.orb_heading >= kOrbIdle) {
    s.orb_heading = 3;
    s.orb_state = kOrbActive;
  }
  erase_orb(game);

  if (s.orb_heading == 1) s.orb_y = s.orb_y - 4;
  if (s.orb_heading == 2) s.orb_y = s.orb_y + 4;
  if (s.orb_heading == 3) s.orb_x = s.orb_x - 4;
  if (s.orb_heading == 4) s.orb_x = s.orb_x + 4;

  // Reseeded from the clock on every step, so the chase differs from run to run.
  svc.random.seed_random(static_cast<double>(svc.clock.seconds_since_midnight()));
  const float d = std::floor(9.0f * svc.random.random_unit());

  // Lopsided on purpose: west or north is tried for four values of d, east or south for two.
  if (d <= 3) {
    if (s.tank_x < s.orb_x) s.orb_heading = 3;
    if (s.tank_y < s.orb_y) s.orb_heading = 1;
  }
  if (d >= 7) {
    if (s.tank_x > s.orb_x) s.orb_heading = 4;
    if (s.tank_y > s.orb_y) s.orb_heading = 2;
  }

  if (s.show_debug == 1) {
    svc.text.set_text_cursor(1, 10);
    svc.text.print_number_line(d);
  }

  // Each bound corrects once; when two apply the y bound, tested last, sets the heading.
  if (s.orb_x > 580) {
    s.orb_x = s.orb_x - 4;
    s.orb_heading = 3;
  }
  if (s.orb_x < 40) {
    s.orb_x = s.orb_x + 4;
    s.orb_heading = 4;
  }
  if (s.orb_y > 405) {
    s.orb_y = s.orb_y - 4;
    s.orb_heading = 1;
  }
  if (s.orb_y < 35) {
    s.orb_y = s.orb_y + 4;
    s.orb_heading = 2;
  }

  svc.screen.put_sprite(s.orb_x, s.orb_y, game.sprite(SpriteId::Tbot02), SpriteAction::Or);
  check_orb_contact(game);
}

void erase_orb(Game& game) {
  const GameState& s = game.state;
  if (s.orb_state != kOrbActive) return;
  game.svc.screen.put_sprite(s.orb_x, s.orb_y, game.sprite(SpriteId::Tbot02), SpriteAction::Xor);
}

void check_orb_contact(Game& game) {
  GameState& s = game.state;
  Services& svc = game.svc;

  if (s.show_debug == 1) svc.screen.plot_point(s.orb_x + 20, s.orb_y + 15, 10);

  const Cell own = cell_of_point(s.orb_x, s.orb_y);
  s.orb_col = own.column;
  s.orb_row = own.row;

  if (s.orb_row == s.tank_row && s.orb_col == s.tank_col) {
    // Blacks out the orb and whatever lies under it, the tank included; the next pass
    // redraws the room.
    svc.screen.fill_box_offset(s.orb_x, s.orb_y, 40, 40, 0);
    s.orb_y = 0;
    s.orb_state = kOrbDestroyed;
    s.orb_heading = kOrbHasStruck;
    s.strength = s.strength - 13;
    svc.screen.put_sprite(220, 463, game.sprite(SpriteId::Energy01), SpriteAction::Copy);
    game.robostat.at(to_index(s.room)) = kOrbGone;
    svc.sound(SoundEvent::OrbStrike);
    return;
  }

  // Only the cell straight ahead is tested: the orb may overlap cells beside its path.
  const auto code = grid_code(game.grid, cell_ahead(own, s.orb_heading));
  if (!code || *code != Empty) {
    if (s.orb_heading == 4) {
      s.orb_heading = 3;
    } else if (s.orb_heading == 3) {
      s.orb_heading = 4;
    } else if (s.orb_heading == 1) {
      s.orb_heading = 2;
    } else if (s.orb_heading == 2) {
      s.orb_heading = 1;
    }
  }
  s.orb_state = kOrbActive;
}

}  // namespace qm
