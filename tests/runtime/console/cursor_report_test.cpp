// The terminal's reply to the cursor-position question: what it gives, and
// how it is followed as its bytes arrive.
#include "runtime/console/cursor_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace feldor {
namespace {

// Checks two ways of reading a cursor-position report, ESC [ row ; column R, against tables of
// byte strings. parseCursorReport gets a whole reply at once and gives a position or nothing;
// CursorReportScanner gets one byte per take and tells whether that byte lay outside a report,
// within one or at its end. Both table tests compare whether there is a position before comparing
// its numbers. The last two tests drive a scanner by hand through endless digits and a restart
// midway.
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
  // Ends the test when only one side has a position, so the block below may dereference both after
  // testing just one.
  ASSERT_EQ(position.has_value(), c.position.has_value());
  if (position) {
    EXPECT_EQ(position->row, c.position->row);
    EXPECT_EQ(position->column, c.position->column);
  }
}

// Row and column both start at 1, and 9999 is accepted for each, while a row of 10000 gives
// nothing. A sign or a blank spoils the report, but leading zeros do not: 05;01 gives 5 and 1. A
// broken report does not wipe out an earlier whole one, so 4;6 survives the 9;R after it.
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
      // Googletest needs these names to be unique within the suite and free of blanks and
      // punctuation.
      return std::string(tested.param.name);
    });

// --- Followed byte by byte ---------------------------------------------------

struct ScanCase {
  const char* name;
  std::string bytes;
  std::string steps;  // a letter a byte: O (Other), P (Part), W (Whole)
  std::optional<TerminalPosition> position;  // after the last byte

  friend void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }
};

char letterOf(CursorAnswer::Step step) {
  switch (step) {
    case CursorAnswer::Step::Other:
      return 'O';
    case CursorAnswer::Step::Part:
      return 'P';
    case CursorAnswer::Step::Whole:
      return 'W';
  }
  // No expected string holds this mark, so a step without a case above fails the comparison.
  return '?';
}

class CursorReportScannerTest : public testing::TestWithParam<ScanCase> {};

TEST_P(CursorReportScannerTest, StepsThroughTheReportsAmongOtherBytes) {
  const ScanCase& c = GetParam();
  CursorReportScanner scanner;
  std::string steps;
  for (const char byte : c.bytes) steps += letterOf(scanner.take(byte));
  EXPECT_EQ(steps, c.steps);
  // Every case needs at least one byte, because back() on an empty string is undefined.
  EXPECT_EQ(scanner.partway(), steps.back() == 'P');
  ASSERT_EQ(scanner.position().has_value(), c.position.has_value());
  if (c.position) {
    EXPECT_EQ(scanner.position()->row, c.position->row);
    EXPECT_EQ(scanner.position()->column, c.position->column);
  }
}

// Whole speaks of the report's form, not its numbers: 0;5 ends in W yet gives no position, and
// such a report also clears the 1;1 found before it. An escape within a report starts a new one
// and counts as P, while the x in 5xR ends it, leaving the R an ordinary byte.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CursorReportScannerTest,
    testing::Values(
        ScanCase{"Plain", "\x1b[12;40R", "PPPPPPPW", at(12, 40)},
        ScanCase{"AmongKeys", "a\x1b[5;1Rb", "OPPPPPWO", at(5, 1)},
        ScanCase{"LargestAccepted", "\x1b[9999;9999R", "PPPPPPPPPPPW",
                 at(9999, 9999)},
        ScanCase{"EscapeBeginsAnew", "\x1b[5\x1b[6;2R", "PPPPPPPPW", at(6, 2)},
        ScanCase{"OtherByteEndsIt", "\x1b[5xR", "PPPOO", std::nullopt},
        ScanCase{"OtherFinalByte", "\x1b[5;6H", "PPPPPO", std::nullopt},
        ScanCase{"NoBracket", "\x1bx", "PO", std::nullopt},
        ScanCase{"Begun", "\x1b[5;", "PPPP", std::nullopt},
        ScanCase{"ZeroRowIsWholeButUnusable", "\x1b[0;5R", "PPPPPW",
                 std::nullopt},
        ScanCase{"OverTheBoundIsWholeButUnusable", "\x1b[10000;1R",
                 "PPPPPPPPPW", std::nullopt},
        ScanCase{"UnusableAfterUsableLeavesNone", "\x1b[1;1R\x1b[0;1R",
                 "PPPPPWPPPPPW", std::nullopt}),
    [](const testing::TestParamInfo<ScanCase>& tested) {
      return std::string(tested.param.name);
    });

// Digits without end are no report: the scanner stops following them, so
// that a host waiting for the rest of an answer begun does not wait on
// noise.
TEST(CursorReportScanning, EndlessDigitsAreNoReport) {
  CursorReportScanner scanner;
  scanner.take('\x1b');
  scanner.take('[');
  // Five digits are still followed, as 10000;1R above shows; this test only asks that the scanner
  // has given up by the fortieth.
  for (int i = 0; i < 40; ++i) scanner.take('7');
  EXPECT_FALSE(scanner.partway());
  for (const char byte : std::string_view(";1R")) scanner.take(byte);
  EXPECT_FALSE(scanner.position().has_value());
}

// After a restart the report begun is forgotten, and so is the last
// position: its rest is other bytes, and a new report is followed whole.
TEST(CursorReportScanning, RestartForgetsTheReportBegun) {
  CursorReportScanner scanner;
  // The string_view leaves out the literal's closing zero byte, which would otherwise be fed after
  // the semicolon.
  for (const char byte : std::string_view("\x1b[3;3R\x1b[5;")) {
    scanner.take(byte);
  }
  ASSERT_TRUE(scanner.partway());
  scanner.restart();
  EXPECT_FALSE(scanner.partway());
  EXPECT_FALSE(scanner.position().has_value());
  // Without the restart these two bytes would complete the report begun, as 5;1.
  EXPECT_EQ(scanner.take('1'), CursorAnswer::Step::Other);
  EXPECT_EQ(scanner.take('R'), CursorAnswer::Step::Other);
  std::string steps;
  for (const char byte : std::string_view("\x1b[2;9R")) {
    steps += letterOf(scanner.take(byte));
  }
  EXPECT_EQ(steps, "PPPPPW");
  ASSERT_TRUE(scanner.position().has_value());
  EXPECT_EQ(scanner.position()->row, 2);
  EXPECT_EQ(scanner.position()->column, 9);
}

}  // namespace
}  // namespace feldor
