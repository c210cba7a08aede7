/*
 * Picks the tank's picture for a direction, and takes the tank off the screen by putting its
 * picture there again with Xor.
 */
#include "game/tank_pictures.h"

#include "game/game.h"

namespace qm {

SpriteId tank_picture(Direction direction) {
  switch (direction) {
    case Direction::north:
      return SpriteId::tankn;
    case Direction::south:
      return SpriteId::tanks;
    case Direction::west:
      return SpriteId::tankw;
    case Direction::east:
      return SpriteId::tanke;
  }
  return SpriteId::tanks;
}

// Works only while tank_x, tank_y and tank_facing are still those the tank was drawn with, so it
// must run before they change.
void erase_tank(Game& game) {
  const float facing = game.state.tank_facing;
  SpriteId picture;
  if (facing == 1) {
    picture = SpriteId::tankn;
  } else if (facing == 2) {
    picture = SpriteId::tanks;
  } else if (facing == 3) {
    picture = SpriteId::tankw;
  } else if (facing == 4) {
    picture = SpriteId::tanke;
  } else {
    // A facing of 9, before the first move, puts nothing.
    return;
  }
  game.svc.screen.put_sprite(game.state.tank_x, game.state.tank_y, game.sprite(picture),
                             SpriteAction::Xor);
}

}  // namespace qm
