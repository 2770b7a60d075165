// How a run of the built program ends, seen from outside: standard output
// on a pipe, the exit status and what is left in FELDOR.HTM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::feldorBinary;
using testing_support::ProgramOptions;
using testing_support::runBinary;
using testing_support::TempDir;

constexpr std::string_view kCrLf = "\r\n";

// A bookmark file: 15 header lines, then `body`.
std::string bookmarkFile(std::string_view body) {
  std::string file;
  for (int line = 1; line <= 15; ++line) {
    file += "<!-- header " + std::to_string(line) + " -->\r\n";
  }
  return file.append(body);
}

// What standard output holds for one drawn progress line.
std::string progressLine(int count) {
  return std::string(79, ' ') + "\r\nProcessing Line # " +
         std::to_string(count) + " \r\n";
}

// The report line of an error, with any address.
std::string reportPattern(std::string_view message) {
  return "\r\n" + std::string(message) +
         " in module FELDOR   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

struct EndCase {
  const char* name;
  std::string input;     // BOOKMARK.HTM, or empty for none
  std::string progress;  // what the progress lines print
  int status;            // exit status
  const char* message;   // report message, or nullptr
  const char* output;    // FELDOR.HTM afterwards, or nullptr for none
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class RunEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(RunEndTest, ReportsStatusAndKeepsOutput) {
  const EndCase& c = GetParam();
  TempDir dir;
  if (!c.input.empty()) dir.write("BOOKMARK.HTM", c.input);

  const auto result = runBinary(feldorBinary(), dir.path());

  EXPECT_EQ(result.exitStatus, c.status);
  const std::string start = "\r\n\r\n" + c.progress;
  ASSERT_EQ(result.standardOutput.substr(0, start.size()), start);
  const std::string rest = result.standardOutput.substr(start.size());
  if (c.message == nullptr) {
    EXPECT_EQ(rest, "");
  } else {
    EXPECT_TRUE(std::regex_match(rest, std::regex(reportPattern(c.message))))
        << rest;
  }
  EXPECT_EQ(result.standardOutput.find("Hit any key"), std::string::npos)
      << "no prompt unless both standard input and output are the console";
  if (c.output == nullptr) {
    EXPECT_FALSE(dir.exists("FELDOR.HTM"));
  } else {
    EXPECT_EQ(dir.read("FELDOR.HTM"), c.output);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RunEndTest,
    testing::Values(
        EndCase{"NormalEnd",
                bookmarkFile("<DT><A HREF=\"a.htm\" X=\"1\">A</A>\r\n<HR>\r\n"),
                progressLine(1) + progressLine(2), 0, nullptr,
                "<A HREF=\"a.htm\">A</A><br>\r\n<HR>\r\n"},
        EndCase{"MissingInput", "", "", 53, "File not found", nullptr},
        EndCase{"ShortHeader", bookmarkFile("").substr(0, 14 * 19), "", 62,
                "Input past end of file", nullptr},
        EndCase{"EndRightAfterLink",
                bookmarkFile("<DT><A HREF=\"a.htm\" X=\"1\">A</A>\r\n"),
                progressLine(1), 62, "Input past end of file",
                "<A HREF=\"a.htm\">A</A>"},
        EndCase{"LinkWithoutAnchor", bookmarkFile("<HR>\r\nHREF only\r\n"),
                progressLine(1) + progressLine(2), 5, "Illegal function call",
                "<HR>\r\n"}),
    [](const testing::TestParamInfo<EndCase>& info) {
      return info.param.name;
    });

TEST(RunEndTest, DirectoryInPlaceOfOutputIsAccessError) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", bookmarkFile("<HR>\r\n"));
  std::filesystem::create_directory(dir / "FELDOR.HTM");

  const auto result = runBinary(feldorBinary(), dir.path());

  EXPECT_EQ(result.exitStatus, 75);
  EXPECT_TRUE(std::regex_match(
      result.standardOutput,
      std::regex("\r\n\r\n" + reportPattern("Path/File access error"))))
      << result.standardOutput;
}

TEST(RunEndTest, FullDiskKeepsWhatTheDiskTook) {
  // 300 separators make 1,800 bytes of output; the disk takes 1,000.
  std::string body;
  for (int i = 0; i < 300; ++i) body += "<HR>\r\n";
  TempDir dir;
  dir.write("BOOKMARK.HTM", bookmarkFile(body));
  ProgramOptions options;
  options.fileSizeLimit = 1000;

  const auto result = runBinary(feldorBinary(), dir.path(), options);

  EXPECT_EQ(result.exitStatus, 61);
  EXPECT_NE(result.standardOutput.find("\r\nDisk full in module FELDOR   at "),
            std::string::npos);
  std::string expected;
  while (expected.size() < 1000) expected += "<HR>\r\n";
  EXPECT_EQ(dir.read("FELDOR.HTM"), expected.substr(0, 1000));
}

// The address in a report, "XXXX:XXXX", from the end of standard output.
std::string reportAddress(const std::string& standardOutput) {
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
  std::set<std::string> addresses;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    TempDir dir;
    if (i > 0) dir.write("BOOKMARK.HTM", inputs[i]);
    const auto first = runBinary(feldorBinary(), dir.path());
    const auto second = runBinary(feldorBinary(), dir.path());
    EXPECT_EQ(first.exitStatus, i == 0 ? 53 : 62) << i;
    EXPECT_EQ(first.standardOutput, second.standardOutput) << i;
    addresses.insert(reportAddress(first.standardOutput));
  }
  EXPECT_EQ(addresses.size(), inputs.size());
}

}  // namespace
}  // namespace feldor
