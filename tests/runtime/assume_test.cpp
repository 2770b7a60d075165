/*
 * Exercises a contract macro on both sides: a condition that holds lets the program go on, and one
 * that fails ends the process with its place and text.
 */
#include "runtime/assume.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/text/byte_string.h"

namespace feldor {
namespace {

class ContractTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!FELDOR_CHECK_CONTRACTS) GTEST_SKIP() << "contracts are not checked";
  }
};

TEST_F(ContractTest, KeptContractGoesOn) {
  int calls = 0;
  FELDOR_ASSUME(++calls == 1);
  EXPECT_EQ(calls, 1);  // the condition is evaluated exactly once
}

TEST_F(ContractTest, BrokenContractNamesItsConditionAndPlace) {
  const int columns = 0;
  EXPECT_DEATH(FELDOR_ASSUME(columns >= 1),
               "assume_test\\.cpp:[0-9]+: contract broken: columns >= 1");
}

TEST_F(ContractTest, TextValueLongerThanTheLongestIsRefused) {
  const std::string longest(ByteString::kMaxLength, 'x');
  // Each part fits by itself; it is their joined length, one byte over kMaxLength, that breaks the
  // contract.
  EXPECT_DEATH(ByteString::make(longest, "y", CallSite::current()),
               "contract broken");
  EXPECT_DEATH(ByteString::make(longest + "y", CallSite::current()),
               "contract broken");
}

}  // namespace
}  // namespace feldor
