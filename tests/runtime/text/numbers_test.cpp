/*
 * Checks how singles and wider whole numbers become 16-bit ones, how 16-bit addition wraps, and
 * how run errors are located and worded. The rounding is tested twice: a table of chosen values
 * runs through one parameterised body, and a long seeded run is compared with the C++ library. On
 * both routes an empty optional stands for the overflow error, so a thrown error and a returned
 * number can be checked against one expected value.
 */
#include "runtime/text/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>

#include "support/run_error_of.h"

namespace feldor {
namespace {

struct RoundCase {
  Single value;
  std::optional<std::int16_t> expected;  // nullopt: 6 "Overflow"
};

// Found by argument-dependent lookup, so it must stay in the namespace of RoundCase; failures then
// show the value being rounded.
void PrintTo(const RoundCase& c, std::ostream* out) {
  *out << c.value;
}

class RoundToInt16Test : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundToInt16Test, RoundsHalfToEvenOrOverflows) {
  const RoundCase& c = GetParam();
  try {
    const std::int16_t result = roundToInt16(c.value);
    // Must stop the test here when an overflow was expected, as the next line reads the optional.
    ASSERT_TRUE(c.expected.has_value()) << "gave " << result;
    EXPECT_EQ(result, *c.expected);
  } catch (const RunError& error) {
    EXPECT_FALSE(c.expected.has_value());
    EXPECT_EQ(error.number(), kOverflow);
  }
}

constexpr Single kInf = std::numeric_limits<Single>::infinity();

// Ties decide the two ends differently: 32767.5 goes to the even 32768 and overflows, while
// -32768.5 goes to the even -32768 and still fits.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundToInt16Test,
    testing::Values(RoundCase{0.5f, 0}, RoundCase{1.5f, 2}, RoundCase{2.5f, 2},
                    RoundCase{-2.5f, -2}, RoundCase{-0.5f, 0},
                    RoundCase{2.4f, 2}, RoundCase{2.6f, 3},
                    RoundCase{32767.0f, 32767}, RoundCase{32767.5f, {}},
                    RoundCase{32766.5f, 32766}, RoundCase{32767.25f, 32767},
                    RoundCase{32768.0f, {}}, RoundCase{-32768.0f, -32768},
                    RoundCase{-32768.5f, -32768}, RoundCase{-32767.5f, -32768},
                    RoundCase{-32768.75f, {}}, RoundCase{-32769.0f, {}},
                    RoundCase{1e9f, {}}, RoundCase{kInf, {}},
                    RoundCase{-kInf, {}}, RoundCase{std::nanf(""), {}}));

// The rounding against the library's, on every kind of single: whole
// numbers and halves near the ends of the range, and random bit patterns
// (NaNs, infinities, tiny and huge values among them).
TEST(RoundToInt16Test, AgreesWithLibraryRounding) {
  const auto reference = [](Single value) -> std::optional<std::int16_t> {
    // A NaN would pass both range comparisons below and reach the cast, which is undefined for it.
    if (!std::isfinite(value)) return std::nullopt;
    const Single rounded = std::nearbyint(value);
    // The range is tested after rounding, so -32768.5 is kept and 32767.5 is not.
    if (rounded < -32768.0f || rounded > 32767.0f) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
  };
  const auto rounding = [](Single value) -> std::optional<std::int16_t> {
    try {
      return roundToInt16(value);
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kOverflow);
      return std::nullopt;
    }
  };
  std::mt19937 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    // Even turns reinterpret 32 random bits; odd turns make exact quarters, so that ties such as
    // 10 / 4 = 2.5 come often.
    const Single value =
        i % 2 == 0
            ? std::bit_cast<Single>(static_cast<std::uint32_t>(random()))
            : static_cast<Single>(static_cast<int>(random() % 140000) - 70000) /
                  4.0f;
    ASSERT_EQ(rounding(value), reference(value)) << value;
  }
}

TEST(WholeToInt16Test, KeepsTheRangeAndOverflowsOnePast) {
  for (const std::int32_t value : {-32768, -1, 0, 32767}) {
    EXPECT_EQ(wholeToInt16(value), value);
  }
  // The low 16 bits of 1 << 20 are all zero, so mere truncation would pass it off as 0.
  for (const std::int32_t value : {-32769, 32768, -1 << 20, 1 << 20}) {
    EXPECT_EQ(testing_support::errorOf([&] { wholeToInt16(value); }), kOverflow)
        << value;
  }
}

TEST(SixteenBitTest, AdditionWraps) {
  EXPECT_EQ(add16(32767, 1), -32768);
  EXPECT_EQ(add16(0, 1), 1);
  EXPECT_EQ(toSingle(-32768), -32768.0f);
}

TEST(ErrorAddressTest, DistinctCallSitesHaveDistinctAddresses) {
  const ErrorAddress first = ErrorAddress::of(CallSite::current());
  const ErrorAddress second = ErrorAddress::of(CallSite::current());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.segment, second.segment);
  // One call site run twice, which must give equal addresses.
  auto same = [] { return ErrorAddress::of(CallSite::current()); };
  EXPECT_EQ(same(), same());
}

// Addresses are told apart by both halves: call sites in two files may
// share an offset, and the report must still name them apart.
TEST(ErrorAddressTest, EitherHalfTellsAddressesApart) {
  const ErrorAddress address{3, 0x1A2};
  EXPECT_EQ(address, (ErrorAddress{3, 0x1A2}));
  EXPECT_NE(address, (ErrorAddress{4, 0x1A2}));
  EXPECT_NE(address, (ErrorAddress{3, 0x1A3}));
}

TEST(ErrorMessageTest, KnownAndUnknownNumbers) {
  EXPECT_EQ(errorMessage(62), "Input past end of file");
  EXPECT_EQ(errorMessage(75), "Path/File access error");
  EXPECT_EQ(errorMessage(1), "Unprintable error");
  EXPECT_EQ(errorMessage(255), "Unprintable error");
}

}  // namespace
}  // namespace feldor
