// The window host itself, in this process, on a virtual display: key events gathered
// between pass starts are handed over one a pass, and a gamepad (SDL's virtual controller,
// plugged in and out while the game runs) gives the keyboard's key strings, which record.
#include "hosts/sdl/sdl_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/fixture_data.h"
#include "x_session.h"

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kUp{'\0', 72};
const std::string kLeft{'\0', 75};
const std::string kRight{'\0', 77};

struct Keys : KeySink {
  std::vector<std::string> got;
  void key_pressed(const KeyPress& press) override { got.push_back(press.key_string); }
};

class SdlPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    display = std::make_unique<VirtualDisplay>(1600, 1200);
    ::setenv("DISPLAY", display->name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // No window of this test has the desktop's focus; SDL would hold the gamepad back.
    ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    WindowOptions options;
    options.record_path = (dir / "recording.txt").string();
    options.heading = "test";
    platform = std::make_unique<SdlPlatform>(std::move(options));
    platform->attach(raster);
  }

  // The keys handed over at one pass start.
  std::vector<std::string> pass() {
    keys.got.clear();
    platform->pass_start(keys, false);
    return keys.got;
  }

  void push_key(SDL_Keycode sym) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.state = SDL_PRESSED;
    SDL_PushEvent(&event);
  }

  std::string recording() {
    std::string error;
    EXPECT_TRUE(platform->finish_recording(error)) << error;
    std::ifstream in(dir / "recording.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir dir;
  std::unique_ptr<VirtualDisplay> display;
  Raster raster;
  std::unique_ptr<SdlPlatform> platform;
  Keys keys;
};

TEST_F(SdlPlatformTest, KeysPressedWithinOnePassAreHandedOverOneAPassInOrder) {
  push_key(SDLK_LEFT);
  push_key(SDLK_UP);
  push_key(SDLK_RIGHT);
  EXPECT_THAT(pass(), ElementsAre(kLeft));
  EXPECT_THAT(pass(), ElementsAre(kUp));
  EXPECT_THAT(pass(), ElementsAre(kRight));
  EXPECT_THAT(pass(), IsEmpty());
  // A wait for a key takes them the same way: one, the rest for what follows.
  push_key(SDLK_LEFT);
  push_key(SDLK_UP);
  keys.got.clear();
  platform->wait_for_key(keys);
  EXPECT_THAT(keys.got, ElementsAre(kLeft));
  EXPECT_THAT(pass(), ElementsAre(kUp));
  const std::string script = recording();
  EXPECT_THAT(script, ::testing::HasSubstr("key left\npasses 1\nkey up\npasses 1\nkey right\n"))
      << script;
  // The wait's key at the wait, the next one before the pass after it.
  EXPECT_THAT(script, ::testing::ContainsRegex("passes 2\nkey left\n(clock [0-9:.]+\n)?key up\n"))
      << script;
}

TEST_F(SdlPlatformTest, AGamepadPluggedInWhileTheGameRunsPlaysAsTheKeyboard) {
  EXPECT_THAT(pass(), IsEmpty());
  const int device = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(device)) << "SDL maps its virtual controller";
  EXPECT_THAT(pass(), IsEmpty()) << "plugged in: no key";
  SDL_Joystick* joystick = SDL_JoystickOpen(device);
  ASSERT_NE(joystick, nullptr) << SDL_GetError();

  // Each button down and up again: one key string per press, the keyboard's.
  auto tap = [&](SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(joystick, button, SDL_PRESSED);
    std::vector<std::string> got = pass();
    SDL_JoystickSetVirtualButton(joystick, button, SDL_RELEASED);
    for (const std::string& key : pass()) got.push_back(key);
    return got;
  };
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT), ElementsAre(kLeft));
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_DPAD_UP), ElementsAre(kUp));
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_A), ElementsAre(" "));
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_X), ElementsAre("S"));
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_START), ElementsAre("P"));
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_BACK), ElementsAre("Q"));
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_B), IsEmpty());
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_THAT(pass(), ElementsAre(kRight));
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
  EXPECT_THAT(pass(), IsEmpty());

  // Out and in again.
  SDL_JoystickClose(joystick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  EXPECT_THAT(pass(), IsEmpty());
  const int again = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(again, 0) << SDL_GetError();
  EXPECT_THAT(pass(), IsEmpty());
  joystick = SDL_JoystickOpen(again);
  ASSERT_NE(joystick, nullptr);
  EXPECT_THAT(tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), ElementsAre(kRight));
  SDL_JoystickClose(joystick);

  const std::string script = recording();
  std::vector<std::string> recorded;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("key ", 0) == 0) recorded.push_back(line.substr(4));
  EXPECT_THAT(recorded, ElementsAre("left", "up", "space", "S", "P", "Q", "right", "right"))
      << script;
}

}  // namespace
}  // namespace qm::test
