#include "game/sprite_catalogue.h"

namespace qm {

const std::array<SpriteSlotInfo, kSpriteCount>& sprite_slots() {
  static const std::array<SpriteSlotInfo, kSpriteCount> slots = {{
      {SpriteId::key01, "key01.001", 1521},       {SpriteId::key02, "key02.001", 1521},
      {SpriteId::key03, "key03.001", 1521},       {SpriteId::key04, "key04.001", 1521},
      {SpriteId::door_y, "door_y.001", 1521},     {SpriteId::door_m, "door_m.001", 1521},
      {SpriteId::door_g, "door_g.001", 1521},     {SpriteId::door_p, "door_p.001", 1521},
      {SpriteId::tankn, "tankn.001", 1400},       {SpriteId::tanke, "tanke.001", 1400},
      {SpriteId::tanks, "tanks.001", 1400},       {SpriteId::tankw, "tankw.001", 1400},
      {SpriteId::tbot02, "tbot02.001", 1400},     {SpriteId::hwall01, "hwall01.001", 1521},
      {SpriteId::vwall01, "vwall01.001", 1521},   {SpriteId::hwall02, "hwall02.001", 1521},
      {SpriteId::vwall02, "vwall02.001", 1521},   {SpriteId::sqwall01, "sqwall01.001", 1521},
      {SpriteId::sqwall02, "sqwall02.001", 1521}, {SpriteId::sqwall03, "sqwall03.001", 1521},
      {SpriteId::sqwall04, "sqwall04.001", 1521}, {SpriteId::border01, "border01.001", 1056},
      {SpriteId::qmzkeys1, "qmzkeys1.001", 4982}, {SpriteId::energy01, "energy01.001", 1739},
      {SpriteId::exit01, "exit01.001", 1521},     {SpriteId::title1, "title1.123", 11606},
      {SpriteId::title2, "title2.123", 12443},    {SpriteId::menu01, "menu01.123", 10657},
  }};
  return slots;
}

const SpriteSlotInfo& slot_info(SpriteId id) {
  return sprite_slots()[static_cast<int>(id)];
}

}  // namespace qm
