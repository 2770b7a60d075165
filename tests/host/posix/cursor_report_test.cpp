// The terminal's reply to the cursor-position question, as bytes arrive.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "host/posix/posix_host.h"

namespace feldor {
namespace {

// Runs parseCursorReport over a table of byte strings and compares the outcome with the position
// expected, or with none. Each row carries a name that labels its test and is printed in place of
// the row, keeping raw escape bytes out of the output. The table expects rows and columns from 1
// to 9999, written in digits alone with leading zeros allowed.
struct ReplyCase {
  const char* name;
  std::string reply;
  std::optional<TerminalPosition> position;

  friend void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }
};

std::optional<TerminalPosition> at(int row, int column) {
  return TerminalPosition{row, column};
}

class CursorReportTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(CursorReportTest, GivesThePositionOfTheLastWholeReport) {
  const ReplyCase& c = GetParam();
  const auto position = parseCursorReport(c.reply);
  // Stops on a mismatch: past this line both sides hold a position or neither does, so c.position
  // can be dereferenced whenever position is set.
  ASSERT_EQ(position.has_value(), c.position.has_value());
  if (position) {
    EXPECT_EQ(position->row, c.position->row);
    EXPECT_EQ(position->column, c.position->column);
  }
}

// In BrokenLastKeepsWholeOne the second report has no column, so 4;6 from the first one stands.
// The bracket is no hex digit and therefore ends the \x1b escape before it.
INSTANTIATE_TEST_SUITE_P(
    Replies, CursorReportTest,
    testing::Values(
        ReplyCase{"Plain", "\x1b[12;40R", at(12, 40)},
        ReplyCase{"AfterTypedKeys", "ab\x1b[3x\x1b[7;1R", at(7, 1)},
        ReplyCase{"LargestAccepted", "\x1b[9999;9999R", at(9999, 9999)},
        ReplyCase{"LeadingZeros", "\x1b[05;01R", at(5, 1)},
        ReplyCase{"SmallestAccepted", "\x1b[1;1R", at(1, 1)},
        ReplyCase{"TwoRepliesLastWins", "\x1b[1;1R\x1b[2;5R", at(2, 5)},
        ReplyCase{"BrokenLastKeepsWholeOne", "\x1b[4;6R\x1b[9;R", at(4, 6)},
        ReplyCase{"BytesAfterTheReport", "\x1b[5;8Rxyz", at(5, 8)},
        ReplyCase{"HugeRow", "\x1b[99999999999;1R", std::nullopt},
        ReplyCase{"HugeColumn", "\x1b[1;99999999999R", std::nullopt},
        ReplyCase{"JustOverTheBound", "\x1b[10000;1R", std::nullopt},
        ReplyCase{"NegativeRow", "\x1b[-3;1R", std::nullopt},
        ReplyCase{"PlusSign", "\x1b[+3;1R", std::nullopt},
        ReplyCase{"LeadingBlank", "\x1b[ 3;1R", std::nullopt},
        ReplyCase{"ZeroRow", "\x1b[0;5R", std::nullopt},
        ReplyCase{"ZeroColumn", "\x1b[5;0R", std::nullopt},
        ReplyCase{"MissingColumn", "\x1b[5R", std::nullopt},
        ReplyCase{"EmptyColumn", "\x1b[5;R", std::nullopt},
        ReplyCase{"MissingR", "\x1b[5;6", std::nullopt},
        ReplyCase{"EndsAfterTheSemicolon", "\x1b[5;", std::nullopt},
        ReplyCase{"EndsAfterTheRow", "\x1b[5", std::nullopt},
        ReplyCase{"EndsAfterTheIntroducer", "\x1b[", std::nullopt},
        ReplyCase{"OtherFinalByte", "\x1b[5;6H", std::nullopt},
        ReplyCase{"NoIntroducer", "5;6R", std::nullopt},
        ReplyCase{"Nothing", "", std::nullopt}),
    [](const testing::TestParamInfo<ReplyCase>& tested) {
      // gtest accepts only letters, digits and underscores here, and no name twice in the suite.
      return std::string(tested.param.name);
    });

}  // namespace
}  // namespace feldor
