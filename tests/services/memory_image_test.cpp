// Memory-image files: what a load takes from the header and payload, what it refuses, and
// the bytes a save writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/files.h"
#include "support/case_names.h"
#include "support/failing_host_files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::FailingHostFiles;
using test::read_file;
using test::TempDir;
using test::write_file;

// Builds the seven bytes before the payload: the signature, then three 16-bit fields, low byte
// first. With a segment of 0xB800 the next two bytes are 00 B8.
std::string header(int signature, int segment, int offset, int length) {
  std::string h;
  h += static_cast<char>(signature);
  for (int field : {segment, offset, length}) {
    h += static_cast<char>(field & 0xFF);
    h += static_cast<char>((field >> 8) & 0xFF);
  }
  return h;
}

// The bytes go 0x01, 0x12, 0x23 up to 0xEF and repeat after 15. None is 0x00 or 0x77, so a loaded
// byte differs from a cleared one and from the 0x7777 fill.
std::string payload(int length) {
  std::string p;
  for (int i = 0; i < length; ++i) p += static_cast<char>(0x11 * (i % 15) + 1);
  return p;
}

// The words the array holds after a load of payload(length) into an array whose words
// were all fill.
std::vector<std::int16_t> loaded_words(int length, std::size_t words, std::int16_t fill) {
  IntArray expected(1, static_cast<int>(words));
  for (std::size_t i = 1; i <= words; ++i) expected.at(static_cast<int>(i)) = fill;
  std::string p = payload(length);
  // An odd length changes just the low byte of its last word: with 5 bytes the last is 0x45, and
  // word 3 goes from 0x7777 to 0x7745.
  for (int i = 0; i < length; ++i) expected.set_byte(i, static_cast<std::uint8_t>(p[i]));
  std::vector<std::int16_t> result;
  for (std::size_t i = 1; i <= words; ++i) result.push_back(expected.at(static_cast<int>(i)));
  return result;
}

std::vector<std::int16_t> words_of(const IntArray& array) {
  std::vector<std::int16_t> result;
  for (int i = array.lower_bound(); i <= array.upper_bound(); ++i) result.push_back(array.at(i));
  return result;
}

// Loading puts a chunk's bytes in at once; at any offset and length, and past the end, that is
// the byte image set_byte gives byte by byte.
TEST(SetBytesTest, SetsWhatSetByteSetsOneByOne) {
  const std::string p = payload(20);
  const auto* data = reinterpret_cast<const std::uint8_t*>(p.data());
  // The arrays hold 16 bytes. Offset 15 with count 4 straddles the end, 16 and 17 start beyond it,
  // and odd offsets begin in the middle of a word.
  for (std::size_t offset : {0u, 1u, 2u, 5u, 14u, 15u, 16u, 17u})
    for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 7u, 16u, 20u}) {
      IntArray one_by_one(1, 8);
      IntArray at_once(1, 8);
      for (int i = 1; i <= 8; ++i) one_by_one.at(i) = at_once.at(i) = 0x7777;
      for (std::size_t i = 0; i < count; ++i) one_by_one.set_byte(offset + i, data[i]);
      at_once.set_bytes(offset, data, count);
      EXPECT_EQ(words_of(at_once), words_of(one_by_one)) << offset << " + " << count;
    }
}

class MemoryImageTest : public ::testing::Test {
 protected:
  // An array of 8 words, each 0x7777, so untouched words are told from loaded zeros.
  IntArray marked() {
    IntArray array(1, 8);
    for (int i = 1; i <= 8; ++i) array.at(i) = 0x7777;
    return array;
  }
  // Writes bytes as a file, loads it into target and returns the error number, or 0 when the load
  // succeeds. The target keeps whatever the load did before failing, so callers can check that as
  // well.
  int load_error(const std::string& bytes, IntArray& target) {
    write_file(dir / "image.001", bytes);
    try {
      files.load_memory_image(dir / "image.001", target);
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.site, ErrorSite::LoadMemoryImage);
      return error.number;
    }
    return 0;
  }

  TempDir dir;
  FailingHostFiles host;
  Files files{host};
};

