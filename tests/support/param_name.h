// Names for the cases of a parameterised test taken from how the case
// prints (its PrintTo), so that the test list reads:
//
//   INSTANTIATE_TEST_SUITE_P(Positions, MoveTest, testing::Values(...),
//                            testing_support::PrintedName());
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace feldor::testing_support {

// `printed` as a test name: letters and digits kept, a minus sign written
// "Minus" and a plus sign "Plus", any other run of characters one
// underscore.
std::string testNameOf(std::string_view printed);

struct PrintedName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return testNameOf(testing::PrintToString(info.param));
  }
};

}  // namespace feldor::testing_support
