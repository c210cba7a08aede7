/*
 * move_orb runs the other two: erase first, contact test last.
 */
#pragma once

namespace qm {
struct Game;
void move_orb(Game& game);
void erase_orb(Game& game);
void check_orb_contact(Game& game);
}  // namespace qm