// One file image with its expected outcome. The length is what reaches the array, which can be
// less than the header claims; an error of 0 means success.
struct Load {
  const char* what;
  std::string bytes;
  int length;  // payload bytes expected in the array
  int error;
};

void PrintTo(const Load& c, std::ostream* os) {
  *os << test::underscored(c.what);
}

class LoadMemoryImage : public MemoryImageTest, public ::testing::WithParamInterface<Load> {};

TEST_P(LoadMemoryImage, LoadsTheFirstLengthBytesOnly) {
  const Load& c = GetParam();
  IntArray array = marked();
  EXPECT_EQ(load_error(c.bytes, array), c.error) << c.what;
  // The array is compared after failures too. With a header length of 10 and 9 bytes present, the
  // load raises 54 but leaves words 1 to 4 and the low byte of word 5 filled.
  EXPECT_EQ(words_of(array), loaded_words(c.length, 8, 0x7777)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadMemoryImage,
    ::testing::Values(
        Load{"plain", header(0xFD, 0, 0, 10) + payload(10), 10, 0},
        Load{"other segment and offset", header(0xFD, 0xB800, 0x1234, 16) + payload(16), 16, 0},
        Load{"signature 0", header(0, 0, 0, 5) + payload(5), 5, 0},
        Load{"whole array", header(0xFD, 0, 0, 16) + payload(16), 16, 0},
        Load{"extra bytes after the payload", header(0xFD, 0, 0, 6) + payload(6) + "\x99\x99\x99",
             6, 0},
        Load{"length 0", header(0xFD, 0, 0, 0) + "\x55\x55", 0, 0},
        Load{"one payload byte short", header(0xFD, 0, 0, 10) + payload(9), 9, 54},
        Load{"no payload", header(0xFD, 0, 0, 4), 0, 54},
        Load{"six bytes", header(0xFD, 0, 0, 0).substr(0, 6), 0, 54}, Load{"empty file", "", 0, 54},
        // Larger than the array: refused before anything is loaded.
        Load{"payload of 17 bytes into 16", header(0xFD, 0, 0, 17) + payload(17), 0, 54},
        Load{"payload of 65535 bytes", header(0xFD, 0, 0, 65535) + payload(65535), 0, 54}));

TEST_F(MemoryImageTest, MissingFileIsFileNotFound) {
  IntArray array = marked();
  try {
    files.load_memory_image(dir / "robostat.001", array);
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::file_not_found);
    EXPECT_EQ(error_message(error.number), "File not found");
  }
  // A length of 0 stands for an array that still holds its fill throughout.
  EXPECT_EQ(words_of(array), loaded_words(0, 8, 0x7777));
}

TEST_F(MemoryImageTest, LoadUsesNoNumberedFile) {
  write_file(dir / "image.001", header(0xFD, 0, 0, 2) + std::string("\x05\x00", 2));
  write_file(dir / "text.001", "1\r\n2\r\n");
  // Number 1 stays open across the load; the reads below must still start at the first line of the
  // text file.
  files.open_file(dir / "text.001", 1, FileMode::Input);
  IntArray array(1, 1);
  files.load_memory_image(dir / "image.001", array);
  EXPECT_EQ(array.at(1), 5);
  EXPECT_EQ(files.read_number(1), 1.0f);
  EXPECT_EQ(files.read_number(1), 2.0f);
}

TEST_F(MemoryImageTest, RobostatRoundTrip) {
  IntArray robostat(1, 108);
  // Element 100 is not a multiple of 3, so it gets -2, which is stored as FE FF and shows that the
  // sign survives both directions.
  for (int i = 1; i <= 108; ++i) robostat.at(i) = i % 3 == 0 ? 9 : (i == 100 ? -2 : 0);
  files.save_memory_image(dir / "robostat.001", robostat, 216);

  // 108 words of two bytes make 216. The segment and offset fields are written as 0.
  std::string expected = header(0xFD, 0, 0, 216);
  for (int i = 1; i <= 108; ++i) {
    expected += static_cast<char>(robostat.at(i) & 0xFF);
    expected += static_cast<char>((robostat.at(i) >> 8) & 0xFF);
  }
  EXPECT_EQ(read_file(dir / "robostat.001"), expected);

  IntArray back(1, 108);
  files.load_memory_image(dir / "robostat.001", back);
  EXPECT_EQ(words_of(back), words_of(robostat));
}

