// The system's words for a failure, kept in place at the seam.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"

namespace feldor {
namespace {

// Checks that a HostReason holds at most kRoom characters, dropping the tail, and that its text
// survives changes to the string it was built from.
TEST(HostReasonTest, KeepsWordsUpToItsRoomAndCutsTheRest) {
  EXPECT_EQ(HostReason().text(), "");
  EXPECT_EQ(HostReason("").text(), "");
  EXPECT_EQ(HostReason("I").text(), "I");
  const std::string fits(HostReason::kRoom, 'w');
  EXPECT_EQ(HostReason(fits).text(), fits);
  EXPECT_EQ(HostReason(fits + "x").text(), fits);
}

TEST(HostReasonTest, CopiesAreTheirOwn) {
  std::string words = "Input/output error";
  const HostFailure failure{HostFailureKind::DeviceFault, HostReason(words)};
  // Overwriting at the same length normally reuses the buffer, so a reason that merely viewed it
  // would show question marks.
  words.assign(words.size(), '?');
  const HostFailure copy = failure;
  EXPECT_EQ(copy.reason.text(), "Input/output error");
  EXPECT_TRUE(copy.failed());
  EXPECT_FALSE(HostFailure{}.failed());
}

}  // namespace
}  // namespace feldor
