// The 28 picture slots: their files, load order and capacities.
#pragma once

#include <array>
#include <string_view>

#include "services/sprite.h"

namespace qm {

// In load order.
enum class SpriteId {
  Key01,
  Key02,
  Key03,
  Key04,
  DoorY,
  DoorM,
  DoorG,
  DoorP,
  Tankn,
  Tanke,
  Tanks,
  Tankw,
  Tbot02,
  Hwall01,
  Vwall01,
  Hwall02,
  Vwall02,
  Sqwall01,
  Sqwall02,
  Sqwall03,
  Sqwall04,
  Border01,
  Qmzkeys1,
  Energy01,
  Exit01,
  Title1,
  Title2,
  Menu01,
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
