// The page's keyboard events as the game's key presses: the same key strings as the window
// gives for the same keys, and the browser keeps every key the game gets no key string from.
#include "hosts/web/dom_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds browser key events by hand, feeds them to a DomKeyboard and checks the presses and flags
// that come back. The DomKeyDown table uses a new keyboard per case, for keys whose outcome hangs
// on a single event. The DomKeyboard tests send several events to one keyboard, because a
// modifier's press depends on what happens between its key going down and coming up. The last test
// calls host_key_of_dom directly, without a keyboard. Expected strings for the arrow keys come
// from ext: a zero byte and then the code, so ext(72) is a zero byte and 'H'.
std::string ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

struct DomCase {
  const char* name;
  DomKeyEvent event;
  // An empty list means no key press at all, while a list with one empty string means a press that
  // has no key string. Tests must not mix up the two.
  std::vector<std::string> presses;
  bool browser_default;
};

// Prints the case's name in failures instead of GoogleTest's dump of the raw bytes.
void PrintTo(const DomCase& c, std::ostream* out) {
  *out << c.name;
}

class DomKeyDown : public ::testing::TestWithParam<DomCase> {};

TEST_P(DomKeyDown, GivesTheWindowsKeyStringsAndLeavesTheRestToTheBrowser) {
  const DomCase& c = GetParam();
  DomKeyboard keyboard;
  const DomKeyResult result = keyboard.key_down(c.event);
  std::vector<std::string> got;
  for (const KeyPress& press : result.presses) got.push_back(press.key_string);
  EXPECT_EQ(got, c.presses);
  EXPECT_EQ(result.browser_default, c.browser_default);
  // Holds for every row of the table; the request for fullscreen has its own test with Alt and
  // Enter.
  EXPECT_FALSE(result.request_fullscreen);
}

// Takes ctrl before alt, while DomKeyEvent is filled with alt before ctrl, so the two are swapped
// here on purpose. A single true after the code means Ctrl.
DomKeyEvent key(std::string_view key, std::string_view code, bool ctrl = false, bool alt = false) {
  return DomKeyEvent{key, code, alt, ctrl, false, false};
}

