#pragma once

namespace qm {
struct Game;
// Creates the slots and tables, loads the pictures, then title and menu for ever.
[[noreturn]] void start_up(Game& game);
void show_title_screen(Game& game);
[[noreturn]] void run_main_menu(Game& game);
[[noreturn]] void start_new_game(Game& game);
[[noreturn]] void set_up_game(Game& game);
}  // namespace qm
