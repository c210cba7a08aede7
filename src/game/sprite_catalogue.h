// The 28 picture slots: their files, load order and capacities.
#pragma once

#include <array>
#include <string_view>

#include "services/sprite.h"

namespace qm {

// In load order.
enum class SpriteId {
  key01,
  key02,
  key03,
  key04,
  door_y,
  door_m,
  door_g,
  door_p,
  tankn,
  tanke,
  tanks,
  tankw,
  tbot02,
  hwall01,
  vwall01,
  hwall02,
  vwall02,
  sqwall01,
  sqwall02,
  sqwall03,
  sqwall04,
  border01,
  qmzkeys1,
  energy01,
  exit01,
  title1,
  title2,
  menu01,
};
inline constexpr int kSpriteCount = 28;

struct SpriteSlotInfo {
  SpriteId id;
  std::string_view file_name;  // "key01.001"
  int capacity;                // 16-bit words
};

// The 28 slots in load order.
const std::array<SpriteSlotInfo, kSpriteCount>& sprite_slots();
const SpriteSlotInfo& slot_info(SpriteId id);

class SpriteCatalogue {
 public:
  Sprite& operator[](SpriteId id) { return slots_[static_cast<int>(id)]; }
  const Sprite& operator[](SpriteId id) const { return slots_[static_cast<int>(id)]; }

 private:
  std::array<Sprite, kSpriteCount> slots_;
};

}  // namespace qm
