// The labyrinth's text map: any levels file goes to text and back to the same code bytes and
// length; bad maps are refused with the line and the cell, and lengths at the edge of a
// number are refused, not wrapped.
#include "level_map/level_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace qm {
namespace {

using ::testing::HasSubstr;

// The standard fixes the number sequence mt19937 gives for a seed, so a size that fails once fails
// again with the same bytes. A byte is the low 8 bits of one draw.
std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// What the game can read of a file: its length and bytes 0 and 1 of every record.
std::vector<std::uint8_t> code_bytes(const std::vector<std::uint8_t>& file) {
  // Only bytes that exist are taken, so a cut last record gives one byte or two. A file of 129
  // bytes gives three: bytes 0 and 1 of the first record and byte 128, the low byte of the second.
  std::vector<std::uint8_t> out;
  for (std::size_t at = 0; at < file.size(); at += kLevelRecordLength) {
    out.push_back(file[at]);
    if (at + 1 < file.size()) out.push_back(file[at + 1]);
  }
  return out;
}

// Takes a file through all four conversions: bytes to codes, codes to text, text to codes, codes
// to bytes. The codes are compared halfway, so a fault in the text shows apart from one in writing
// the file. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<std::uint8_t> through_text(const std::vector<std::uint8_t>& file) {
  const LevelCodes levels = level_codes_of_file(file.data(), file.size());
  LevelCodes parsed;
  std::string error;
  EXPECT_TRUE(parse_level_map(level_map_text(levels), parsed, error)) << error;
  EXPECT_EQ(parsed, levels);
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(levels_file_bytes(parsed, bytes, error)) << error;
  return bytes;
}

// The parameter is the length of the file in bytes.
class AnyLevelsFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AnyLevelsFile, GoesToTextAndBackToTheSameCodesAndLength) {
  const std::size_t size = GetParam();
  // The length is also the seed, so the contents differ from one length to the next yet stay the
  // same between runs.
  const std::vector<std::uint8_t> file = random_bytes(size, static_cast<std::uint32_t>(size));
  const std::vector<std::uint8_t> back = through_text(file);
  // The lengths must agree before the loop below, which takes its bound from the file written
  // back.
  ASSERT_EQ(back.size(), file.size());
  EXPECT_EQ(code_bytes(back), code_bytes(file));
  // Bytes the game never reads are written as zeros.
  for (std::size_t at = 0; at < back.size(); ++at) {
    // Offsets 0 and 1 of a record hold its code, low byte first; offsets 2 to 127 are the ones
    // checked here.
    if (at % kLevelRecordLength >= 2) {
      ASSERT_EQ(back[at], 0) << "byte " << at;
    }
  }
}

// The lengths sit on and around the places where a file can end: no bytes, half a code (1), a
// whole code (2), either side of one record of 128, and one whole room (108 records of 128 are
// 13824). 746497 ends one byte into room 55. The last ones pass room 100, the largest by 40 whole
// records and 5 bytes, which makes 41 extra records.
INSTANTIATE_TEST_SUITE_P(Lengths, AnyLevelsFile,
                         ::testing::Values(0, 1, 2, 127, 128, 129, 130, 13824, 746497,
                                           kLevelsFileBytes - 1, kLevelsFileBytes,
                                           kLevelsFileBytes + 1, kLevelsFileBytes + 2,
                                           kLevelsFileBytes + 128 * 40 + 5));

TEST(LevelMap, CodesOutsideTheLegendGetValueLines) {
  // A code without a character of its own is drawn as '?' and spelled out in a line of room, row,
  // column and code. The codes tried are a negative one, a small positive one and both ends of the
  // signed 16-bit range.
  LevelCodes levels = empty_levels();
  levels.codes[level_record_index(3, 2, 5)] = -1;
  levels.codes[level_record_index(55, 9, 12)] = 19;
  levels.codes[level_record_index(100, 1, 1)] = -32768;
  levels.codes[level_record_index(100, 1, 2)] = 32767;
  const std::string text = level_map_text(levels);
  EXPECT_THAT(text, HasSubstr("value 3 2 5 -1\n"));
  EXPECT_THAT(text, HasSubstr("value 55 9 12 19\n"));
  EXPECT_THAT(text, HasSubstr("value 100 1 1 -32768\n"));
  EXPECT_THAT(text, HasSubstr("value 100 1 2 32767\n"));
  // Room 100 is the last of its band, so its cells run to the line end; room 3 below has a
  // neighbour and is followed by a blank.
  EXPECT_THAT(text, HasSubstr(" ??..........\n")) << "room 100 ends the last band";
  EXPECT_THAT(text, HasSubstr(" ....?....... ")) << "room 3, row 2";
  LevelCodes parsed;
  std::string error;
  ASSERT_TRUE(parse_level_map(text, parsed, error)) << error;
  EXPECT_EQ(parsed, levels);
}

