#pragma once

namespace qm {
struct Game;
// The story's two pages; returns to the menu.
void show_story(Game& game);
}  // namespace qm
