#include "labyrinth/room_drawing.h"

#include <cmath>
#include <optional>

#include "game/game.h"
#include "labyrinth/room_grid.h"

namespace qm {

namespace {

constexpr float kFirstCellX = 20;
constexpr float kFirstCellY = 15;
constexpr float kCellSize = 50;

// The orb table entry of the current room. A room outside the table can only come from a
// doctored save, which the restore refuses; should one slip through, it fails loudly rather
// than reading beside the table.
std::int16_t robostat_entry(const Game& game) {
  const IntArray& table = game.robostat;
  // Rounded in double first: a huge room number must not overflow the conversion.
  const double index = std::nearbyint(static_cast<double>(game.state.room));
  if (table.size() == 0 || !(index >= table.lower_bound() && index <= table.upper_bound()))
    raise(err::illegal_function_call, ErrorSite::RestoreGame, "orb table index");
  return table.at(static_cast<int>(index));
}

struct KeySetTile {
  std::int16_t code;
  int key_set;
  SpriteId picture;
};

// Doors and keys by key set; the pairing is not in code order.
constexpr KeySetTile kDoors[] = {
    {DoorG, 1, SpriteId::DoorG},
    {DoorM, 2, SpriteId::DoorM},
    {DoorP, 3, SpriteId::DoorP},
    {DoorY, 4, SpriteId::DoorY},
};
constexpr KeySetTile kKeys[] = {
    {Key01, 3, SpriteId::Key01},
    {Key02, 1, SpriteId::Key02},
    {Key03, 2, SpriteId::Key03},
    {Key04, 4, SpriteId::Key04},
};

// Codes whose cell always shows one picture.
std::optional<SpriteId> plain_picture(std::int16_t code) {
  switch (code) {
    case SqWall01:
      return SpriteId::Sqwall01;
    case SqWall02:
      return SpriteId::Sqwall02;
    case SqWall03:
      return SpriteId::Sqwall03;
    case SqWall04:
      return SpriteId::Sqwall04;
    case HWall01:
      return SpriteId::Hwall01;
    case VWall01:
      return SpriteId::Vwall01;
    case HWall02:
      return SpriteId::Hwall02;
    case VWall02:
      return SpriteId::Vwall02;
    case Exit:
      return SpriteId::Exit01;
    default:
      return std::nullopt;
  }
}

// The drawing cursor: the top-left corner of the cell being drawn.
struct Cursor {
  float x = 0;
  float y = 0;
};

void put_cell(Game& game, SpriteId picture, Cursor at) {
  game.svc.screen.put_sprite(at.x, at.y, game.sprite(picture), SpriteAction::Copy);
}

void draw_cell(Game& game, std::int16_t& cell, Cursor at) {
  GameState& s = game.state;
  const std::int16_t code = cell;

  if (code == Empty) {
    // One pixel larger than the cell on every side.
    game.svc.screen.fill_box_offset(at.x - 1, at.y - 1, 51, 51, 0);
    return;
  }
  if (const std::optional<SpriteId> picture = plain_picture(code)) {
    put_cell(game, *picture, at);
    return;
  }
  for (const KeySetTile& door : kDoors) {
    if (code != door.code) continue;
    const float state = s.key_state[door.key_set];
    if (state < kKeyUsed) put_cell(game, door.picture, at);
    if (state == kKeyUsed) cell = Empty;
    return;
  }
  for (const KeySetTile& key : kKeys) {
    if (code != key.code) continue;
    const float state = s.key_state[key.key_set];
    if (code == Key01) {
      if (state == kKeyNotFound) put_cell(game, key.picture, at);
      if (state == kKeyCarried) cell = Empty;
    } else {
      if (state == kKeyCarried) cell = Empty;
      if (state == kKeyNotFound) put_cell(game, key.picture, at);
    }
    return;
  }
  if (code == OrbStart) {
    if (robostat_entry(game) == kOrbAlive && s.orb_heading < kOrbHasStruck) {
      put_cell(game, SpriteId::Tbot02, at);
      s.orb_y = at.y;
      s.orb_x = at.x;
    }
    return;
  }
  // Any other value means nothing and shows nothing.
}

}  // namespace

void draw_room(Game& game) {
  GameState& s = game.state;
  Cursor at{kFirstCellX, kFirstCellY};
  s.orb_y = 0;
  s.orb_x = 0;
  game.svc.screen.put_sprite(220, 463, game.sprite(SpriteId::Energy01), SpriteAction::Copy);

  for (int row = 1; row <= kGridRows; ++row) {
    for (int column = 1; column <= kGridColumns; ++column) {
      draw_cell(game, game.grid.at(row, column), at);
      at.x = at.x + kCellSize;
    }
    at.x = kFirstCellX;
    at.y = at.y + kCellSize;
  }
}

}  // namespace qm
