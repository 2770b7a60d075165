// How a run of the built program ends, seen from outside: standard output
// on a pipe, the exit status and what is left in FELDOR.HTM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::expectPageOf;
using testing_support::feldorBinary;
using testing_support::maskedAddress;
using testing_support::maskedReport;
using testing_support::ProgramOptions;
using testing_support::progressLine;
using testing_support::runBinary;
using testing_support::TempDir;

// A bookmark file: the 15 header lines, then `body` as it is.
std::string bookmarkFile(std::string_view body) {
  return conversion_cases::header().append(body);
}

// A failed run can still leave a page, so page is set apart from status: ShortHeader and
// EndRightAfterLink both end with 62, but only the second writes FELDOR.HTM.
struct EndCase {
  const char* name;
  std::string input;     // BOOKMARK.HTM, or empty for none
  std::string progress;  // what the progress lines print
  int status;            // exit status
  const char* message;   // report message, or nullptr
  bool page;             // FELDOR.HTM is written (the page of the input)
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class RunEndTest : public testing::TestWithParam<EndCase> {};

// Standard output is checked in two parts: the fixed opening with the progress lines, then the
// rest, which must be empty or exactly one report.
TEST_P(RunEndTest, ReportsStatusAndKeepsOutput) {
  const EndCase& c = GetParam();
  TempDir dir;
  // An empty input creates no file at all, so this table cannot express a bookmark file of zero
  // bytes.
  if (!c.input.empty()) dir.write("BOOKMARK.HTM", c.input);

  const auto result = runBinary(feldorBinary(), dir.path());

  EXPECT_EQ(result.exitStatus, c.status);
  const std::string start = "\r\n\r\n" + c.progress;
  // This has to be an ASSERT: if the output were shorter than start, the substr below would throw
  // std::out_of_range.
  ASSERT_EQ(result.standardOutput.substr(0, start.size()), start);
  const std::string rest = result.standardOutput.substr(start.size());
  if (c.message == nullptr) {
    EXPECT_EQ(rest, "");
  } else {
    // The table holds only the message, so the address in the output is masked before the two are
    // compared.
    EXPECT_EQ(maskedAddress(rest), maskedReport(c.message));
  }
  EXPECT_EQ(result.standardOutput.find("Hit any key"), std::string::npos)
      << "no prompt unless both standard input and output are the console";
  if (c.page) {
    expectPageOf(dir, c.input);
  } else {
    EXPECT_FALSE(dir.exists("FELDOR.HTM"));
  }
}

// EndRightAfterLink is NormalEnd without its <HR> line: with nothing after the link, the run ends
// with 62 after one progress line. In LinkWithoutAnchor the second progress line is expected too,
// so it is printed before that line fails.
INSTANTIATE_TEST_SUITE_P(
    Paths, RunEndTest,
    testing::Values(
        EndCase{"NormalEnd",
                bookmarkFile("<DT><A HREF=\"a.htm\" X=\"1\">A</A>\r\n<HR>\r\n"),
                progressLine(1) + progressLine(2), 0, nullptr, true},
        EndCase{"MissingInput", "", "", 53, "File not found", false},
        EndCase{"ShortHeader", conversion_cases::fourteenLines(), "", 62,
                "Input past end of file", false},
        EndCase{"EndRightAfterLink",
                bookmarkFile("<DT><A HREF=\"a.htm\" X=\"1\">A</A>\r\n"),
                progressLine(1), 62, "Input past end of file", true},
        EndCase{"LinkWithoutAnchor", bookmarkFile("<HR>\r\nHREF only\r\n"),
                progressLine(1) + progressLine(2), 5, "Illegal function call",
                true}),
    [](const testing::TestParamInfo<EndCase>& tested) {
      // GoogleTest needs these names to be unique and made of letters and digits only.
      return tested.param.name;
    });

// A plain TEST may share the name RunEndTest, because the parameterized suite is registered as
// Paths/RunEndTest.
TEST(RunEndTest, ShortHeaderLeavesExistingOutputUnchanged) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", conversion_cases::fourteenLines());
  dir.write("FELDOR.HTM", "an older page\r\n");
  const auto result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, kInputPastEndOfFile);
  EXPECT_EQ(dir.read("FELDOR.HTM"), "an older page\r\n");
}

