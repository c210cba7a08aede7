#pragma once

namespace qm {
struct Game;
inline constexpr const char* kSaveFile = "savegame.001";
inline constexpr const char* kOrbTableFile = "robostat.001";
[[noreturn]] void ask_save_and_quit(Game& game);
// Finishes or removes what a save cut short by a crash left beside the pair.
void tidy_saved_game(Game& game);
void save_game(Game& game);
void restore_game(Game& game);
}  // namespace qm
