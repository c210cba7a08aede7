#include <string>

#include "game/game.h"
#include "saves/saved_game.h"
#include "shell/screens.h"
#include "shell/start_up.h"

namespace qm {

void show_title_screen(Game& game) {
  Screen& screen = game.svc.screen;
  Text& text = game.svc.text;

  screen.set_screen_mode(12);
  screen.clear_screen();
  screen.fill_box(1, 1, 638, 478, 1);
  screen.fill_box(10, 10, 630, 470, 4);
  screen.fill_box(18, 18, 622, 462, 0);
  screen.put_sprite(135, 105, game.sprite(SpriteId::Title1), SpriteAction::Or);
  screen.put_sprite(135, 221, game.sprite(SpriteId::Title2), SpriteAction::Or);

  // No colour of its own: 15 the first time, the story's 11 after it.
  text.set_text_cursor(26, 25);
  text.print_text_line("EPISODE 1: Quellmarsh");
  text.set_text_color(14);
  text.set_text_cursor(27, 40);
  text.print_text_line("v1.1");
  text.set_text_color(15);

  // The key that ends the wait stays queued for the menu.
  game.svc.keyboard.wait_key();
  screen.put_sprite(220, 140, game.sprite(SpriteId::Menu01), SpriteAction::Copy);
}

void run_main_menu(Game& game) {
  Keyboard& keyboard = game.svc.keyboard;
  for (;;) {
    // Polling an empty buffer again and again finds nothing until a key arrives, so the
    // loop sleeps until one does.
    keyboard.wait_until_key_queued();
    const std::string menu_key = keyboard.poll_key();
    if (menu_key == "1") {
      start_new_game(game);
    } else if (menu_key == "2") {
      restore_game(game);
      set_up_game(game);
    } else if (menu_key == "3") {
      show_story(game);
      show_title_screen(game);
    } else if (menu_key == "4") {
      game.svc.screen.set_screen_mode(9);
      game.svc.screen.clear_screen();
      game.svc.end_program(Ending::Menu);
    }
  }
}

}  // namespace qm
