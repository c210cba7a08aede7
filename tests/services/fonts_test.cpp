/*
 * Checks the glyphs at heights 16, 14 and 8 by copying the rows of a character into a string, one
 * byte for each row, so that shapes can be compared and collected in a set.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "services/fonts.h"

namespace qm {
namespace {

std::string rows_of(int height, unsigned char ch) {
  const std::uint8_t* g = glyph_rows(height, ch);
  return std::string(g, g + height);
}

class FontTest : public ::testing::TestWithParam<int> {};

TEST_P(FontTest, EveryPrintableCharacterHasItsOwnVisibleGlyph) {
  const int height = GetParam();
  std::set<std::string> seen;
  for (int ch = 33; ch <= 126; ++ch) {
    std::string rows = rows_of(height, static_cast<unsigned char>(ch));
    EXPECT_NE(rows, std::string(static_cast<std::size_t>(height), '\0'))
        << "blank glyph for " << static_cast<char>(ch);
    // insert reports false for rows already in the set, so two characters of the same shape fail
    // here.
    EXPECT_TRUE(seen.insert(rows).second) << "glyph of " << static_cast<char>(ch) << " repeats";
  }
}

TEST_P(FontTest, BlankAndCharactersOutsideAsciiAreBlank) {
  const int height = GetParam();
  const std::string blank(static_cast<std::size_t>(height), '\0');
  for (int ch : {32, 0, 3, 13, 31, 127, 128, 200, 255})
    EXPECT_EQ(rows_of(height, static_cast<unsigned char>(ch)), blank) << ch;
}

INSTANTIATE_TEST_SUITE_P(Heights, FontTest, ::testing::Values(16, 14, 8));

// Row 7 is the last of 8: letters with a descender must use it, and the other letters listed must
// leave it empty.
TEST(FontTest8, DescendersReachTheLastRow) {
  for (char ch : std::string("gjpqy"))
    EXPECT_NE(glyph_rows(8, static_cast<unsigned char>(ch))[7], 0) << ch;
  for (char ch : std::string("acemnoxz"))
    EXPECT_EQ(glyph_rows(8, static_cast<unsigned char>(ch))[7], 0) << ch;
}

}  // namespace
}  // namespace qm
