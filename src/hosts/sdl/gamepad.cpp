/*
 * Turns controller buttons and left-stick motion into key presses. Buttons go through a fixed
 * table without state, while the stick keeps the last direction of each axis, so that only a
 * change into a direction gives a key.
 */
#include "hosts/sdl/gamepad.h"

#include <string>

#include "services/key_codes.h"

namespace qm {
namespace {

KeyPress arrow(char scan_code) {
  return KeyPress{extended_key(scan_code)};
}

// The direction an axis stands in, given where it stood.
int direction(int value, int was) {
  if (value >= StickTranslator::kPushed) return 1;
  if (value <= -StickTranslator::kPushed) return -1;
  // Between the two thresholds the old direction stands: after 17000 gave 1, 12000 still gives 1
  // and 7999 gives 0, and from there 12000 stays 0.
  if (value > -StickTranslator::kReleased && value < StickTranslator::kReleased) return 0;
  return was;
}

}  // namespace

std::optional<KeyPress> map_gamepad_button(SDL_GameControllerButton button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return arrow(kScanUp);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return arrow(kScanDown);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return arrow(kScanLeft);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return arrow(kScanRight);
    case SDL_CONTROLLER_BUTTON_A:
      return KeyPress{" "};
    case SDL_CONTROLLER_BUTTON_X:
      return KeyPress{"S"};
    case SDL_CONTROLLER_BUTTON_START:
      return KeyPress{"P"};
    case SDL_CONTROLLER_BUTTON_BACK:
      return KeyPress{"Q"};
    default:
      return std::nullopt;
  }
}

std::optional<KeyPress> StickTranslator::axis_moved(SDL_GameControllerAxis axis, int value) {
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
    const int now = direction(value, x_);
    // A swing straight from left to right is a push too; a return to 0 gives no key but lets the
    // same direction fire again.
    const bool pushed = now != 0 && now != x_;
    x_ = now;
    if (pushed) return arrow(now < 0 ? kScanLeft : kScanRight);
  } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    const int now = direction(value, y_);
    const bool pushed = now != 0 && now != y_;
    y_ = now;
    if (pushed) return arrow(now < 0 ? kScanUp : kScanDown);
  }
  return std::nullopt;
}

}  // namespace qm
