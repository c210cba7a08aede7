// The win and lose screens: each ends the program after one key.
#pragma once

namespace qm {
struct Game;
[[noreturn]] void show_win_screen(Game& game);
[[noreturn]] void show_lose_screen(Game& game);
}  // namespace qm