TEST(LevelMap, RoomsSitSideBySideUnderTheirNumbers) {
  LevelCodes levels = empty_levels();
  levels.codes[level_record_index(55, 1, 1)] = SqWall01;
  levels.codes[level_record_index(55, 9, 12)] = Exit;
  levels.codes[level_record_index(56, 1, 1)] = OrbStart;
  // Rooms have 9 rows of 12 cells, 108 records. Room 55 starts after 54 rooms, at record 5832, and
  // 5832 times 128 is 746496. Its last cell is 107 records on, at 5939, or byte 760192.
  EXPECT_EQ(level_record_index(55, 1, 1) * kLevelRecordLength, 746496u);
  EXPECT_EQ(level_record_index(55, 9, 12) * kLevelRecordLength, 760192u);
  const std::string text = level_map_text(levels);
  // The numbers start 13 characters apart, the width of a room and its blank, so each stands over
  // the first cell of its room.
  const std::string band = "rooms  51           52           53           54           55";
  ASSERT_THAT(text, HasSubstr(band));
  const std::size_t at = text.find(band);
  // The first row of cells is the line right after the band's heading.
  const std::size_t row1 = text.find('\n', at) + 1;
  const std::string line = text.substr(row1, text.find('\n', row1) - row1);
  // Prefix of 7, then rooms of 12 cells with one blank between.
  EXPECT_EQ(line.substr(7 + 4 * 13, 12), "#...........");
  // Room 55 is the fifth of a band that starts at 51, so four rooms precede it and its cells start
  // at 7 + 52 = 59. Room 56 starts at 72.
  EXPECT_EQ(line.substr(7 + 5 * 13, 12), "o...........");
}

TEST(LevelMap, ReadsWindowsLineEndsAndFreeSpacing) {
  std::string text = level_map_text(empty_levels());
  std::string crlf;
  for (char ch : text) {
    // Puts two blanks and a carriage return before every line feed, so trailing blanks are tried
    // along with the Windows line ends.
    if (ch == '\n') crlf += "  \r";
    crlf += ch;
  }
  LevelCodes parsed;
  std::string error;
  ASSERT_TRUE(parse_level_map(crlf, parsed, error)) << error;
  EXPECT_EQ(parsed, empty_levels());
}

// The text of an empty map with one change made to it.
std::string edited(const std::string& find, const std::string& replace, int occurrence = 1) {
  // The search runs from the top of the map, so with the default occurrence an edit of a row falls
  // in the first band, and a row number followed by dots is found at room 1.
  std::string text = level_map_text(empty_levels());
  std::size_t at = 0;
  for (int i = 0; i < occurrence; ++i) {
    at = text.find(find, i == 0 ? 0 : at + 1);
    if (at == std::string::npos) ADD_FAILURE() << "no \"" << find << "\" to edit";
  }
  return text.replace(at, find.size(), replace);
}

std::string cut_before_last(const std::string& find) {
  const std::string text = level_map_text(empty_levels());
  // The + 1 keeps the line feed that find begins with, so the text ends in a whole line. Cutting
  // at the last row 6 leaves rows 1 to 5 of the last band.
  return text.substr(0, text.rfind(find) + 1);
}

