// Key events of the window as the game's key presses.
#include "hosts/sdl/key_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

struct PressCase {
  const char* what;
  KeyDown key;
  std::string key_string;
};

TEST(KeyMapping, KeysWithoutACharacterGiveTheirKeyStrings) {
  const Uint16 numlock = KMOD_NUM;
  const PressCase cases[] = {
      {"up", {SDLK_UP, KMOD_NONE, false}, ext(72)},
      {"down", {SDLK_DOWN, KMOD_NONE, false}, ext(80)},
      {"left", {SDLK_LEFT, KMOD_NONE, false}, ext(75)},
      {"right", {SDLK_RIGHT, KMOD_NONE, false}, ext(77)},
      {"held right repeats", {SDLK_RIGHT, KMOD_NONE, true}, ext(77)},
      {"shifted arrow", {SDLK_UP, KMOD_LSHIFT, false}, ext(72)},
      {"keypad 8 without numlock", {SDLK_KP_8, KMOD_NONE, false}, ext(72)},
      {"keypad 2 without numlock", {SDLK_KP_2, KMOD_NONE, false}, ext(80)},
      {"keypad 4 without numlock", {SDLK_KP_4, KMOD_NONE, false}, ext(75)},
      {"keypad 6 without numlock", {SDLK_KP_6, KMOD_NONE, false}, ext(77)},
      {"enter", {SDLK_RETURN, KMOD_NONE, false}, "\r"},
      {"keypad enter", {SDLK_KP_ENTER, numlock, false}, "\r"},
      {"escape", {SDLK_ESCAPE, KMOD_NONE, false}, "\x1b"},
      {"backspace", {SDLK_BACKSPACE, KMOD_NONE, false}, "\b"},
      {"tab", {SDLK_TAB, KMOD_NONE, false}, "\t"},
      {"ctrl+c", {SDLK_c, KMOD_LCTRL, false}, "\x03"},
      {"right ctrl+c", {SDLK_c, KMOD_RCTRL, false}, "\x03"},
      {"ctrl+x: a key without a key string", {SDLK_x, KMOD_LCTRL, false}, ""},
      {"F2", {SDLK_F2, KMOD_NONE, false}, ""},
      {"Home", {SDLK_HOME, KMOD_NONE, false}, ""},
      {"Delete", {SDLK_DELETE, KMOD_NONE, false}, ""},
      {"keypad 5 without numlock", {SDLK_KP_5, KMOD_NONE, false}, ""},
  };
  for (const auto& c : cases) {
    const KeyDownOutcome outcome = map_key_down(c.key);
    EXPECT_EQ(outcome.action, KeyDownAction::press) << c.what;
    EXPECT_EQ(outcome.press.key_string, c.key_string) << c.what;
  }
}

TEST(KeyMapping, PrintableKeysWaitForTheirTextAndWindowKeysNeverReachTheGame) {
  struct Case {
    const char* what;
    KeyDown key;
    KeyDownAction action;
  };
  const Case cases[] = {
      {"a", {SDLK_a, KMOD_NONE, false}, KeyDownAction::none},
      {"shift+a", {SDLK_a, KMOD_LSHIFT, false}, KeyDownAction::none},
      {"space", {SDLK_SPACE, KMOD_NONE, false}, KeyDownAction::none},
      {"digit", {SDLK_1, KMOD_NONE, false}, KeyDownAction::none},
      {"keypad 8 with numlock", {SDLK_KP_8, KMOD_NUM, false}, KeyDownAction::none},
      {"keypad plus", {SDLK_KP_PLUS, KMOD_NONE, false}, KeyDownAction::none},
      {"a letter of another layout", {0xF6, KMOD_NONE, false}, KeyDownAction::none},
      {"F11", {SDLK_F11, KMOD_NONE, false}, KeyDownAction::toggle_fullscreen},
      {"alt+enter", {SDLK_RETURN, KMOD_LALT, false}, KeyDownAction::toggle_fullscreen},
      {"alt+keypad enter", {SDLK_KP_ENTER, KMOD_RALT, false}, KeyDownAction::toggle_fullscreen},
      {"held F11", {SDLK_F11, KMOD_NONE, true}, KeyDownAction::none},
      {"held alt+enter", {SDLK_RETURN, KMOD_LALT, true}, KeyDownAction::none},
      {"F12", {SDLK_F12, KMOD_NONE, false}, KeyDownAction::screenshot},
      {"held F12", {SDLK_F12, KMOD_NONE, true}, KeyDownAction::none},
      {"F9", {SDLK_F9, KMOD_NONE, false}, KeyDownAction::toggle_mute},
      {"shift+F9", {SDLK_F9, KMOD_LSHIFT, false}, KeyDownAction::toggle_mute},
      {"held F9", {SDLK_F9, KMOD_NONE, true}, KeyDownAction::none},
      {"F1", {SDLK_F1, KMOD_NONE, false}, KeyDownAction::show_help},
      {"held F1", {SDLK_F1, KMOD_NONE, true}, KeyDownAction::none},
  };
  for (const auto& c : cases) {
    const KeyDownOutcome outcome = map_key_down(c.key);
    EXPECT_EQ(outcome.action, c.action) << c.what;
    EXPECT_THAT(outcome.press.key_string, IsEmpty()) << c.what;
  }
}

std::vector<std::string> strings(const std::vector<KeyPress>& presses) {
  std::vector<std::string> out;
  for (const auto& press : presses) out.push_back(press.key_string);
  return out;
}

