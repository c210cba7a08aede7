// Quoted file and script text: escapes shown, never carried out; long text cut.
#include <gtest/gtest.h>

#include <string>

#include "services/quoting.h"

namespace qm {
namespace quoting_rows {

// Both strings hold raw characters, so the expected side spells an escape as a backslash, an x and
// two hex digits.
struct Case {
  std::string text;
  std::string quoted;
};

TEST(QuoteSafely, ShowsControlCharactersEscapedAndCutsLongText) {
  // The limit counts the escaped text. Sixty x's fit, 61 are cut to 57 plus three dots. After 55
  // x's a four-character escape would make 59, past 57, so the whole escape goes.
  const Case cases[] = {
      {"speed=fast", "speed=fast"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"\x1b[2J", "\\x1b[2J"},
      {"a\tb\r\n", "a\\x09b\\x0d\\x0a"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"del\x7f", "del\\x7f"},
      {"\xc3\xa9", "\\xc3\\xa9"},
      {"back\\slash", "back\\\\slash"},
      {std::string(60, 'x'), std::string(60, 'x')},
      {std::string(61, 'x'), std::string(57, 'x') + "..."},
      // An escape is never cut in half.
      {std::string(55, 'x') + "\x1b[2J", std::string(55, 'x') + "..."},
      {std::string(50, 'x') + "\x1b" + std::string(20, 'y'),
       std::string(50, 'x') + "\\x1b" + "yyy..."},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string quoted = quote_safely(c.text);
    EXPECT_EQ(quoted, c.quoted);
    EXPECT_LE(quoted.size(), kMostQuotedCharacters);
    // A raw 0xc3 fails here whether char is signed (negative) or unsigned (195).
    for (const char ch : quoted) {
      EXPECT_TRUE(ch >= 32 && ch < 127) << "a raw byte " << static_cast<int>(ch);
    }
  }
}

}  // namespace quoting_rows
}  // namespace qm