// The two Numpad8 rows share a code and differ in key value, and the value decides: an arrow or
// the digit 8. Ctrl+C becomes the byte 3 and is kept from the browser, while Ctrl+R gives a press
// without a key string and still reloads. AltGraph arrives as Ctrl and Alt together, yet its
// character must come through as typed. The letter outside ASCII is two bytes of UTF-8 and gives
// no press, and neither does byte 7F.
INSTANTIATE_TEST_SUITE_P(
    Keys, DomKeyDown,
    ::testing::Values(
        DomCase{"Up", key("ArrowUp", "ArrowUp"), {ext(72)}, false},
        DomCase{"Down", key("ArrowDown", "ArrowDown"), {ext(80)}, false},
        DomCase{"Left", key("ArrowLeft", "ArrowLeft"), {ext(75)}, false},
        DomCase{"Right", key("ArrowRight", "ArrowRight"), {ext(77)}, false},
        DomCase{"Keypad8WithoutNumLock", key("ArrowUp", "Numpad8"), {ext(72)}, false},
        DomCase{"Keypad8WithNumLock", key("8", "Numpad8"), {"8"}, false},
        DomCase{"Enter", key("Enter", "Enter"), {"\r"}, false},
        DomCase{"Escape", key("Escape", "Escape"), {"\x1b"}, false},
        DomCase{"Backspace", key("Backspace", "Backspace"), {"\b"}, false},
        DomCase{"TabStaysInTheGame", key("Tab", "Tab"), {"\t"}, false},
        DomCase{"LowerCase", key("q", "KeyQ"), {"q"}, false},
        DomCase{"UpperCase", key("Q", "KeyQ"), {"Q"}, false},
        DomCase{"SpaceDoesNotScroll", key(" ", "Space"), {" "}, false},
        DomCase{"Digit", key("1", "Digit1"), {"1"}, false},
        DomCase{"CtrlCIsTheBreakKey", key("c", "KeyC", true), {"\x03"}, false},
        DomCase{"CtrlRReloads", key("r", "KeyR", true), {""}, true},
        DomCase{"F5Reloads", key("F5", "F5"), {""}, true},
        DomCase{"HomeHasNoKeyString", key("Home", "Home"), {""}, true},
        DomCase{"AltGraphTypesItsCharacter", key("@", "KeyQ", true, true), {"@"}, false},
        DomCase{"LetterOutsideAscii", key("\xC3\xB6", "Semicolon"), {}, true},
        DomCase{"DelIsNoKeyPress", key("\x7F", "Delete"), {}, true},
        DomCase{"F11IsTheBrowsersFullscreen", key("F11", "F11"), {}, true},
        DomCase{"F12IsTheBrowsersTools", key("F12", "F12"), {}, true},
        DomCase{
            "SystemKeyShortcut", DomKeyEvent{"q", "KeyQ", false, false, true, false}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DomKeyboard, F9TogglesTheSoundAndNeitherTheGameNorTheBrowserGetsIt) {
  DomKeyboard keyboard;
  const DomKeyResult f9 = keyboard.key_down(key("F9", "F9"));
  EXPECT_TRUE(f9.toggle_mute);
  EXPECT_FALSE(f9.browser_default);
  EXPECT_THAT(f9.presses, IsEmpty());
  DomKeyEvent held = key("F9", "F9");
  // Browsers send further key-down events while a key is held, marked as repeats; without the
  // check on this mark the sound would flip on and off.
  held.repeat = true;
  EXPECT_FALSE(keyboard.key_down(held).toggle_mute) << "a held F9 flips the sound once";
  EXPECT_FALSE(keyboard.key_down(key("F5", "F5")).toggle_mute);
}

TEST(DomKeyboard, AltEnterAsksForFullscreenAndGivesTheGameNothing) {
  DomKeyboard keyboard;
  EXPECT_THAT(keyboard.key_down(key("Alt", "AltLeft", false, true)).presses, IsEmpty());
  const DomKeyResult enter = keyboard.key_down(key("Enter", "Enter", false, true));
  EXPECT_TRUE(enter.request_fullscreen);
  EXPECT_FALSE(enter.browser_default);
  EXPECT_THAT(enter.presses, IsEmpty());
  // Enter came while Alt was down, so letting go of Alt is not a press of its own.
  EXPECT_THAT(keyboard.key_up(key("Alt", "AltLeft")).presses, IsEmpty());
}

// Reduces presses to their key strings, so that a matcher can tell one empty string from no press.
std::vector<std::string> strings(const std::vector<KeyPress>& presses) {
  std::vector<std::string> out;
  for (const auto& press : presses) out.push_back(press.key_string);
  return out;
}

TEST(DomKeyboard, AModifierAloneIsOnePressWhenReleasedAndOnlyTheSameKeyCounts) {
  DomKeyboard keyboard;
  EXPECT_THAT(keyboard.key_down(key("Shift", "ShiftLeft")).presses, IsEmpty());
  // The press comes on release, since only then is it known that no other key was used with the
  // Shift.
  EXPECT_THAT(strings(keyboard.key_up(key("Shift", "ShiftLeft")).presses), ElementsAre(""));

  // Shift+A: the key value carries the case; the Shift is no press of its own.
  EXPECT_THAT(keyboard.key_down(key("Shift", "ShiftLeft")).presses, IsEmpty());
  // This key uses up the waiting Shift, which is why the release below gives nothing.
  EXPECT_THAT(strings(keyboard.key_down(key("A", "KeyA")).presses), ElementsAre("A"));
  EXPECT_THAT(keyboard.key_up(key("Shift", "ShiftLeft")).presses, IsEmpty());

  // The other Shift's release, and a release after the page lost the focus, are none.
  keyboard.key_down(key("Shift", "ShiftLeft"));
  // Both Shift keys have the key value "Shift", so only the code tells them apart.
  EXPECT_THAT(keyboard.key_up(key("Shift", "ShiftRight")).presses, IsEmpty());
  keyboard.key_down(key("Control", "ControlLeft"));
  // Drops the waiting Control; its release may belong to something the user did outside the page.
  keyboard.focus_lost();
  EXPECT_THAT(keyboard.key_up(key("Control", "ControlLeft")).presses, IsEmpty());
}

// The page and the window share one table: the same keys give the same key strings.
TEST(DomKeyboard, NamesTheSameTableKeysAsTheWindow) {
  struct Named {
    std::string_view key;
    HostKey host_key;
  };
  // F11 and F12 have names in the shared table although the keyboard leaves both to the browser.
  // The code is empty here, so these names come from the key value alone.
  for (const Named& n : {Named{"ArrowUp", HostKey::Up}, Named{"Enter", HostKey::Enter},
                         Named{"F11", HostKey::Fullscreen}, Named{"F12", HostKey::Screenshot},
                         Named{"F9", HostKey::Mute}, Named{"CapsLock", HostKey::Modifier},
                         Named{"x", HostKey::Character}, Named{"PageDown", HostKey::Other}}) {
    EXPECT_EQ(host_key_of_dom(key(n.key, "")).key, n.host_key) << n.key;
  }
  // With Ctrl held a capital C counts as 'c', so the case of the letter makes no difference to the
  // shortcut.
  EXPECT_EQ(host_key_of_dom(key("C", "KeyC", true)).character, 'c');
}

}  // namespace
}  // namespace qm
