// How items of text files are cut out and converted to single-precision numbers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "services/files.h"
#include "services/number_reading.h"
#include "support/case_names.h"

namespace qm {
namespace {

struct Conversion {
  std::string item;
  float value;
};

void PrintTo(const Conversion& c, std::ostream* os) {
  *os << test::readable(c.item);
}

class ConvertNumberItem : public ::testing::TestWithParam<Conversion> {};

TEST_P(ConvertNumberItem, GivesTheSinglePrecisionValue) {
  const Conversion& c = GetParam();
  float value = convert_number_item(c.item);
  EXPECT_EQ(value, c.value) << '"' << c.item << '"';
  // Comparing with == treats -0 and 0 as equal, so the sign bit needs its own check; the item "-0"
  // depends on it.
  EXPECT_FALSE(std::signbit(value) && value == 0.0f) << "negative zero from \"" << c.item << '"';
}

// 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216; &H1000001 is the same
// number. D marks an exponent just as E does, and & without a letter reads octal: &17 is 8 + 7 =
// 15. &HFFFF stays 65535 and does not turn negative.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ConvertNumberItem,
    ::testing::Values(
        Conversion{"55", 55.0f}, Conversion{"-3", -3.0f}, Conversion{"+7", 7.0f},
        Conversion{".5", 0.5f}, Conversion{"5.", 5.0f}, Conversion{"0.1", 0.1f},
        Conversion{"13.25", 13.25f}, Conversion{"1E+08", 1e8f}, Conversion{"1e8", 1e8f},
        Conversion{"1.5D2", 150.0f}, Conversion{"1.5d+3", 1500.0f}, Conversion{"25E-2", 0.25f},
        Conversion{"16777217", 16777216.0f}, Conversion{"3.4028235E+38", FLT_MAX},
        Conversion{"1E-50", 0.0f}, Conversion{"1E-99999999999", 0.0f}, Conversion{"-0", 0.0f},
        Conversion{"&HFF", 255.0f}, Conversion{"&hff", 255.0f}, Conversion{"&HFFFF", 65535.0f},
        Conversion{"&O17", 15.0f}, Conversion{"&o17", 15.0f}, Conversion{"&17", 15.0f},
        Conversion{"-&H10", -16.0f}, Conversion{"&H1000001", 16777216.0f}));

// Items that are no number, or are one only in part, convert as far as they go.
INSTANTIATE_TEST_SUITE_P(
    Partial, ConvertNumberItem,
    ::testing::Values(Conversion{"", 0.0f}, Conversion{"-", 0.0f}, Conversion{".", 0.0f},
                      Conversion{"X1", 0.0f}, Conversion{"12AB", 12.0f}, Conversion{"1.5E", 1.5f},
                      Conversion{"1E+", 1.0f}, Conversion{"2.5.7", 2.5f}, Conversion{"--5", 0.0f},
                      Conversion{"7!", 7.0f}, Conversion{"&H", 0.0f}, Conversion{"&HFG", 15.0f},
                      Conversion{"&O8", 0.0f}, Conversion{"&", 0.0f}, Conversion{"1\n2", 1.0f}));

class ConvertTooLarge : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvertTooLarge, IsOverflow) {
  try {
    convert_number_item(GetParam());
    FAIL() << "no failure for \"" << GetParam() << '"';
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::overflow);
    EXPECT_EQ(error.site, ErrorSite::ReadNumber);
  }
}

// 3.5E+38 lies just above FLT_MAX. The 32 F digits make 2^128 - 1, which rounds up to 2^128 and no
// longer fits, and 44 octal sevens make 2^132 - 1. A negative item overflows in the same way.
INSTANTIATE_TEST_SUITE_P(Numbers, ConvertTooLarge,
                         ::testing::Values("1E+39", "-1E+39", "1D39", "3.5E+38",
                                           "1" + std::string(39, '0'), "1E+99999999999",
                                           "&H" + std::string(32, 'F'),
                                           "&H1" + std::string(32, '0'),
                                           "&O" + std::string(44, '7')));

