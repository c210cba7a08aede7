/*
 * Pins the text that number_text forms from a single-precision value, one table row per value. A
 * number has at most seven significant digits and is written plainly where those digits fit,
 * otherwise with an exponent. The suites cover plain numbers, fractions below one, the exponent
 * form, rounding and zero, all through the same comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/text.h"
#include "support/case_names.h"

namespace qm {
namespace {

struct NumberCase {
  float value;
  const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << test::number_text(c.value) + "_gives_" + test::readable(c.text);
}

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, FormsTheText) {
  EXPECT_EQ(number_text(GetParam().value), GetParam().text) << "value " << GetParam().value;
}

// A positive number starts with a blank where the minus sign would stand. 9999999 is the largest
// whole number in plain form, as the next one has eight digits.
INSTANTIATE_TEST_SUITE_P(Plain, NumberTextTest,
                         ::testing::Values(NumberCase{123, " 123"}, NumberCase{-3, "-3"},
                                           NumberCase{1200, " 1200"}, NumberCase{12.5f, " 12.5"},
                                           NumberCase{13.25f, " 13.25"},
                                           NumberCase{1234567, " 1234567"},
                                           NumberCase{-1.5f, "-1.5"}, NumberCase{100, " 100"},
                                           NumberCase{9999999, " 9999999"}));

// No zero is written before the point. 1e-7 stays plain because seven decimal places are enough
// for it.
INSTANTIATE_TEST_SUITE_P(BelowOne, NumberTextTest,
                         ::testing::Values(NumberCase{0.5f, " .5"}, NumberCase{0.05f, " .05"},
                                           NumberCase{0.1234567f, " .1234567"},
                                           NumberCase{1e-7f, " .0000001"},
                                           NumberCase{-0.25f, "-.25"}));

INSTANTIATE_TEST_SUITE_P(
    Exponent, NumberTextTest,
    ::testing::Values(NumberCase{10000000, " 1E+07"}, NumberCase{100000000, " 1E+08"},
                      NumberCase{1e-8f, " 1E-08"}, NumberCase{0.01234567f, " 1.234567E-02"},
                      NumberCase{16777216, " 1.677722E+07"}, NumberCase{-2.5e-8f, "-2.5E-08"},
                      NumberCase{3.4028235e38f, " 3.402823E+38"},
                      NumberCase{1e-40f, " 9.999946E-41"}));

// The float's exact value decides: an eighth digit of 5 or more rounds up and carries.
INSTANTIATE_TEST_SUITE_P(
    Rounding, NumberTextTest,
    ::testing::Values(NumberCase{0.13f, " .13"},  // 0.129999995...
                      NumberCase{0.7f, " .7"},    // 0.699999988...
                      NumberCase{0.3f, " .3"},    // 0.300000011...
                      NumberCase{99999.9921875f, " 99999.99"},
                      NumberCase{10000005, " 1.000001E+07"},  // a true half rounds up, not to even
                      NumberCase{10000025, " 1.000003E+07"}));

// Negative zero loses its sign and prints like zero, with the leading blank.
INSTANTIATE_TEST_SUITE_P(Zero, NumberTextTest,
                         ::testing::Values(NumberCase{0.0f, " 0"}, NumberCase{-0.0f, " 0"}));

}  // namespace
}  // namespace qm
