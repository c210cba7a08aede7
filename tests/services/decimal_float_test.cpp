// Decimal text to single precision, through the standard library and through strtof: both
// paths give the same float, bit for bit, and the same verdict out of range. The browser
// build runs this file too, where only the strtof path exists.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "services/decimal_float.h"

namespace qm {
namespace {

// Comparing bits tells 0.0 from -0.0, which == calls equal. memcpy reads the representation
// without breaking the aliasing rules.
std::uint32_t bits_of(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct DecimalCase {
  const char* name;
  std::string text;
  std::optional<float> value;  // nullopt: out of range
};

// GoogleTest finds this by argument lookup and prints the case name in place of the struct's
// contents.
void PrintTo(const DecimalCase& c, std::ostream* out) {
  *out << c.name;
}

class DecimalToFloat : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalToFloat, BothPathsGiveTheNearestFloat) {
  const DecimalCase& c = GetParam();
  for (const auto& [path, got] : {std::pair{"decimal_to_float", decimal_to_float(c.text)},
                                  std::pair{"strtof", decimal_to_float_by_strtof(c.text)}}) {
    ASSERT_EQ(got.has_value(), c.value.has_value()) << path;
    if (got) {
      EXPECT_EQ(bits_of(*got), bits_of(*c.value)) << path << " gave " << *got;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalToFloat,
    ::testing::Values(
        DecimalCase{"Zero", "0.0e0", 0.0f}, DecimalCase{"Tenth", "0.1e0", 0.1f},
        DecimalCase{"WholeBeyondTheMantissa", "16777217.0e0", 16777216.0f},
        DecimalCase{"HalfwayRoundsToEven", "16777219.0e0", 16777220.0f},
        DecimalCase{"LargestFloat", "3.4028235e38", FLT_MAX},
        DecimalCase{"JustBelowTheInfinityHalfway", "3.4028235677e38", FLT_MAX},
        DecimalCase{"RoundsToInfinity", "3.4028236e38", std::nullopt},
        DecimalCase{"FarTooLarge", "1.0e1000000000", std::nullopt},
        DecimalCase{"SmallestNormal", "1.17549435e-38", FLT_MIN},
        DecimalCase{"Subnormal", "1.0e-40", 9.99994610111476e-41f},
        DecimalCase{"SmallestSubnormal", "1.401298464324817e-45", 1.401298464324817e-45f},
        DecimalCase{"AboveHalfTheSmallestSubnormal", "7.006492321624086e-46",
                    1.401298464324817e-45f},
        DecimalCase{"HalfTheSmallestSubnormalRoundsToZero", "7.006492321624085e-46", std::nullopt},
        DecimalCase{"FarTooSmall", "1.0e-1000000000", std::nullopt},
        DecimalCase{"ZeroWithAHugeExponent", "0.0e1000000000", 0.0f},
        DecimalCase{"ManyDigits", "0.333333333333333333333333333333e0", 1.0f / 3.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Where this build has both paths, they agree on decimal texts of every length and scale.
TEST(DecimalToFloatPaths, AgreeOnRandomTexts) {
  // Without the standard path the loop would compare strtof with itself and prove nothing.
  if (!decimal_to_float_uses_from_chars()) GTEST_SKIP() << "only the strtof path here";
  // A fixed seed repeats the same texts in each run with one standard library; another library may
  // map the generator's numbers to the ranges differently.
  std::mt19937 random(20240613);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> length(1, 12);
  // Runs past both ends of the float range, about 1e-45 to 3.4e38, so the out of range verdicts
  // are compared as well as the values.
  std::uniform_int_distribution<int> exponent(-60, 45);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text.push_back(static_cast<char>('0' + digit(random)));
    // Lengths start at 1, so the point has a digit on both sides, and leading zeros can occur, as
    // in 07.3e-12.
    text += '.';
    for (int n = length(random); n > 0; --n) text.push_back(static_cast<char>('0' + digit(random)));
    text += 'e' + std::to_string(exponent(random));
    const auto standard = decimal_to_float(text);
    const auto portable = decimal_to_float_by_strtof(text);
    ASSERT_EQ(standard.has_value(), portable.has_value()) << text;
    if (standard) {
      ASSERT_EQ(bits_of(*standard), bits_of(*portable)) << text;
    }
  }
}

}  // namespace
}  // namespace qm
