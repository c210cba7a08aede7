#pragma once

namespace qm {
struct Game;
// Blacks out the screen, tiles the border, puts the status picture, key slots and icons.
void draw_frame(Game& game);
// The strength bar; raises the strength-out event below 1.
void draw_strength_bar(Game& game);
}  // namespace qm
