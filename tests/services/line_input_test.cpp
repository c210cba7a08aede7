#include <gtest/gtest.h>

#include <string>

#include "screen_helpers.h"
#include "services/line_input.h"
#include "support/case_names.h"
#include "support/scripted_platform.h"

namespace qm {
namespace {

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.set_screen_mode(12); }
  std::string trimmed(int r) const {
    // Rows count from 1 here. On a blank row find_last_not_of gives npos, and adding 1 wraps it to
    // 0, so the result is an empty string.
    std::string s = screen.text_rows()[static_cast<std::size_t>(r - 1)];
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::string read(std::string_view prompt = "Save This Game (y/n)") {
    std::string answer = input.read_text_input(prompt);
    EXPECT_TRUE(platform.all_keys_delivered());
    return answer;
  }
  // The order of these members matters: they are built from top to bottom, and the later ones take
  // the earlier ones as arguments.
  test::ScriptedPlatform platform;
  Screen screen;
  Text text{screen};
  Keyboard keyboard{platform};
  LineInput input{text, screen, keyboard};
};

TEST_F(LineInputTest, PromptAsPassedThenEchoThenNextRow) {
  platform.type("y\r");
  EXPECT_EQ(read(), "y");
  EXPECT_EQ(trimmed(1), "Save This Game (y/n)y");
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(LineInputTest, EchoInTheTextColour) {
  text.set_text_color(14);
  platform.type("W\r");
  read("");
  EXPECT_GT(testing::span_of(screen, 14).count, 0);
  EXPECT_EQ(testing::span_of(screen, 15).count, 0);
}

TEST_F(LineInputTest, KeysTypedBeforeTheCallComeFirst) {
  keyboard.key_pressed(KeyPress{"n"});
  keyboard.key_pressed(KeyPress{"o"});
  keyboard.key_pressed(KeyPress{"\r"});
  EXPECT_EQ(read(), "no");
  // The Enter was queued too, so the whole line is read without waiting on the platform.
  EXPECT_EQ(platform.waits, 0);
}

struct TypedCase {
  const char* keys;
  const char* answer;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << test::readable(c.keys);
}

class LineInputAnswerTest : public LineInputTest,
                            public ::testing::WithParamInterface<TypedCase> {};

TEST_P(LineInputAnswerTest, Answer) {
  platform.type(GetParam().keys);
  EXPECT_EQ(read("?"), GetParam().answer);
}

// Tab pads the answer with spaces to the next multiple of 8, counted from the answer's start and
// not from the screen column after the prompt: "a" gets 7 spaces, "abcdefgh" a full 8. Blanks at
// both ends are then trimmed, and a backspace on an empty line does nothing.
INSTANTIATE_TEST_SUITE_P(Editing, LineInputAnswerTest,
                         ::testing::Values(TypedCase{"ab\bc\r", "ac"}, TypedCase{"\b\bx\r", "x"},
                                           TypedCase{"abc\b\b\b\r", ""},
                                           TypedCase{"a\tb\r", "a       b"},
                                           TypedCase{"abcdefgh\tz\r", "abcdefgh        z"},
                                           TypedCase{"\tb\r", "b"}, TypedCase{"  hi \t \r", "hi"},
                                           TypedCase{"\r", ""}));

// A leading quote protects commas and outer blanks, and may be left unclosed; a quote inside the
// text is an ordinary character.
INSTANTIATE_TEST_SUITE_P(Quotes, LineInputAnswerTest,
                         ::testing::Values(TypedCase{"\"a, b\" \r", "a, b"},
                                           TypedCase{"  \" x \"\r", " x "},
                                           TypedCase{"\"open, quote\r", "open, quote"},
                                           TypedCase{"a\"b\r", "a\"b"}));

TEST_F(LineInputTest, BackspaceErasesTheEchoedCell) {
  platform.type("abc\b\b\r");
  EXPECT_EQ(read(""), "a");
  EXPECT_EQ(trimmed(1), "a");
  // Pixel columns 8 to 23 are the cells where b and c stood.
  for (int x = 8; x < 24; ++x)
    for (int y = 0; y < 16; ++y) ASSERT_EQ(screen.read_pixel(x, y), 0);
}

TEST_F(LineInputTest, BackspaceStepsBackOverAWrap) {
  // The first 80 keys fill row 1 and the last one lands on row 2. Two backspaces remove that one
  // and the key in column 80, leaving 79.
  platform.type(std::string(81, 'k') + "\b\b\r");
  EXPECT_EQ(read(""), std::string(79, 'k'));
  EXPECT_EQ(trimmed(1), std::string(79, 'k'));
  EXPECT_EQ(trimmed(2), "");
  EXPECT_EQ(screen.cursor_row(), 2);  // the cursor stepped back to row 1 before Enter
}

TEST_F(LineInputTest, CommaAsksAgain) {
  platform.type("a,b\rok\r");
  EXPECT_EQ(read("P?"), "ok");
  EXPECT_EQ(trimmed(1), "P?a,b");
  EXPECT_EQ(trimmed(2), "");
  EXPECT_EQ(trimmed(3), "Redo from start");
  EXPECT_EQ(trimmed(4), "P?ok");
  EXPECT_EQ(screen.cursor_row(), 5);
}

TEST_F(LineInputTest, CommaAfterTheClosingQuoteAsksAgain) {
  // The comma stands outside the quotes, so it splits the answer, unlike the one in "a, b".
  platform.type("\"a\",b\ry\r");
  EXPECT_EQ(read("?"), "y");
  EXPECT_EQ(trimmed(3), "Redo from start");
}

TEST_F(LineInputTest, CtrlCIsTheBreak) {
  platform.type("ab\x03");
  try {
    read();
    FAIL() << "no break";
  } catch (const RunTimeError& e) {
    EXPECT_TRUE(e.is_break());
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(e.site, ErrorSite::LineInput);
  }
}

TEST_F(LineInputTest, KeysWithoutACharacterAreIgnored) {
  platform.press(extended_key(kScanLeft));
  platform.press(extended_key(kScanUp));
  platform.press("");
  platform.type("Y\r");
  EXPECT_EQ(read(), "Y");
  EXPECT_EQ(trimmed(1), "Save This Game (y/n)Y");
}

TEST_F(LineInputTest, LongestLineIs255Characters) {
  platform.type(std::string(300, 'm') + "\r");
  EXPECT_EQ(read(""), std::string(255, 'm'));
  // The 250 letters plus 5 spaces make 255; trimming the spaces leaves the letters alone.
  platform.type(std::string(250, 'm') + "\t\tz\r");
  EXPECT_EQ(read(""), std::string(250, 'm'));  // the tab stopped at 255, so no z
}

TEST_F(LineInputTest, PromptGoesThroughTheFitCheck) {
  // The prompt has 20 characters and would run from column 70 to 89, so it moves whole to row 2
  // instead of being split at column 80.
  text.set_text_cursor(1, 70);
  platform.type("y\r");
  read("Save This Game (y/n)");
  EXPECT_EQ(trimmed(2), "Save This Game (y/n)y");
}

}  // namespace
}  // namespace qm
