// The text map of the room file at the edges of its "length" line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "level_map/level_map.h"

namespace qm {
namespace {

// The map of a file of no bytes, every cell '~', with its length line set to length.
std::string empty_map_of_length(const std::string& length) {
  std::string text = level_map_text(level_codes_of_file(nullptr, 0));
  const std::size_t at = text.find("length 0\n");
  EXPECT_NE(at, std::string::npos);
  return text.replace(at, 9, "length " + length + "\n");
}

TEST(LevelMapLength, AFileOfNoBytesParsesBack) {
  LevelCodes levels;
  std::string error;
  ASSERT_TRUE(parse_level_map(empty_map_of_length("0"), levels, error)) << error;
  EXPECT_EQ(levels.length, 0u);
  EXPECT_TRUE(levels.codes.empty());
}

// Lengths near 2^64 once wrapped round to a few records, passed for a file of no records and
// then asked for 2^64 bytes: the tool died. They are refused as lengths past room 100.
TEST(LevelMapLength, LengthsNearTheLargestNumberAreRefusedNotWrapped) {
  for (const char* length : {"18446744073709551615", "18446744073709551614", "18446744073709551489",
                             "18446744073709551488"}) {
    LevelCodes levels;
    std::string error;
    EXPECT_FALSE(parse_level_map(empty_map_of_length(length), levels, error)) << length;
    EXPECT_NE(error.find("past room 100"), std::string::npos) << length << ": " << error;
  }
}

}  // namespace
}  // namespace qm
