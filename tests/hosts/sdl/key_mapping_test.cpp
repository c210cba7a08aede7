// Key events of the window as the game's key presses.
#include "hosts/sdl/key_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the way from SDL key events to the game's key presses in two layers. map_key_down and
// map_text_input judge one event by itself: keys without a character press at key down, printable
// ones only through their text event, and a few keys act on the window instead. KeyTranslator adds
// what needs memory, the modifier held down alone, which becomes a press without a key string when
// it is released. The tests of that layer feed it whole event sequences and compare what comes out
// in order.
std::string ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// One key down that must come out as a Press; what names the case in a failure message.
struct PressCase {
  const char* what;
  KeyDown key;
  std::string key_string;
};

// An empty key_string is still a Press: F2 or ctrl+x can end a wait for any key without giving the
// game a character. The keypad digits act as arrows only without numlock; with it they are text
// and belong to the next test.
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
    EXPECT_EQ(outcome.action, KeyDownAction::Press) << c.what;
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
      {"a", {SDLK_a, KMOD_NONE, false}, KeyDownAction::None},
      {"shift+a", {SDLK_a, KMOD_LSHIFT, false}, KeyDownAction::None},
      {"space", {SDLK_SPACE, KMOD_NONE, false}, KeyDownAction::None},
      {"digit", {SDLK_1, KMOD_NONE, false}, KeyDownAction::None},
      {"keypad 8 with numlock", {SDLK_KP_8, KMOD_NUM, false}, KeyDownAction::None},
      {"keypad plus", {SDLK_KP_PLUS, KMOD_NONE, false}, KeyDownAction::None},
      {"a letter of another layout", {0xF6, KMOD_NONE, false}, KeyDownAction::None},
      {"F11", {SDLK_F11, KMOD_NONE, false}, KeyDownAction::ToggleFullscreen},
      {"alt+enter", {SDLK_RETURN, KMOD_LALT, false}, KeyDownAction::ToggleFullscreen},
      {"alt+keypad enter", {SDLK_KP_ENTER, KMOD_RALT, false}, KeyDownAction::ToggleFullscreen},
      {"held F11", {SDLK_F11, KMOD_NONE, true}, KeyDownAction::None},
      {"held alt+enter", {SDLK_RETURN, KMOD_LALT, true}, KeyDownAction::None},
      {"F12", {SDLK_F12, KMOD_NONE, false}, KeyDownAction::Screenshot},
      {"held F12", {SDLK_F12, KMOD_NONE, true}, KeyDownAction::None},
      {"F9", {SDLK_F9, KMOD_NONE, false}, KeyDownAction::ToggleMute},
      {"shift+F9", {SDLK_F9, KMOD_LSHIFT, false}, KeyDownAction::ToggleMute},
      {"ctrl+plus", {SDLK_PLUS, KMOD_LCTRL, false}, KeyDownAction::VolumeUp},
      {"ctrl+= (plus unshifted)", {SDLK_EQUALS, KMOD_LCTRL, false}, KeyDownAction::VolumeUp},
      {"ctrl+keypad plus", {SDLK_KP_PLUS, KMOD_RCTRL, false}, KeyDownAction::VolumeUp},
      {"held ctrl+plus goes on", {SDLK_PLUS, KMOD_LCTRL, true}, KeyDownAction::VolumeUp},
      {"ctrl+minus", {SDLK_MINUS, KMOD_LCTRL, false}, KeyDownAction::VolumeDown},
      {"ctrl+keypad minus", {SDLK_KP_MINUS, KMOD_LCTRL, false}, KeyDownAction::VolumeDown},
      {"minus alone is typed", {SDLK_MINUS, KMOD_NONE, false}, KeyDownAction::None},
      {"held F9", {SDLK_F9, KMOD_NONE, true}, KeyDownAction::None},
      {"F1", {SDLK_F1, KMOD_NONE, false}, KeyDownAction::ShowHelp},
      {"held F1", {SDLK_F1, KMOD_NONE, true}, KeyDownAction::None},
  };
  for (const auto& c : cases) {
    const KeyDownOutcome outcome = map_key_down(c.key);
    EXPECT_EQ(outcome.action, c.action) << c.what;
    EXPECT_THAT(outcome.press.key_string, IsEmpty()) << c.what;
  }
}

// Reduces presses to their key strings, so that the matchers can compare them as plain lists and
// print them readably.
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
  // One text event can carry several characters; each becomes a press of its own, in the order
  // typed.
  EXPECT_THAT(strings(map_text_input("y1#")), ElementsAre("y", "1", "#"));
  // "é" and "€" are keys the game does not know; the ASCII around them stays.
  EXPECT_THAT(strings(map_text_input("a\xC3\xA9"
                                     "b\xE2\x82\xAC")),
              ElementsAre("a", "b"));
  // Empty text gives no press, not one press with an empty key string, which would look like a
  // lone modifier.
  EXPECT_THAT(strings(map_text_input("")), IsEmpty());
  // Control characters, DEL (0x7F) among them, are no text.
  EXPECT_THAT(strings(map_text_input("a\x7F"
                                     "b\x1F"
                                     "c\x7F")),
              ElementsAre("a", "b", "c"));
}

// A sequence of key events through the translator: what reaches the game.
struct Step {
  // Which of the fields below matter depends on the kind: Down uses sym, mod and repeat, Up uses
  // sym, Text uses typed, and FocusLost uses none of them.
  enum Kind { Down, Up, Text, FocusLost } kind;
  // The defaults let a step name just its first fields. A Text step has to fill sym, mod and
  // repeat to reach typed, as the initialisers go by position.
  SDL_Keycode sym = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  bool repeat = false;
  const char* typed = "";
};