// Feeds a string to the scanner byte by byte. Byte 26 reads as the end, like running out of bytes,
// and peek does not move past it, so the end is reported again on the next call. rest shows what a
// scan left behind; it needs a position within the string or at its end, as substr throws beyond
// that.
class StringReader final : public ByteReader {
 public:
  explicit StringReader(std::string bytes) : bytes_(std::move(bytes)) {}
  int peek() override {
    if (at_ >= bytes_.size()) return -1;
    // Going through unsigned char keeps a byte of 0xFF at 255; as a signed char it would become -1
    // and look like the end.
    auto byte = static_cast<unsigned char>(bytes_[at_]);
    return byte == 26 ? -1 : byte;
  }
  void next() override { ++at_; }
  std::string rest() const { return bytes_.substr(at_); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

struct Scan {
  std::string bytes;
  std::vector<std::string> items;
};

void PrintTo(const Scan& c, std::ostream* os) {
  *os << test::readable(c.bytes);
}

class ScanNumberItems : public ::testing::TestWithParam<Scan> {};

TEST_P(ScanNumberItems, CutsItemsAtSeparators) {
  StringReader in(GetParam().bytes);
  std::vector<std::string> items;
  std::string item;
  // A false result means that no item was left, so blanks alone give an empty list.
  while (scan_number_item(in, item)) {
    items.push_back(item);
    // Stops the loop if a scan keeps reporting items without reaching the end.
    ASSERT_LE(items.size(), 100u);
  }
  EXPECT_EQ(items, GetParam().items);
}

// Two commas in a row enclose an empty item, while empty lines are skipped. A lone carriage return
// separates items, but a line feed inside an item belongs to it. The literals with \x1a are split
// in two because the hex escape would otherwise take in the digit that follows.
INSTANTIATE_TEST_SUITE_P(
    Separators, ScanNumberItems,
    ::testing::Values(Scan{"55\r\n70\r\n", {"55", "70"}}, Scan{" -3 \r\n.5", {"-3", ".5"}},
                      Scan{"1,2 3\r\n4", {"1", "2", "3", "4"}}, Scan{"1 , 2", {"1", "2"}},
                      Scan{"1,,2", {"1", "", "2"}}, Scan{"1\r2", {"1", "2"}},
                      Scan{"\r\n\r\n7\r\n\r\n", {"7"}}, Scan{"", {}}, Scan{"   ", {}},
                      Scan{"\t8\t9", {"8", "9"}},
                      Scan{"5\x1a"
                           "6\r\n",
                           {"5"}},
                      Scan{"1\r\n\x1a"
                           "2",
                           {"1"}},
                      Scan{"1\n2\r\n", {"1\n2"}}, Scan{"1E+08,&HFF", {"1E+08", "&HFF"}}));

TEST(ScanNumberItem, LeavesAnyOtherCharacterAfterTheItemForTheNextRead) {
  // A comma is taken, a carriage return with one line feed; nothing more.
  StringReader in("12  ,\r\n34\r\n\n56 x");
  std::string item;
  ASSERT_TRUE(scan_number_item(in, item));
  EXPECT_EQ(item, "12");
  // The comma ended the item, so the line end stays and the next read has to skip it before 34.
  EXPECT_EQ(in.rest(), "\r\n34\r\n\n56 x");
  ASSERT_TRUE(scan_number_item(in, item));
  EXPECT_EQ(item, "34");
  // Just one line feed goes with the carriage return; the second is skipped as the next read looks
  // for 56.
  EXPECT_EQ(in.rest(), "\n56 x");
  ASSERT_TRUE(scan_number_item(in, item));
  EXPECT_EQ(item, "56");
  // The blank after 56 is taken, but x is not a separator and stays.
  EXPECT_EQ(in.rest(), "x");
}

}  // namespace
}  // namespace qm