TEST(RunEndTest, ExistingLargerOutputIsReplaced) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", bookmarkFile("<HR>\r\n"));
  // The old file is far longer than the page of one separator, so any bytes left over from it
  // would show after the new end.
  dir.write("FELDOR.HTM", std::string(10000, 'x'));
  const auto result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  // The whole output is compared, so a report after the progress line would fail here.
  EXPECT_EQ(result.standardOutput, testing_support::progressOutput(1));
  expectPageOf(dir, bookmarkFile("<HR>\r\n"));
}

TEST(RunEndTest, DirectoryInPlaceOfOutputIsAccessError) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", bookmarkFile("<HR>\r\n"));
  std::filesystem::create_directory(dir / "FELDOR.HTM");

  const auto result = runBinary(feldorBinary(), dir.path());

  EXPECT_EQ(result.exitStatus, 75);
  // The report follows the two opening empty lines directly: the run fails before it shows
  // progress for the <HR> line.
  EXPECT_EQ(maskedAddress(result.standardOutput),
            "\r\n\r\n" + maskedReport("Path/File access error"));
}

TEST(RunEndTest, FullDiskKeepsWhatTheDiskTook) {
  // 300 separators make 1,800 bytes of output; the disk takes 1,000.
  std::string body;
  for (int i = 0; i < 300; ++i) body += "<HR>\r\n";
  TempDir dir;
  dir.write("BOOKMARK.HTM", bookmarkFile(body));
  ProgramOptions options;
  // The limit applies to the run through its options; the input, itself over 1,800 bytes, has
  // already been written by the test.
  options.fileSizeLimit = 1000;

  const auto result = runBinary(feldorBinary(), dir.path(), options);

  EXPECT_EQ(result.exitStatus, 61);
  // The report is searched for, which leaves open how many progress lines come before it.
  EXPECT_NE(result.standardOutput.find("\r\nDisk full in module FELDOR   at "),
            std::string::npos);
  testing_support::expectPagePrefix(dir, bookmarkFile(body), 1000);
}

// The address in a report, "XXXX:XXXX", from the end of standard output.
std::string reportAddress(const std::string& standardOutput) {
  // The last 11 characters are the nine of the address and the closing "\r\n": output ending in
  // "1234:5678\r\n" gives "1234:5678". Output shorter than 11 characters would wrap the unsigned
  // subtraction and make substr throw.
  return standardOutput.substr(standardOutput.size() - 11, 9);
}

TEST(RunEndTest, EachCallSiteHasAnAddressOfItsOwnOnEveryRun) {
  // Each input fails at another place of the run: the open, the header,
  // and each of the four reads ahead.
  const std::vector<std::string> inputs = {
      "",  // no input file at all
      "\r\n",
      bookmarkFile("<DT><H3 FOLDED>Tools</H3>\r\n"),
      bookmarkFile("<DT><H3 FOLDED>Tools</H3>\r\n<DD>d\r\n"),
      bookmarkFile("<DT><H3 FOLDED>Tools</H3>\r\n<DD>d\r\nCentre\r\n"),
      bookmarkFile("<DT><A HREF=\"a.htm\">A</A>\r\n"),
  };
  // Equal addresses collapse into one entry, so the final size matches the six inputs only if all
  // their addresses differ.
  std::set<std::string> addresses;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    TempDir dir;
    // Entry 0 only holds the place of the missing file; entry 1 is a real file, too short for the
    // header.
    if (i > 0) dir.write("BOOKMARK.HTM", inputs[i]);
    const auto first = runBinary(feldorBinary(), dir.path());
    const auto second = runBinary(feldorBinary(), dir.path());
    EXPECT_EQ(first.exitStatus, i == 0 ? 53 : 62) << i;
    // The outputs are compared unmasked, so the address must repeat as well. Both runs share one
    // directory, so a page left by the first must not change what the second prints.
    EXPECT_EQ(first.standardOutput, second.standardOutput) << i;
    addresses.insert(reportAddress(first.standardOutput));
  }
  EXPECT_EQ(addresses.size(), inputs.size());
}

}  // namespace
}  // namespace feldor
