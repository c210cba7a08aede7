#pragma once

namespace qm {
struct Game;
// The story's two pages; returns to the menu.
void show_story(Game& game);
[[noreturn]] void show_win_screen(Game& game);
[[noreturn]] void show_lose_screen(Game& game);
}  // namespace qm