// Plays the steps in order and lists what came out. Presses appear as their key strings, an empty
// one for a lone modifier; fullscreen and screenshot appear as words in angle brackets, which
// cannot be mistaken for a single key.
std::vector<std::string> run(const std::vector<Step>& steps) {
  // A single translator for all steps, since the release of a modifier is judged by the events
  // before it. Each call starts with nothing held.
  KeyTranslator translator;
  std::vector<std::string> out;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Down: {
        const auto outcome = translator.key_down(KeyDown{step.sym, step.mod, step.repeat});
        // The other actions, None, ToggleMute and ShowHelp, leave no trace in the list, so a
        // sequence using F9 or F1 would need a line of its own here.
        if (outcome.action == KeyDownAction::Press) out.push_back(outcome.press.key_string);
        if (outcome.action == KeyDownAction::ToggleFullscreen) out.push_back("<fullscreen>");
        if (outcome.action == KeyDownAction::Screenshot) out.push_back("<screenshot>");
        break;
      }
      case Step::Up:
        // Gives a press only when the released key is the modifier still held alone; other
        // releases return nothing.
        if (auto press = translator.key_up(step.sym)) out.push_back(press->key_string);
        break;
      case Step::Text:
        for (const auto& press : translator.text_input(step.typed)) out.push_back(press.key_string);
        break;
      case Step::FocusLost:
        translator.focus_lost();
        break;
    }
  }
  return out;
}

TEST(KeyTranslator, AModifierAloneIsOnePressWithoutAKeyString) {
  // The single empty string comes from the release, not from the key down: at key down it is not
  // yet known whether another key will follow.
  EXPECT_THAT(run({{Step::Down, SDLK_LSHIFT}, {Step::Up, SDLK_LSHIFT}}), ElementsAre(""));
  EXPECT_THAT(run({{Step::Down, SDLK_RCTRL}, {Step::Up, SDLK_RCTRL}}), ElementsAre(""));
  // A held modifier repeats on some desktops; it is still one press.
  EXPECT_THAT(run({{Step::Down, SDLK_LALT},
                   {Step::Down, SDLK_LALT, KMOD_LALT, true},
                   {Step::Down, SDLK_LALT, KMOD_LALT, true},
                   {Step::Up, SDLK_LALT}}),
              ElementsAre(""));
}

// Any other key pressed while the modifier is down uses it up, so its later release stays silent.
// This holds whether that key ends in text, in a window action or in a press.
TEST(KeyTranslator, AModifierWithAnotherKeyGivesOnlyThatKey) {
  // Shift+A: the text carries the case; the shift is no press of its own.
  EXPECT_THAT(run({{Step::Down, SDLK_LSHIFT},
                   {Step::Down, SDLK_a, KMOD_LSHIFT},
                   {Step::Text, SDLK_UNKNOWN, KMOD_NONE, false, "A"},
                   {Step::Up, SDLK_a},
                   {Step::Up, SDLK_LSHIFT}}),
              ElementsAre("A"));
  // Alt+Enter toggles the screen and nothing reaches the game.
  EXPECT_THAT(run({{Step::Down, SDLK_LALT},
                   {Step::Down, SDLK_RETURN, KMOD_LALT},
                   {Step::Up, SDLK_RETURN},
                   {Step::Up, SDLK_LALT}}),
              ElementsAre("<fullscreen>"));
  // Ctrl+C is the break key alone.
  EXPECT_THAT(run({{Step::Down, SDLK_LCTRL},
                   {Step::Down, SDLK_c, KMOD_LCTRL},
                   {Step::Up, SDLK_c},
                   {Step::Up, SDLK_LCTRL}}),
              ElementsAre("\x03"));
}

// The translator remembers one modifier at most. In the shift and ctrl case, ctrl takes the place
// of shift, its release gives the one empty string, and the release of shift then finds nothing
// held. Losing the focus clears the memory, because what happens to the key outside the window is
// not seen.
TEST(KeyTranslator, ReleasesAndFocusLossMatchOnlyTheHeldModifier) {
  // Released after leaving the window (Alt+Tab): no press.
  EXPECT_THAT(run({{Step::Down, SDLK_LALT}, {Step::FocusLost}, {Step::Up, SDLK_LALT}}), IsEmpty());
  // Another modifier's release, or a plain key's, is not the held one.
  EXPECT_THAT(run({{Step::Down, SDLK_LSHIFT}, {Step::Up, SDLK_RSHIFT}, {Step::Up, SDLK_z}}),
              IsEmpty());
  // Shift pressed, Ctrl pressed on top: only the last modifier alone counts when released.
  EXPECT_THAT(run({{Step::Down, SDLK_LSHIFT},
                   {Step::Down, SDLK_LCTRL, KMOD_LSHIFT},
                   {Step::Up, SDLK_LCTRL},
                   {Step::Up, SDLK_LSHIFT}}),
              ElementsAre(""));
  // Arrows and text between modifiers come through in order.
  EXPECT_THAT(run({{Step::Down, SDLK_UP},
                   {Step::Down, SDLK_q},
                   {Step::Text, SDLK_UNKNOWN, KMOD_NONE, false, "q"},
                   {Step::Down, SDLK_RSHIFT},
                   {Step::Up, SDLK_RSHIFT},
                   {Step::Down, SDLK_F12}}),
              ElementsAre(ext(72), "q", "", "<screenshot>"));
}

// A message box shows a tab or any other control character as a glyph of its own.
TEST(KeyHelp, HoldsNoControlCharacterButLineEndsAndNamesTheWindowsKeys) {
  const std::string help = key_help_text();
  for (const char c : help) {
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << "character " << static_cast<int>(c);
  }
  for (const char* key : {"F1", "F9", "F11", "F12", "Ctrl+plus/minus", "Arrow keys", "Q"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace qm