TEST(KeyMapping, TextInputGivesOnePressPerAsciiCharacterWithItsCase) {
  EXPECT_THAT(strings(map_text_input("a")), ElementsAre("a"));
  EXPECT_THAT(strings(map_text_input("Q")), ElementsAre("Q"));
  EXPECT_THAT(strings(map_text_input(" ")), ElementsAre(" "));
  EXPECT_THAT(strings(map_text_input("~")), ElementsAre("~"));
  EXPECT_THAT(strings(map_text_input("y1#")), ElementsAre("y", "1", "#"));
  // "é" and "€" are keys the game does not know; the ASCII around them stays.
  EXPECT_THAT(strings(map_text_input("a\xC3\xA9"
                                     "b\xE2\x82\xAC")),
              ElementsAre("a", "b"));
  EXPECT_THAT(strings(map_text_input("")), IsEmpty());
  // Control characters, DEL (0x7F) among them, are no text.
  EXPECT_THAT(strings(map_text_input("a\x7F"
                                     "b\x1F"
                                     "c\x7F")),
              ElementsAre("a", "b", "c"));
}

// A sequence of key events through the translator: what reaches the game.
struct Step {
  enum Kind { down, up, text, focus_lost } kind;
  SDL_Keycode sym = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  bool repeat = false;
  const char* typed = "";
};

std::vector<std::string> run(const std::vector<Step>& steps) {
  KeyTranslator translator;
  std::vector<std::string> out;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::down: {
        const auto outcome = translator.key_down(KeyDown{step.sym, step.mod, step.repeat});
        if (outcome.action == KeyDownAction::press) out.push_back(outcome.press.key_string);
        if (outcome.action == KeyDownAction::toggle_fullscreen) out.push_back("<fullscreen>");
        if (outcome.action == KeyDownAction::screenshot) out.push_back("<screenshot>");
        break;
      }
      case Step::up:
        if (auto press = translator.key_up(step.sym)) out.push_back(press->key_string);
        break;
      case Step::text:
        for (const auto& press : translator.text_input(step.typed)) out.push_back(press.key_string);
        break;
      case Step::focus_lost:
        translator.focus_lost();
        break;
    }
  }
  return out;
}

TEST(KeyTranslator, AModifierAloneIsOnePressWithoutAKeyString) {
  EXPECT_THAT(run({{Step::down, SDLK_LSHIFT}, {Step::up, SDLK_LSHIFT}}), ElementsAre(""));
  EXPECT_THAT(run({{Step::down, SDLK_RCTRL}, {Step::up, SDLK_RCTRL}}), ElementsAre(""));
  // A held modifier repeats on some desktops; it is still one press.
  EXPECT_THAT(run({{Step::down, SDLK_LALT},
                   {Step::down, SDLK_LALT, KMOD_LALT, true},
                   {Step::down, SDLK_LALT, KMOD_LALT, true},
                   {Step::up, SDLK_LALT}}),
              ElementsAre(""));
}

TEST(KeyTranslator, AModifierWithAnotherKeyGivesOnlyThatKey) {
  // Shift+A: the text carries the case; the shift is no press of its own.
  EXPECT_THAT(run({{Step::down, SDLK_LSHIFT},
                   {Step::down, SDLK_a, KMOD_LSHIFT},
                   {Step::text, SDLK_UNKNOWN, KMOD_NONE, false, "A"},
                   {Step::up, SDLK_a},
                   {Step::up, SDLK_LSHIFT}}),
              ElementsAre("A"));
  // Alt+Enter toggles the screen and nothing reaches the game.
  EXPECT_THAT(run({{Step::down, SDLK_LALT},
                   {Step::down, SDLK_RETURN, KMOD_LALT},
                   {Step::up, SDLK_RETURN},
                   {Step::up, SDLK_LALT}}),
              ElementsAre("<fullscreen>"));
  // Ctrl+C is the break key alone.
  EXPECT_THAT(run({{Step::down, SDLK_LCTRL},
                   {Step::down, SDLK_c, KMOD_LCTRL},
                   {Step::up, SDLK_c},
                   {Step::up, SDLK_LCTRL}}),
              ElementsAre("\x03"));
}

TEST(KeyTranslator, ReleasesAndFocusLossMatchOnlyTheHeldModifier) {
  // Released after leaving the window (Alt+Tab): no press.
  EXPECT_THAT(run({{Step::down, SDLK_LALT}, {Step::focus_lost}, {Step::up, SDLK_LALT}}), IsEmpty());
  // Another modifier's release, or a plain key's, is not the held one.
  EXPECT_THAT(run({{Step::down, SDLK_LSHIFT}, {Step::up, SDLK_RSHIFT}, {Step::up, SDLK_z}}),
              IsEmpty());
  // Shift pressed, Ctrl pressed on top: only the last modifier alone counts when released.
  EXPECT_THAT(run({{Step::down, SDLK_LSHIFT},
                   {Step::down, SDLK_LCTRL, KMOD_LSHIFT},
                   {Step::up, SDLK_LCTRL},
                   {Step::up, SDLK_LSHIFT}}),
              ElementsAre(""));
  // Arrows and text between modifiers come through in order.
  EXPECT_THAT(run({{Step::down, SDLK_UP},
                   {Step::down, SDLK_q},
                   {Step::text, SDLK_UNKNOWN, KMOD_NONE, false, "q"},
                   {Step::down, SDLK_RSHIFT},
                   {Step::up, SDLK_RSHIFT},
                   {Step::down, SDLK_F12}}),
              ElementsAre(ext(72), "q", "", "<screenshot>"));
}

}  // namespace
}  // namespace qm
