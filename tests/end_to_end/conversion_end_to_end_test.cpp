// The built program run the way a user runs it: in a directory of its own,
// standard output to a pipe, and the page and standard output compared
// byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using conversion_cases::bookmarkFile;
using conversion_cases::crlfLines;
using conversion_cases::header;
using conversion_cases::progressOutput;
using conversion_cases::RuleCase;
using testing_support::BinaryResult;
using testing_support::feldorBinary;
using testing_support::maskedAddress;
using testing_support::maskedReport;
using testing_support::runBinary;
using testing_support::TempDir;

// What standard output must hold: the progress of `passes` passes, then the
// report of `error` when it ended the run.
std::string expectedOutput(int passes, int error) {
  std::string text = progressOutput(passes);
  if (error != 0) text += maskedReport(errorMessage(error));
  return text;
}

BinaryResult convertIn(const TempDir& dir) {
  return runBinary(feldorBinary(), dir.path());
}

class EndToEndRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(EndToEndRuleTest, WritesPageAndProgress) {
  const RuleCase& c = GetParam();
  TempDir dir;
  dir.write("BOOKMARK.HTM", conversion_cases::inputOf(c));
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, c.error);
  EXPECT_EQ(maskedAddress(result.standardOutput),
            expectedOutput(c.passes, c.error));
  ASSERT_TRUE(dir.exists("FELDOR.HTM"));
  EXPECT_EQ(dir.read("FELDOR.HTM"), c.page);
}

INSTANTIATE_TEST_SUITE_P(Rules, EndToEndRuleTest, testing::ValuesIn([] {
                           auto cases = conversion_cases::ruleCases();
                           cases.push_back(conversion_cases::workedExample());
                           return cases;
                         }()),
                         [](const testing::TestParamInfo<RuleCase>& tested) {
                           return std::string(tested.param.name);
                         });

TEST(EndToEndRunTest, ExactlyTheHeaderGivesEmptyPageAndNoProgressLine) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", header());
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "\r\n\r\n");
  ASSERT_TRUE(dir.exists("FELDOR.HTM"));
  EXPECT_EQ(dir.read("FELDOR.HTM"), "");
}

TEST(EndToEndRunTest, ConvertsTheExample) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", testing_support::workedExampleInput());
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, progressOutput(16));
  EXPECT_EQ(dir.read("FELDOR.HTM"), testing_support::workedExamplePage());
}

}  // namespace
}  // namespace feldor
