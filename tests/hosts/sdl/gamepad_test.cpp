// The gamepad's buttons and stick as the keyboard's key strings.
#include "hosts/sdl/gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Checks how gamepad input becomes key strings. Buttons go through map_gamepad_button, which keeps
// no state, while stick positions go through a StickTranslator, which remembers the direction held
// so that one push gives one press. The arrows are two characters, a NUL and a scan code, the same
// as the keyboard gives.
const std::string kUp{'\0', 72};
const std::string kDown{'\0', 80};
const std::string kLeft{'\0', 75};
const std::string kRight{'\0', 77};

// An empty key means that the button gives no press at all, which is not the same as a press with
// an empty key string.
struct ButtonCase {
  SDL_GameControllerButton button;
  const char* name;
  std::optional<std::string> key;
};

TEST(Gamepad, ButtonsGiveTheKeyboardsKeyStrings) {
  const std::vector<ButtonCase> cases = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, "d-pad up", kUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "d-pad down", kDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "d-pad left", kLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "d-pad right", kRight},
      {SDL_CONTROLLER_BUTTON_A, "A", " "},
      {SDL_CONTROLLER_BUTTON_X, "X", "S"},
      {SDL_CONTROLLER_BUTTON_START, "Start", "P"},
      {SDL_CONTROLLER_BUTTON_BACK, "Back", "Q"},
      {SDL_CONTROLLER_BUTTON_B, "B", std::nullopt},
      {SDL_CONTROLLER_BUTTON_Y, "Y", std::nullopt},
      {SDL_CONTROLLER_BUTTON_GUIDE, "Guide", std::nullopt},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "left shoulder", std::nullopt},
  };
  for (const ButtonCase& c : cases) {
    const auto press = map_gamepad_button(c.button);
    // An ASSERT, because *c.key below may only be read when both sides agree that there is a key.
    ASSERT_EQ(press.has_value(), c.key.has_value()) << c.name;
    if (press) {
      EXPECT_EQ(press->key_string, *c.key) << c.name;
    }
  }
}

// The key strings a run of stick positions gives.
std::vector<std::string> stick(SDL_GameControllerAxis axis, const std::vector<int>& values) {
  // One translator for the whole run, as each result depends on the positions before it; a new one
  // per call starts with the stick at rest.
  StickTranslator translator;
  std::vector<std::string> keys;
  for (int value : values)
    if (auto press = translator.axis_moved(axis, value)) keys.push_back(press->key_string);
  return keys;
}

TEST(Gamepad, TheLeftStickGivesAnArrowEachTimeItIsPushedIntoADirection) {
  using V = std::vector<std::string>;
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_LEFTX, {0, 20000, 32767, 30000}), V{kRight})
      << "held: one press";
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_LEFTX, {-20000, 0, -20000}), (V{kLeft, kLeft}));
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_LEFTX, {-32768, 32767}), (V{kLeft, kRight}));
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_LEFTY, {-20000, 20000}), (V{kUp, kDown}));
  // Near the edge of pushed it does not chatter: it must come back past the middle first.
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_LEFTX, {17000, 15000, 17000, 12000, 17000}), V{kRight});
  // 17000 pushes and 7000 lets go, so the second 17000 counts again. In the run above, 12000 was
  // not far enough back to let go.
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_LEFTX, {17000, 7000, 17000}), (V{kRight, kRight}));
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_LEFTX, {10000, -10000, 15999}), V{}) << "play in the middle";
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_RIGHTX, {32767}), V{}) << "the right stick is no key";
  EXPECT_EQ(stick(SDL_CONTROLLER_AXIS_TRIGGERLEFT, {32767}), V{});
}

}  // namespace
}  // namespace qm
