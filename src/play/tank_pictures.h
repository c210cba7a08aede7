// The tank's four pictures, for its moves and for the room changes that take it off.
#pragma once

#include "game/game_state.h"
#include "game/sprite_catalogue.h"

namespace qm {
struct Game;
// The picture of a facing.
SpriteId tank_picture(Direction direction);
// Puts the picture of the current facing with Xor; nothing for facing 9.
void erase_tank(Game& game);
}  // namespace qm
