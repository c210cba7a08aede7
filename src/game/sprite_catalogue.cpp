/*
 * Ties each picture slot to its file name and its capacity in 16-bit words. The lookup uses the
 * id's number as the index into the table, so the rows must stand in the order of the SpriteId
 * enumerators.
 */
#include "game/sprite_catalogue.h"

namespace qm {

const std::array<SpriteSlotInfo, kSpriteCount>& sprite_slots() {
  // Built on the first call and kept until the program ends, so references into it stay good.
  static const std::array<SpriteSlotInfo, kSpriteCount> slots = {{
      {SpriteId::Key01, "key01.001", 1521},       {SpriteId::Key02, "key02.001", 1521},
      {SpriteId::Key03, "key03.001", 1521},       {SpriteId::Key04, "key04.001", 1521},
      {SpriteId::DoorY, "door_y.001", 1521},      {SpriteId::DoorM, "door_m.001", 1521},
      {SpriteId::DoorG, "door_g.001", 1521},      {SpriteId::DoorP, "door_p.001", 1521},
      {SpriteId::Tankn, "tankn.001", 1400},       {SpriteId::Tanke, "tanke.001", 1400},
      {SpriteId::Tanks, "tanks.001", 1400},       {SpriteId::Tankw, "tankw.001", 1400},
      {SpriteId::Tbot02, "tbot02.001", 1400},     {SpriteId::Hwall01, "hwall01.001", 1521},
      {SpriteId::Vwall01, "vwall01.001", 1521},   {SpriteId::Hwall02, "hwall02.001", 1521},
      {SpriteId::Vwall02, "vwall02.001", 1521},   {SpriteId::Sqwall01, "sqwall01.001", 1521},
      {SpriteId::Sqwall02, "sqwall02.001", 1521}, {SpriteId::Sqwall03, "sqwall03.001", 1521},
      {SpriteId::Sqwall04, "sqwall04.001", 1521}, {SpriteId::Border01, "border01.001", 1056},
      {SpriteId::Qmzkeys1, "qmzkeys1.001", 4982}, {SpriteId::Energy01, "energy01.001", 1739},
      {SpriteId::Exit01, "exit01.001", 1521},     {SpriteId::Title1, "title1.123", 11606},
      {SpriteId::Title2, "title2.123", 12443},    {SpriteId::Menu01, "menu01.123", 10657},
  }};
  return slots;
}

// Compares no ids: Key02 has the value 1 and so reads the second row. A row moved without its
// enumerator would give another picture's file and capacity.
const SpriteSlotInfo& slot_info(SpriteId id) {
  return sprite_slots()[static_cast<int>(id)];
}

}  // namespace qm
