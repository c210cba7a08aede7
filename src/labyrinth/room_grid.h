// Reading the current room's grid from the room file.
#pragma once

#include "game/room_grid.h"

namespace qm {

struct Game;

void load_room_grid(Game& game);

}  // namespace qm
