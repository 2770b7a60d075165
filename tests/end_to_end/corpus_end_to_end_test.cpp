// Real bookmark exports converted by the built program. Files whose lines
// end in LF alone are given CR LF line ends first (read as they are, each
// would be one line far too long for the string space); files that end
// their lines in CR LF or CR CR LF are used as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::BinaryResult;
using testing_support::feldorBinary;
using testing_support::runBinary;
using testing_support::TempDir;
using testing_support::withCrLf;

// The lines as the input channel hands them out: a CR ends a line unless
// the byte before it was an LF, an LF right after an ending CR belongs to
// it, zero bytes are dropped and nothing from the first Ctrl-Z on is read.
std::vector<std::string> inputLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string line;
    char before = 0;
    while (at < bytes.size()) {
      const char c = bytes[at++];
      if (c == '\r' && before != '\n') {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      if (c != '\0') line += c;
      before = c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The addresses of the link lines among `lines`, in order.
std::vector<std::string> linkAddresses(const std::vector<std::string>& lines) {
  static constexpr std::string_view kLead = "HREF=\"";
  std::vector<std::string> addresses;
  for (const std::string& line : lines) {
    const std::size_t lead = line.find(kLead);
    if (lead == std::string::npos) continue;
    const std::size_t start = lead + kLead.size();
    const std::size_t end = line.find('"', start);
    if (end == std::string::npos || end == start) continue;
    addresses.push_back(line.substr(start, end - start));
  }
  return addresses;
}

// The first address that does not appear in `page` after the one before it,
// or the empty text when all of them do.
std::string firstMissing(const std::vector<std::string>& addresses,
                         const std::string& page) {
  std::size_t from = 0;
  for (const std::string& address : addresses) {
    const std::size_t at = page.find(address, from);
    if (at == std::string::npos) return address;
    from = at + address.size();
  }
  return "";
}

struct CorpusCase {
  const char* file;
  int error;  // 0, or 14 for the exports with icon lines of 34 and 72 KB
};

void PrintTo(const CorpusCase& c, std::ostream* out) {
  *out << c.file;
}

class CorpusTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTest, EveryLinkReachesThePage) {
  const CorpusCase& c = GetParam();
  const auto exported = testing_support::readCorpusFile(c.file);
  if (!exported) GTEST_SKIP() << "the corpus is not here";
  const std::string input = withCrLf(*exported);
  TempDir dir;
  dir.write("BOOKMARK.HTM", input);
  const BinaryResult result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, c.error);
  ASSERT_TRUE(dir.exists("FELDOR.HTM"));
  const std::string page = dir.read("FELDOR.HTM");

  std::vector<std::string> lines = inputLines(input);
  ASSERT_GT(lines.size(), 15u);
  lines.erase(lines.begin(), lines.begin() + 15);
  if (c.error != 0) {
    // What was written before the first very long line must be there.
    const auto longLine = std::find_if(
        lines.begin(), lines.end(),
        [](const std::string& line) { return line.size() > 20000; });
    ASSERT_NE(longLine, lines.end());
    lines.erase(longLine, lines.end());
    const std::string report =
        std::string(errorMessage(c.error)) + " in module FELDOR   at address ";
    EXPECT_NE(result.standardOutput.find("\r\n" + report), std::string::npos)
        << result.standardOutput.substr(result.standardOutput.size() - 200);
  } else {
    // The progress of every pass, and nothing else.
    const std::size_t last = result.standardOutput.rfind("# ");
    ASSERT_NE(last, std::string::npos);
    const int passes = std::stoi(result.standardOutput.substr(last + 2));
    EXPECT_EQ(result.standardOutput, conversion_cases::progressOutput(passes));
  }
  const std::vector<std::string> addresses = linkAddresses(lines);
  EXPECT_FALSE(addresses.empty());
  EXPECT_EQ(firstMissing(addresses, page), "");
}

INSTANTIATE_TEST_SUITE_P(
    Exports, CorpusTest,
    testing::Values(CorpusCase{"chrome2011-crlf-icons.htm", 0},
                    CorpusCase{"delicious-export-dd.htm", 0},
                    CorpusCase{"firefox2017-dd-hr-icons.htm", 0},
                    CorpusCase{"firefox2020-longlines-large.htm",
                               kOutOfStringSpace},
                    CorpusCase{"firefox2024-csp-icons.htm", kOutOfStringSpace},
                    CorpusCase{"ie8-bom-crlf-folded.htm", 0},
                    CorpusCase{"netscape4-1997-crcrlf.htm", 0},
                    CorpusCase{"netscape4-unix-latin1-dd.htm", 0},
                    CorpusCase{"netscape4-win-crlf-folded.htm", 0},
                    CorpusCase{"safari-readinglist-tabs.htm", 0}),
    [](const testing::TestParamInfo<CorpusCase>& tested) {
      std::string name;
      for (const char* p = tested.param.file; *p != '\0' && *p != '.'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

}  // namespace
}  // namespace feldor
