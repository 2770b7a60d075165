#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

#include "runtime/text/numbers.h"
#include "support/param_name.h"

namespace feldor {
namespace {

struct FormatCase {
  Single value;
  const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << std::setprecision(9) << c.value;
}

class FormatSingleTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatSingleTest, WritesSignPositionAndNumber) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(formatSingle(c.value).bytes(), c.text);
  char out[kMaxSingleText];
  const std::size_t length = formatSingleTo(c.value, out);
  EXPECT_LE(length, kMaxSingleText);
  EXPECT_EQ(std::string(out, length), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, FormatSingleTest,
    testing::Values(
        FormatCase{1.0f, " 1"}, FormatCase{15.0f, " 15"},
        FormatCase{999999.0f, " 999999"}, FormatCase{9999999.0f, " 9999999"},
        FormatCase{10000000.0f, " 1E+07"}, FormatCase{10000001.0f, " 1E+07"},
        FormatCase{12345678.0f, " 1.234568E+07"},
        FormatCase{16777216.0f, " 1.677722E+07"}, FormatCase{0.0f, " 0"},
        FormatCase{-0.0f, " 0"}, FormatCase{-1.0f, "-1"}),
    testing_support::PrintedName());

INSTANTIATE_TEST_SUITE_P(
    Fractions, FormatSingleTest,
    testing::Values(
        FormatCase{0.5f, " .5"}, FormatCase{1234.5678f, " 1234.568"},
        FormatCase{0.00000015f, " 1.5E-07"}, FormatCase{-2.5f, "-2.5"},
        FormatCase{0.125f, " .125"},
        // The exact value of 1e-6 is 9.99999997...e-7: all nines carry
        // into a single 1 one place higher.
        FormatCase{0.000001f, " .000001"}, FormatCase{0.0000001f, " .0000001"},
        FormatCase{0.00000001f, " 1E-08"}, FormatCase{1.0f / 3.0f, " .3333333"},
        // Seven places after the point still take the fixed form.
        FormatCase{0.0000012f, " .0000012"},
        FormatCase{0.00000123f, " 1.23E-06"}),
    testing_support::PrintedName());

// Exact halves at the eighth digit go away from zero, unlike the C
// library's ties to even; digits beyond the eighth do not matter.
INSTANTIATE_TEST_SUITE_P(HalfWay, FormatSingleTest,
                         testing::Values(FormatCase{1234568.5f, " 1234569"},
                                         FormatCase{1234567.5f, " 1234568"},
                                         FormatCase{-1234568.5f, "-1234569"},
                                         FormatCase{16777215.0f,
                                                    " 1.677722E+07"},
                                         FormatCase{0.99999994f, " .9999999"},
                                         FormatCase{9999999.5f, " 1E+07"}),
                         testing_support::PrintedName());

INSTANTIATE_TEST_SUITE_P(
    Extremes, FormatSingleTest,
    testing::Values(
        FormatCase{std::numeric_limits<float>::max(), " 3.402823E+38"},
        FormatCase{-std::numeric_limits<float>::max(), "-3.402823E+38"},
        FormatCase{std::numeric_limits<float>::min(), " 1.175494E-38"},
        FormatCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        FormatCase{1e10f, " 1E+10"}, FormatCase{123456.7f, " 123456.7"},
        // No single of the program holds one of these.
        FormatCase{std::numeric_limits<float>::infinity(), " Inf"},
        FormatCase{-std::numeric_limits<float>::infinity(), "-Inf"},
        FormatCase{std::numeric_limits<float>::quiet_NaN(), " NaN"}),
    testing_support::PrintedName());

// Whole numbers below 10,000,000 take a path of their own. A number that
// is not whole but lies within a quarter of the seventh digit of one is
// cut to seven digits by the general path and must read as that whole
// number does.
TEST(FormatSingleTest, WholeNumbersMatchTheGeneralPath) {
  int comparedWithTheGeneralPath = 0;
  for (std::uint32_t n = 1; n < 10000000; n = n * 3 + 1) {
    const std::string whole = " " + std::to_string(n);
    char out[kMaxSingleText];
    const std::size_t length = formatSingleTo(static_cast<float>(n), out);
    EXPECT_EQ(std::string(out, length), whole);

    const int digits = static_cast<int>(whole.size()) - 1;
    const double seventhDigit = std::pow(10.0, digits - 7);
    const float near = static_cast<float>(n + seventhDigit / 4);
    const double off = static_cast<double>(near) - n;
    if (off <= 0 || off >= seventhDigit / 2) continue;  // no such single
    ++comparedWithTheGeneralPath;
    const std::size_t nearLength = formatSingleTo(near, out);
    EXPECT_EQ(std::string(out, nearLength), whole)
        << std::setprecision(12) << near;
  }
  EXPECT_GE(comparedWithTheGeneralPath, 10);
}

}  // namespace
}  // namespace feldor
