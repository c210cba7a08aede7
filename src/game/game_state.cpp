#include "game/game_state.h"

#include <cmath>

namespace qm {

int to_index(float value) {
  // nearbyint follows the default rounding mode: to nearest, ties to even.
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace qm
