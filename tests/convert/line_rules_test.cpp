// The line rules, one situation at a time, through the whole run in the
// test process.
#include "convert/line_rules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "convert/conversion_cases.h"
#include "convert/in_process_conversion.h"

namespace feldor {
namespace {

using conversion_cases::bookmarkFile;
using conversion_cases::centred;
using conversion_cases::convertInProcess;
using conversion_cases::heading;
using conversion_cases::InProcessRun;
using conversion_cases::link;
using conversion_cases::progressOutput;
using conversion_cases::RuleCase;
using conversion_cases::separator;

class LineRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(LineRuleTest, WritesPageAndProgress) {
  const RuleCase& c = GetParam();
  InProcessRun run;
  convertInProcess(run, conversion_cases::inputOf(c));
  EXPECT_EQ(run.error, c.error);
  EXPECT_EQ(run.page, c.page);
  EXPECT_EQ(run.console, progressOutput(c.passes));
  EXPECT_EQ(run.stringSpaceLeftInUse, 0);
}

std::vector<RuleCase> inProcessCases() {
  std::vector<RuleCase> cases = conversion_cases::ruleCases();
  cases.push_back(conversion_cases::workedExample());
  // Only here: these say more about the hand-back than about the program.
  cases.push_back(
      {"HandedBackLastLineIsTakenWithoutAskingForTheEnd",
       {"<DT><A HREF=\"a.htm\">A</A>", "<DT><A HREF=\"b.htm\">B</A>"},
       link("a.htm", "A") + "<A HREF=\"b.htm\">B</A>",
       2,
       kInputPastEndOfFile});
  cases.push_back({"DescriptionHoldingHrefIsNotHandedBack",
                   {"<DT><A HREF=\"a.htm\">A</A>",
                    "<DD>mirrored at HREF=\"m.htm\"", "</DL><p>"},
                   link("a.htm", "A", "mirrored at HREF=\"m.htm\""),
                   2,
                   0});
  cases.push_back({"ListStartAfterHeadingIsStillTestedByLaterRules",
                   {"<DT><H3 FOLDED>Tools</H3>", "<DD>d", "<DL><p><HR>"},
                   heading("Tools") + separator(),
                   1,
                   0});
  cases.push_back({"HandedBackHeadingLineIsConvertedNextPass",
                   {"<DT><H3 FOLDED>A</H3>", "<DD>d", "Centre",
                    "<DT><H3 FOLDED>B</H3>", "<DD>e", "<DL><p>"},
                   heading("A") + centred("Centre") + heading("B"),
                   2,
                   0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rules, LineRuleTest,
                         testing::ValuesIn(inProcessCases()),
                         [](const testing::TestParamInfo<RuleCase>& tested) {
                           return std::string(tested.param.name);
                         });

// Lines near the longest a text can be: positions beyond 32,767 are
// overflows, not wrapped positions. A large string space lets such lines
// be read at all.
struct OverflowCase {
  const char* name;
  std::string line;
};

void PrintTo(const OverflowCase& c, std::ostream* out) {
  *out << c.name;
}

std::string filledTo(std::string head, std::size_t length, std::string tail) {
  head.append(length - head.size() - tail.size(), 'x');
  return head + tail;
}

class LineRuleOverflowTest : public testing::TestWithParam<OverflowCase> {};

TEST_P(LineRuleOverflowTest, RaisesOverflow) {
  InProcessRun run;
  convertInProcess(
      run, conversion_cases::header() + GetParam().line + "\r\n</DL><p>\r\n",
      std::nullopt, 1 << 20);
  EXPECT_EQ(run.error, kOverflow);
  EXPECT_EQ(run.page, "");
  EXPECT_EQ(run.stringSpaceLeftInUse, 0);
}

INSTANTIATE_TEST_SUITE_P(
    LongLines, LineRuleOverflowTest,
    testing::Values(
        // The heading's ">" is the 32,767th byte: just after it is -32,768
        // in 16-bit arithmetic, and the count from there overflows.
        OverflowCase{"HeadingTagEndAtLastPosition",
                     filledTo("<H3 FOLDED", 32767, ">")},
        // The quote search would start at 32,768.
        OverflowCase{"AnchorTooFarForQuoteSearch",
                     filledTo("HREF", 32759, "<A")},
        // The anchor's ">" is the 32,767th byte: the rest starts at 32,768.
        OverflowCase{"AnchorTagEndAtLastPosition",
                     filledTo("<A HREF=\"a.htm\"", 32767, ">")}),
    [](const testing::TestParamInfo<OverflowCase>& tested) {
      return std::string(tested.param.name);
    });

TEST(LineRuleStorageTest,
     LongLinkLineRunsOutOfStringSpaceKeepingEarlierOutput) {
  // The line, its rest after the anchor tag and the output line built from
  // them do not fit in the string space together.
  const std::string longLink =
      "<DT><A HREF=\"b.htm\">" + std::string(25000, 'i') + "</A>";
  InProcessRun run;
  convertInProcess(run, bookmarkFile({"<DT><A HREF=\"a.htm\">A</A>", "<HR>",
                                      longLink, "</DL><p>"}));
  EXPECT_EQ(run.error, kOutOfStringSpace);
  EXPECT_EQ(run.page, link("a.htm", "A") + separator());
  EXPECT_EQ(run.console, progressOutput(3));
  EXPECT_EQ(run.stringSpaceLeftInUse, 0);
}

TEST(LineRuleStorageTest, FullDiskWhileWritingEndsWithDiskFull) {
  // 40 links fill more than one 512-byte block; the first write-out is
  // taken only in part.
  std::string input = conversion_cases::header();
  for (int i = 0; i < 40; ++i) {
    input += "<DT><A HREF=\"link" + std::to_string(i) + ".htm\">L</A>\r\n";
  }
  InProcessRun run;
  run.files.acceptPartOfWrite(1, 100);
  convertInProcess(run, input);
  EXPECT_EQ(run.error, kDiskFull);
  ASSERT_TRUE(run.page.has_value());
  EXPECT_EQ(run.page->size(), 100u);
  EXPECT_EQ(run.stringSpaceLeftInUse, 0);
}

}  // namespace
}  // namespace feldor
