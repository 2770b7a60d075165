// The built program run the way a user runs it: in a directory of its own,
// standard output to a pipe, and the page and standard output compared
// byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using conversion_cases::bookmarkFile;
using conversion_cases::crlfLines;
using conversion_cases::header;
using conversion_cases::progressOutput;
using conversion_cases::RuleCase;
using testing_support::feldorBinary;
using testing_support::maskedAddress;
using testing_support::maskedReport;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::TempDir;

// What standard output must hold: the progress of `passes` passes, then the
// report of `error` when it ended the run.
std::string expectedOutput(int passes, int error) {
  std::string text = progressOutput(passes);
  if (error != 0) text += maskedReport(errorMessage(error));
  return text;
}

// The header less its last line.
std::string fourteenLines() {
  std::string fourteen = header();
  fourteen.resize(fourteen.rfind("<DT><A"));
  return fourteen;
}

ProgramResult convertIn(const TempDir& dir) {
  return runProgram(feldorBinary(), dir.path());
}

class EndToEndRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(EndToEndRuleTest, WritesPageAndProgress) {
  const RuleCase& c = GetParam();
  TempDir dir;
  dir.write("BOOKMARK.HTM", conversion_cases::inputOf(c));
  const ProgramResult result = convertIn(dir);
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
                         [](const testing::TestParamInfo<RuleCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(EndToEndRunTest, ExactlyTheHeaderGivesEmptyPageAndNoProgressLine) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", header());
  const ProgramResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "\r\n\r\n");
  ASSERT_TRUE(dir.exists("FELDOR.HTM"));
  EXPECT_EQ(dir.read("FELDOR.HTM"), "");
}

TEST(EndToEndRunTest, ShortHeaderEndsBeforeOutputIsCreated) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", fourteenLines());
  const ProgramResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, kInputPastEndOfFile);
  EXPECT_EQ(maskedAddress(result.standardOutput),
            "\r\n\r\n" + maskedReport(errorMessage(kInputPastEndOfFile)));
  EXPECT_FALSE(dir.exists("FELDOR.HTM"));
}

TEST(EndToEndRunTest, ShortHeaderLeavesExistingOutputUnchanged) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", fourteenLines());
  dir.write("FELDOR.HTM", "an older page\r\n");
  const ProgramResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, kInputPastEndOfFile);
  EXPECT_EQ(dir.read("FELDOR.HTM"), "an older page\r\n");
}

TEST(EndToEndRunTest, MissingInputIsFileNotFound) {
  TempDir dir;
  const ProgramResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, kFileNotFound);
  EXPECT_EQ(maskedAddress(result.standardOutput),
            "\r\n\r\n" + maskedReport(errorMessage(kFileNotFound)));
  EXPECT_FALSE(dir.exists("FELDOR.HTM"));
}

TEST(EndToEndRunTest, ExistingLargerOutputIsReplaced) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", bookmarkFile({"<HR>"}));
  dir.write("FELDOR.HTM", std::string(10000, 'x'));
  const ProgramResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, progressOutput(1));
  EXPECT_EQ(dir.read("FELDOR.HTM"), "<HR>\r\n");
}

TEST(EndToEndRunTest, ConvertsTheExample) {
  const std::filesystem::path examples = testing_support::examplesDirectory();
  TempDir dir;
  dir.write("BOOKMARK.HTM",
            testing_support::readFile(examples / "BOOKMARK.HTM"));
  const ProgramResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, progressOutput(16));
  EXPECT_EQ(dir.read("FELDOR.HTM"),
            testing_support::readFile(examples / "FELDOR.expected.HTM"));
}

}  // namespace
}  // namespace feldor