TEST_F(MemoryImageTest, SaveWritesTheByteCountFromTheFirstElement) {
  IntArray array(1, 4);
  array.at(1) = 0x0201;
  array.at(2) = 0x0403;
  array.at(3) = 0x0605;
  // Three bytes end in the middle of the second word: its low byte 03 is written and its high byte
  // 04 is not.
  files.save_memory_image(dir / "part.001", array, 3);
  EXPECT_EQ(read_file(dir / "part.001"), header(0xFD, 0, 0, 3) + "\x01\x02\x03");
  files.save_memory_image(dir / "none.001", array, 0);
  EXPECT_EQ(read_file(dir / "none.001"), header(0xFD, 0, 0, 0));
}

TEST_F(MemoryImageTest, SaveReplacesAnEarlierFile) {
  // The earlier file is longer than the new one, which has 9 bytes, so any old bytes left at the
  // end would break the comparison.
  write_file(dir / "robostat.001", std::string(500, 'x'));
  IntArray array(1, 1);
  array.at(1) = 9;
  files.save_memory_image(dir / "robostat.001", array, 2);
  EXPECT_EQ(read_file(dir / "robostat.001"), header(0xFD, 0, 0, 2) + std::string("\x09\x00", 2));
}

TEST_F(MemoryImageTest, SaveRefusals) {
  IntArray array(1, 4);
  // Returns the error number of a save, or 0 if nothing was raised, so a save that wrongly
  // succeeds fails the comparison.
  auto save_error = [&](const std::string& name, std::size_t count) {
    try {
      files.save_memory_image(name, array, count);
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.site, ErrorSite::SaveMemoryImage);
      return error.number;
    }
    return 0;
  };
  // Four words hold 8 bytes, so 9 is the smallest count that is refused.
  EXPECT_EQ(save_error(dir / "a.001", 9), err::illegal_function_call);  // past the array
  EXPECT_EQ(save_error(dir / "nowhere/a.001", 8), err::path_not_found);
  EXPECT_EQ(save_error("", 8), err::bad_file_name_or_number);
  // A device is no file to write, even one that would take the bytes.
  EXPECT_EQ(save_error("/dev/full", 8), err::path_file_access_error);
  EXPECT_EQ(save_error("/dev/null", 8), err::path_file_access_error);
  // The first write is made to fail with a chosen host error, and each kind must come out under
  // its own number: NoSpace as disk_full, Io as device_io_error.
  host.fail(FailingHostFiles::Kind::Write, 1, HostError::NoSpace);
  EXPECT_EQ(save_error(dir / "b.001", 8), err::disk_full);
  host.reset();
  host.fail(FailingHostFiles::Kind::Write, 1, HostError::Io);
  EXPECT_EQ(save_error(dir / "c.001", 8), err::device_io_error);
  // The count is refused without leaving a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.001"));
}

// 65535 is the largest length the 16-bit header field can hold; the array has 80000 bytes, so the
// image ends inside it.
TEST_F(MemoryImageTest, LargestImageRoundTrip) {
  IntArray big(1, 40000);
  // The product wraps to 16 bits, for example 4682 * 7 = 32774 becomes -32762, so the words vary
  // over the whole range.
  for (int i = 1; i <= 40000; ++i) big.at(i) = static_cast<std::int16_t>(i * 7);
  files.save_memory_image(dir / "big.001", big, 65535);
  EXPECT_EQ(std::filesystem::file_size(dir / "big.001"), 7u + 65535u);
  IntArray back(1, 40000);
  files.load_memory_image(dir / "big.001", back);
  for (std::size_t n = 0; n < 65535; ++n) ASSERT_EQ(back.byte(n), big.byte(n)) << n;
  // This is the high byte of element 32768, which is 0x80 in big. Zero here shows that the load
  // stopped after 65535 bytes.
  EXPECT_EQ(back.byte(65535), 0);
}

}  // namespace
}  // namespace qm
