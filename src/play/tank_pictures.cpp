/*
 * Maps a facing to its tank sprite and toggles that sprite at the tank's position, which removes a
 * drawn tank or draws a missing one.
 */
#include "play/tank_pictures.h"

#include "game/game.h"

namespace qm {

SpriteId tank_picture(Direction direction) {
  switch (direction) {
    case Direction::North:
      return SpriteId::Tankn;
    case Direction::South:
      return SpriteId::Tanks;
    case Direction::West:
      return SpriteId::Tankw;
    case Direction::East:
      return SpriteId::Tanke;
  }
  return SpriteId::Tanks;
}

void erase_tank(Game& game) {
  const float facing = game.state.tank_facing;
  // Keeps a facing outside 1 to 4 from being cast to a Direction.
  if (!(facing == 1 || facing == 2 || facing == 3 || facing == 4)) return;
  const SpriteId picture = tank_picture(static_cast<Direction>(to_index(facing)));
  game.svc.screen.put_sprite(game.state.tank_x, game.state.tank_y, game.sprite(picture),
                             SpriteAction::Xor);
}

}  // namespace qm
