// `qmz levels dump` on any levels file: the map it writes must parse, give back the file's
// length and codes, and build a file that reads the same codes.
//
// Input: one byte of layout, then the file. Layout bit 0 clear: the rest is the file as it
// stands. Set: the rest is the codes, two bytes each, spread one per 128-byte record, so
// that short inputs reach every room and the records past room 100.
#include <string>

#include "harness.h"
#include "level_map/level_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  if (size < 1) return 0;
  Bytes input(data + 1, data + size);
  if (data[0] & 1) {
    Bytes spread((input.size() / 2) * kLevelRecordLength + input.size() % 2, 0x5A);
    for (std::size_t i = 0; i < input.size(); ++i)
      spread[(i / 2) * kLevelRecordLength + i % 2] = input[i];
    input = std::move(spread);
  }
  const LevelCodes file = level_codes_of_file(input.data(), input.size());
  fuzz_check(file.length == input.size(), "a dump of another length than its file");
  LevelCodes parsed;
  std::string error;
  fuzz_check(parse_level_map(level_map_text(file), parsed, error),
             ("the dump of a file does not parse: " + error).c_str());
  fuzz_check(parsed == file, "the dump of a file parses to other codes");
  Bytes bytes;
  fuzz_check(levels_file_bytes(parsed, bytes, error), "the dump of a file does not build");
  fuzz_check(level_codes_of_file(bytes.data(), bytes.size()) == file,
             "a built file reads other codes than the file it was dumped from");
  return 0;
}