TEST(LevelMap, RefusesBadMapsSayingWhere) {
  const std::string dots(12, '.');
  const std::string band1 = "rooms  1            2";
  struct Case {
    std::string text;
    std::string message;
  };
  // Each case pairs a map with part of the message it must give. Some numbers follow from the
  // record size: a length of 1000 reaches into the 8th record, so column 9 is the first cell that
  // must be '~'; 1382401 is one byte past room 100 and needs one extra record; two extra records
  // after the 10800 of a full file make 10802.
  const Case cases[] = {
      {edited("   3   " + dots, "   3   ....x......."), "room 1, row 3, column 5: 'x' is no cell"},
      {edited(" " + dots + "\n", "\n"), "has 9 rooms"},
      {edited("   1   " + dots, "   1   " + dots.substr(1)), "room 1, row 1 has 11 cells"},
      {edited(band1, "rooms  2            1"), "expected the room numbers 1 to 10"},
      {edited("\n   2   ", "\n   3   "), "expected row 2, found row 3"},
      {edited("   1   " + dots, "   1   ?" + dots.substr(1)),
       "room 1, row 1, column 1 is marked '?' but no \"value\" line"},
      {level_map_text(empty_levels()) + "value 4 5 6 -1\n",
       "room 4, row 5, column 6 is not marked"},
      {edited("   1   " + dots, "   1   ?" + dots.substr(1)) + "value 1 1 1 5\n",
       "5 has its own character 'y'"},
      {edited("   1   " + dots, "   1   ?" + dots.substr(1)) + "value 1 1 1 -1\nvalue 1 1 1 -2\n",
       "a second value for room 1, row 1, column 1"},
      {level_map_text(empty_levels()) + "value 0 1 1 -1\n", "there is no room 0"},
      {level_map_text(empty_levels()) + "value 1 1 1 40000\n", "-32768..32767"},
      {edited("   9   " + dots, "   9   ~" + dots.substr(1)), "is marked '~'"},
      {"length 1000\n" + level_map_text(empty_levels()), "room 1, row 1, column 9 must be '~'"},
      {"length 1382401\n" + level_map_text(empty_levels()), "give the 1 past room 100"},
      {"length 1382400\n" + level_map_text(empty_levels()) + "extra 1 2\n",
       "the 2 extra records make 10802"},
      {"length many\n" + level_map_text(empty_levels()), "\"length\" wants one number"},
      {"length 5\nlength 5\n", "a second \"length\" line"},
      {"hello\n", "line 1: cannot read \"hello\""},
      {"   1   " + dots + "\n", "line 1: a row of cells with no \"rooms\" line"},
      {"", "the map has 0 bands of rooms"},
      {cut_before_last("\n   6   "), "the last rooms have only 5 of 9 rows"},
      {edited("\n\nrooms  91", "\n\nrooms  91 92 93 94 95 96 97 98 99 100\nrooms  91"),
       "the rooms above have only 0 of 9 rows"},
  };
  for (const auto& c : cases) {
    // Fresh for every case, so an error left by one map cannot satisfy the check of the next.
    LevelCodes parsed;
    std::string error;
    EXPECT_FALSE(parse_level_map(c.text, parsed, error)) << c.message;
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST(LevelMap, ErrorsOnOneLineNameTheLine) {
  const std::string text = level_map_text(empty_levels());
  // The first row of cells: count its line.
  const std::size_t at = text.find("\n   1   ");
  // The search stops at the line feed that ends the line above the row, and the loop leaves that
  // one out. With n line feeds before it the row is on line n + 2, hence the start at 2.
  int line = 2;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
  std::string bad = text;
  // The pattern found is 8 characters long, so this is the cell right after it, column 1 of room
  // 1.
  bad[at + 8] = 'x';
  LevelCodes parsed;
  std::string error;
  ASSERT_FALSE(parse_level_map(bad, parsed, error));
  EXPECT_THAT(error, HasSubstr("line " + std::to_string(line) + ": room 1, row 1, column 1"));
}

TEST(LevelMap, AFileCutInsideACodeKeepsItsLowByte) {
  // 129 bytes: record 2 holds only its low byte, and its code can only be 0..255.
  std::vector<std::uint8_t> file(129, 0);
  file[128] = 0xAB;
  LevelCodes levels = level_codes_of_file(file.data(), file.size());
  ASSERT_EQ(levels.codes.size(), 2u);
  // The lone byte is read as 171, not sign-extended to a negative code.
  EXPECT_EQ(levels.codes[1], 0xAB);
  // -1 needs a high byte the file has no room for. Both ways out must refuse it: writing the
  // bytes, and reading back the map's text.
  levels.codes[1] = -1;
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(levels_file_bytes(levels, bytes, error));
  EXPECT_THAT(error, HasSubstr("room 1, row 1, column 2, so its code must be 0..255"));
  EXPECT_FALSE(parse_level_map(level_map_text(levels), levels, error));
}

TEST(LevelMap, ExtraRecordsPastRoomHundredAreKept) {
  std::vector<std::uint8_t> file = random_bytes(kLevelsFileBytes + 3 * 128, 9);
  const LevelCodes levels = level_codes_of_file(file.data(), file.size());
  const std::string text = level_map_text(levels);
  // Three records of 128 bytes past the full 1382400 give 1382784.
  EXPECT_THAT(text, HasSubstr("length 1382784\n"));
  EXPECT_THAT(text, HasSubstr("\nextra "));
  LevelCodes parsed;
  std::string error;
  ASSERT_TRUE(parse_level_map(text, parsed, error)) << error;
  ASSERT_EQ(parsed.codes.size(), kLevelRecords + 3);
  EXPECT_EQ(parsed.codes, levels.codes);
}

// The map of a file of no bytes, every cell '~', with its length line set to length.
std::string empty_map_of_length(const std::string& length) {
  std::string text = level_map_text(level_codes_of_file(nullptr, 0));
  const std::size_t at = text.find("length 0\n");
  EXPECT_NE(at, std::string::npos);
  // 9 is the number of characters in "length 0" and its line feed. The cells stay '~', so only the
  // stated length differs between the callers' maps.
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
  // These are 2^64 less 1, 2, 127 and 128. Adding 127 to round up to whole records passes the
  // largest 64-bit number for the first three; the fourth is a whole multiple of 128 and just
  // stays below it, so both sides of that edge are tried.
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
