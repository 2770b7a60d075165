// The built program run the way a user runs it: in a directory of its own,
// standard output to a pipe, and the page and standard output compared
// byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/run_binary.h"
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
using testing_support::runBinary;
using testing_support::TempDir;

// Both outer blanks are part of the match, so stepping over its 12 bytes from where it is found
// lands on the first digit of the address.
constexpr std::string_view kAddressLead = " at address ";

// The fatal error report with its address masked as "XXXX:XXXX".
std::string fatalReport(int error) {
  return "\r\n" + std::string(errorMessage(error)) +
         " in module FELDOR   at address XXXX:XXXX\r\n";
}

// Standard output with the address of a fatal error report masked, when it
// has the form of four and four upper-case hexadecimal digits.
std::string maskAddress(std::string output) {
  // The last match is taken, because the report stands at the end of the output.
  const std::size_t lead = output.rfind(kAddressLead);
  if (lead == std::string::npos) return output;
  const std::size_t start = lead + kAddressLead.size();
  // Nine bytes are four digits, a colon and four digits. Output that stops sooner, for instance
  // right after "12AB:00F", is returned unmasked, and the loop below never reads beyond the
  // string.
  if (output.size() < start + 9) return output;
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = output[start + i];
    // Index 4 is the colon. The cast is needed because std::isdigit is undefined for a negative
    // char.
    const bool ok = i == 4 ? c == ':'
                           : (std::isdigit(static_cast<unsigned char>(c)) ||
                              (c >= 'A' && c <= 'F'));
    // An address of another form, in lower-case digits for instance, stays visible, so the
    // comparison with the masked report fails.
    if (!ok) return output;
  }
  output.replace(start, 9, "XXXX:XXXX");
  return output;
}

// What standard output must hold: the progress of `passes` passes, then the
// report of `error` when it ended the run.
std::string expectedOutput(int passes, int error) {
  std::string text = progressOutput(passes);
  if (error != 0) text += fatalReport(error);
  return text;
}

// The header less its last line.
std::string fourteenLines() {
  // rfind finds the header's fifteenth line, and the cut keeps the line end of the fourteenth, so
  // the input holds 14 complete lines.
  std::string fourteen = header();
  fourteen.resize(fourteen.rfind("<DT><A"));
  return fourteen;
}

BinaryResult convertIn(const TempDir& dir) {
  return runBinary(feldorBinary(), dir.path());
}

class EndToEndRuleTest : public testing::TestWithParam<RuleCase> {};

// The run's error number is expected twice over, as the exit status and in the report; a page is
// expected even from a run that an error ended.
TEST_P(EndToEndRuleTest, WritesPageAndProgress) {
  const RuleCase& c = GetParam();
  TempDir dir;
  dir.write("BOOKMARK.HTM", conversion_cases::inputOf(c));
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, c.error);
  EXPECT_EQ(maskAddress(result.standardOutput),
            expectedOutput(c.passes, c.error));
  // Stops here when there is no page, since an empty expected page has to be a file of no bytes
  // and not a missing one.
  ASSERT_TRUE(dir.exists("FELDOR.HTM"));
  EXPECT_EQ(dir.read("FELDOR.HTM"), c.page);
}

INSTANTIATE_TEST_SUITE_P(Rules, EndToEndRuleTest, testing::ValuesIn([] {
                           // The list is built in a lambda so that the worked example can join the
                           // rule cases. The cases hold views of string literals, so copies of
                           // them stay valid.
                           auto cases = conversion_cases::ruleCases();
                           cases.push_back(conversion_cases::workedExample());
                           return cases;
                         }()),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                           return std::string(info.param.name);
                         });

// With all 15 header lines read and nothing after them, no pass is made, yet the page is created.
TEST(EndToEndRunTest, ExactlyTheHeaderGivesEmptyPageAndNoProgressLine) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", header());
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "\r\n\r\n");
  ASSERT_TRUE(dir.exists("FELDOR.HTM"));
  EXPECT_EQ(dir.read("FELDOR.HTM"), "");
}

TEST(EndToEndRunTest, ShortHeaderEndsBeforeOutputIsCreated) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", fourteenLines());
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, kInputPastEndOfFile);
  EXPECT_EQ(maskAddress(result.standardOutput),
            "\r\n\r\n" + fatalReport(kInputPastEndOfFile));
  EXPECT_FALSE(dir.exists("FELDOR.HTM"));
}

TEST(EndToEndRunTest, ShortHeaderLeavesExistingOutputUnchanged) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", fourteenLines());
  dir.write("FELDOR.HTM", "an older page\r\n");
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, kInputPastEndOfFile);
  EXPECT_EQ(dir.read("FELDOR.HTM"), "an older page\r\n");
}

TEST(EndToEndRunTest, MissingInputIsFileNotFound) {
  TempDir dir;
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, kFileNotFound);
  EXPECT_EQ(maskAddress(result.standardOutput),
            "\r\n\r\n" + fatalReport(kFileNotFound));
  EXPECT_FALSE(dir.exists("FELDOR.HTM"));
}

TEST(EndToEndRunTest, ExistingLargerOutputIsReplaced) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", bookmarkFile({"<HR>"}));
  // 10,000 old bytes stand against the six of the new page, so any left over would show in the
  // comparison below.
  dir.write("FELDOR.HTM", std::string(10000, 'x'));
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, progressOutput(1));
  EXPECT_EQ(dir.read("FELDOR.HTM"), "<HR>\r\n");
}

TEST(EndToEndRunTest, ConvertsTheExample) {
  const std::filesystem::path examples =
      std::filesystem::path(FELDOR_SOURCE_DIR) / "examples";
  TempDir dir;
  dir.write("BOOKMARK.HTM",
            testing_support::readFile(examples / "BOOKMARK.HTM"));
  const BinaryResult result = convertIn(dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, progressOutput(16));
  EXPECT_EQ(dir.read("FELDOR.HTM"),
            testing_support::readFile(examples / "FELDOR.expected.HTM"));
}

}  // namespace
}  // namespace feldor
