/*
 * Draws the closing screen of a won or lost game from a small record of texts, sprite and ending,
 * waits for one key and ends the program, so neither function returns to its caller.
 */
#include <string_view>

#include "game/game.h"
#include "play/end_screens.h"

namespace qm {

namespace {

struct EndScreen {
  std::string_view headline;
  std::string_view last_line;
  SpriteId picture;
  Ending why;
};

[[noreturn]] void show_end_screen(Game& game, const EndScreen& screen) {
  Text& text = game.svc.text;
  game.svc.screen.set_screen_mode(7);
  text.set_text_color(9);
  game.svc.screen.clear_screen();
  text.set_text_cursor(5, 15);
  text.print_text_line(screen.headline);
  text.set_text_cursor(15, 3);
  text.print_text_line("    GENERAL KROMM WILL BE BACK!");
  text.set_text_cursor(16, 3);
  text.print_text_line(screen.last_line);
  game.svc.screen.put_sprite(130, 55, game.sprite(screen.picture), SpriteAction::Xor);
  // Holds the picture until a key is pressed. end_program follows at once, so without this wait
  // nobody could read it.
  game.svc.keyboard.wait_key();
  game.svc.end_program(screen.why);
}

}  // namespace

void show_win_screen(Game& game) {
  show_end_screen(game,
                  {"YOU WIN!!!", "       IN EPISODES 2 AND 3...", SpriteId::Tankn, Ending::Win});
}

void show_lose_screen(Game& game) {
  // The headline is the game's own, spelling included.
  show_end_screen(game, {"YOU LOOSE !", "       ", SpriteId::Tbot02, Ending::Lose});
}

}  // namespace qm
