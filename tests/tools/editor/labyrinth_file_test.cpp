// The editor takes a levels file or a text map only when it can write it back as it was,
// and writes both as qmz levels build and dump do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/labyrinth_file.h"
#include "level_map/level_map.h"

namespace qm {
namespace {

using ::testing::HasSubstr;

// A labyrinth using every tile, cell i holding i mod 19.
LabyrinthCodes every_tile() {
  LabyrinthCodes codes(kLevelRecords);
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::int16_t>(i % 19);
  return codes;
}

TEST(LabyrinthFile, BothFormsRoundTripAsQmzWritesThem) {
  const LabyrinthCodes codes = every_tile();
  const std::vector<std::uint8_t> file = levels_file_of(codes);
  ASSERT_EQ(file.size(), kLevelsFileBytes);
  // qmz levels build of the text is the same file, and dump of the file the same text.
  LevelCodes parsed;
  std::string error;
  ASSERT_TRUE(parse_level_map(level_map_of(codes), parsed, error)) << error;
  std::vector<std::uint8_t> built;
  ASSERT_TRUE(levels_file_bytes(parsed, built, error)) << error;
  EXPECT_EQ(built, file);
  EXPECT_EQ(level_map_text(level_codes_of_file(file.data(), file.size())), level_map_of(codes));

  LabyrinthCodes from_file, from_text;
  ASSERT_TRUE(labyrinth_of_file(file.data(), file.size(), from_file, error)) << error;
  ASSERT_TRUE(labyrinth_of_text(level_map_of(codes), from_text, error)) << error;
  EXPECT_EQ(from_file, codes);
  EXPECT_EQ(from_text, codes);
}

struct Damaged {
  const char* name;
  std::vector<std::uint8_t> (*make)();
  const char* says;
};

std::ostream& operator<<(std::ostream& out, const Damaged& d) {
  return out << d.name;
}

class LabyrinthFileRefuses : public ::testing::TestWithParam<Damaged> {};

TEST_P(LabyrinthFileRefuses, WithOneLineAndNothingTaken) {
  const std::vector<std::uint8_t> bytes = GetParam().make();
  LabyrinthCodes codes = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(labyrinth_of_file(bytes.data(), bytes.size(), codes, error));
  EXPECT_THAT(error, HasSubstr(GetParam().says));
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(codes, (LabyrinthCodes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    , LabyrinthFileRefuses,
    ::testing::Values(Damaged{"Empty", [] { return std::vector<std::uint8_t>{}; },
                              "it is 0 bytes long; a labyrinth's levels.001 is 1 382 400"},
                      Damaged{"OneByteShort",
                              [] {
                                auto file = levels_file_of(every_tile());
                                file.pop_back();
                                return file;
                              },
                              "it is 1 382 399 bytes long"},
                      Damaged{"Longer",
                              [] {
                                auto file = levels_file_of(every_tile());
                                file.resize(file.size() + 128);
                                return file;
                              },
                              "1 382 528 bytes long"},
                      Damaged{"CodeNoTile",
                              [] {
                                auto file = levels_file_of(every_tile());
                                // Room 55, row 2, column 3: code 19.
                                file[level_record_index(55, 2, 3) * kLevelRecordLength] = 19;
                                return file;
                              },
                              "room 55, row 2, column 3 holds 19, which is no tile (0 to 18)"},
                      Damaged{"NegativeCode",
                              [] {
                                auto file = levels_file_of(every_tile());
                                file[1] = 0xff;
                                return file;
                              },
                              "room 1, row 1, column 1 holds -256"},
                      Damaged{"Png",
                              [] {
                                std::vector<std::uint8_t> file(kLevelsFileBytes, 0);
                                const std::string signature = "\x89PNG\r\n\x1a\n";
                                for (std::size_t i = 0; i < signature.size(); ++i)
                                  file[i] = static_cast<std::uint8_t>(signature[i]);
                                return file;
                              },
                              "a PNG picture"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabyrinthFile, TextMapsItCannotHoldAreRefused) {
  LabyrinthCodes codes;
  std::string error;
  EXPECT_FALSE(labyrinth_of_text("rooms 1\nnonsense\n", codes, error));
  EXPECT_THAT(error, HasSubstr("line"));
  // A map of a short file (with its "~" cells) is a good map, but no labyrinth to edit.
  LevelCodes shorter = level_codes_of_file(levels_file_of(every_tile()).data(), 1000);
  EXPECT_FALSE(labyrinth_of_text(level_map_text(shorter), codes, error));
  EXPECT_THAT(error, HasSubstr("it is 1 000 bytes long"));
  EXPECT_TRUE(codes.empty());
}

}  // namespace
}  // namespace qm
