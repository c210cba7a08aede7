#include "labyrinth/frame.h"

#include "game/game.h"

namespace qm {

namespace {

// One macro per key set, each drawing the same key outline into its slot.
constexpr const char* kKeyIcons[5] = {
    nullptr,
    "bm 507,468 c10 s4 r5 d2 l2 d5 l2 r2 u2 l2 r2 u3 l3 u2",
    "bm 527,468 c11 s4 r5 d2 l2 d5 l2 r2 u2 l2 r2 u3 l3 u2",
    "bm 547,468 c13 s4 r5 d2 l2 d5 l2 r2 u2 l2 r2 u3 l3 u2",
    "bm 567,468 c14 s4 r5 d2 l2 d5 l2 r2 u2 l2 r2 u3 l3 u2",
};

void put_border_tile(Game& game, float x, float y) {
  game.svc.screen.put_sprite(x, y, game.sprite(SpriteId::Border01), SpriteAction::Xor);
}

}  // namespace

void draw_frame(Game& game) {
  GameState& s = game.state;
  Screen& screen = game.svc.screen;

  screen.fill_box(1, 1, 639, 479, 0);
  screen.fill_box(20, 15, 619, 464, 0);

  // Top and bottom rows. The stop rule is odd but it is what places the tiles; tiles are
  // put with Xor, so every extra put would change the picture.
  float x = 1;
  float y = 1;
  do {
    put_border_tile(game, x, y);
    x = x + 20;
    if (x > 620) {
      x = 1;
      y = y + 464;
    }
  } while (!(y >= 400 && y >= 620));

  // Left and right columns; this walk stops before (620, 451).
  x = 1;
  y = 1;
  do {
    put_border_tile(game, x, y);
    y = y + 15;
    if (y > 465) {
      y = 1;
      x = x + 619;
    }
  } while (!(x >= 600 && y >= 450));

  put_border_tile(game, 1, 1);
  put_border_tile(game, 620, 465);
  put_border_tile(game, 620, 450);

  screen.put_sprite(220, 463, game.sprite(SpriteId::Energy01), SpriteAction::Copy);

  for (int i = 1; i <= 4; ++i) screen.fill_box_offset(483 + 20 * i, 467, 13, 9, 0);

  for (int i = 1; i <= 4; ++i)
    if (s.key_state[i] > kKeyNotFound) screen.run_draw_macro(kKeyIcons[i]);
}

void draw_strength_bar(Game& game) {
  GameState& s = game.state;
  if (s.show_debug == 1) {
    game.svc.text.set_text_cursor(1, 65);
    game.svc.text.print_text("strength:");
    game.svc.text.print_number_line(s.strength);
  }
  if (s.strength < 1) s.game_event = kEventStrengthOut;
  game.svc.screen.fill_box_offset(286, 467, s.strength, 6, s.strength > 30 ? 10 : 12);
}

}  // namespace qm
