// The console with standard output redirected: exact bytes, the fit rule
// on the stream's column counter, buffering and its write-outs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "support/fake_console_host.h"

namespace feldor {
namespace {

using testing_support::FakeConsoleHost;

std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// The conversion run's console calls: two empty lines, then one redraw of
// the progress line per line read.
void progressRun(Console& console, int lines) {
  // The two empty lines put the stream at column 1 but leave the row at 24, so progressRow comes
  // out as 23. The cast is needed because the subtraction yields an int.
  console.writeLine(ByteString::literal(""));
  console.writeLine(ByteString::literal(""));
  const auto progressRow = static_cast<std::int16_t>(console.cursorRow() - 1);
  for (int count = 1; count <= lines; ++count) {
    console.moveCursor(progressRow, 1);
    console.write(ByteString::literal(blanks(79)));
    // On the stream this second move does not take the column counter back to 1. After 79 blanks
    // the 17 bytes of the next item would pass column 80, so a line end comes out before them.
    console.moveCursor(progressRow, 1);
    console.write(ByteString::literal("Processing Line #"));
    console.writeNumberLine(static_cast<Single>(count));
  }
}

// Starts the console before each test body, so the route is already chosen when a test makes its
// first call. Tests then compare what reached the fake host, either after a flush or after
// restore(), which also writes out what is held.
class StreamConsoleTest : public testing::Test {
 protected:
  StreamConsoleTest() : console(host) { console.start(); }

  // Flushes first, since written bytes may still be in the console's buffer and absent from
  // host.outputBytes.
  std::string output() {
    console.flushOutput();
    return host.outputBytes;
  }

  // Must stay declared before console: members are built in this order, and console is constructed
  // from host.
  FakeConsoleHost host;
  Console console;
};

TEST_F(StreamConsoleTest, ProgressRunWritesExactBytes) {
  EXPECT_EQ(console.route(), ConsoleRoute::Stream);
  progressRun(console, 3);
  console.restore();
  std::string expected = "\r\n\r\n";
  for (const char* count : {" 1 ", " 2 ", " 3 "}) {
    expected += blanks(79) + "\r\nProcessing Line #" + count + "\r\n";
  }
  EXPECT_EQ(host.outputBytes, expected);
  // Nothing may go to the terminal, not even a cursor query or a restore sequence, while the
  // stream route is in use.
  EXPECT_EQ(host.terminalBytes, "");
  EXPECT_EQ(host.cursorQuestions, 0);
  EXPECT_EQ(host.restoreSequence, "");
}

// Only moveCursor changes the row reported here: it starts at 24 and written text leaves it there.
TEST_F(StreamConsoleTest, CursorRowIsTheRowAboveTheScreensLast) {
  EXPECT_EQ(console.cursorRow(), 24);
  console.writeLine(ByteString::literal(
      "a text longer than a row of the screen, which moves nothing at all on "
      "the stream"));
  EXPECT_EQ(console.cursorRow(), 24);
  console.moveCursor(25, 80);
  EXPECT_EQ(console.cursorRow(), 25);
  console.moveCursor(3, 1);
  EXPECT_EQ(console.cursorRow(), 3);
}

struct StreamItem {
  int length;  // of an item of "x" bytes
  bool endLine;
};

struct StreamFitCase {
  const char* name;
  std::vector<StreamItem> items;
  std::string expected;
};

class StreamFitTest : public testing::TestWithParam<StreamFitCase> {};

// An item gets a line end first when the counter is not at column 1 and the item would run past
// column 80. After 80 bytes an empty item still fits, while one more byte does not. After 200
// bytes even an empty item is past the row.
TEST_P(StreamFitTest, LineEndComesFirstOnlyWhenTheItemDoesNotFit) {
  FakeConsoleHost host;
  Console console(host);
  console.start();
  for (const StreamItem& item : GetParam().items) {
    ByteString text = ByteString::literal(
        std::string(static_cast<std::size_t>(item.length), 'x'));
    if (item.endLine) {
      console.writeLine(std::move(text));
    } else {
      console.write(std::move(text));
    }
  }
  console.flushOutput();
  EXPECT_EQ(host.outputBytes, GetParam().expected);
}

std::string xs(int count) {
  return std::string(static_cast<std::size_t>(count), 'x');
}

INSTANTIATE_TEST_SUITE_P(
    Items, StreamFitTest,
    testing::Values(
        StreamFitCase{"FillsTheRow", {{80, false}, {0, true}}, xs(80) + "\r\n"},
        StreamFitCase{
            "OneTooMany", {{80, false}, {1, false}}, xs(80) + "\r\n" + xs(1)},
        StreamFitCase{"LongItemFromColumnOneRunsOn", {{200, false}}, xs(200)},
        StreamFitCase{"AfterTheLongItemAnEmptyOneEndsTheLine",
                      {{200, false}, {0, false}, {3, false}},
                      xs(200) + "\r\n" + xs(3)},
        // 255 bytes from column 1 bring the counter round to 0, which
        // counts as column 256: past the row.
        StreamFitCase{
            "CounterAtZero", {{255, false}, {0, false}}, xs(255) + "\r\n"},
        // 256 bytes never fit, but from column 1 no line end comes first;
        // the counter is back at 1 and the next item fits.
        StreamFitCase{
            "CounterRoundToOne", {{256, false}, {2, false}}, xs(256) + xs(2)},
        StreamFitCase{
            "ItemOfLineEndsOnly", {{0, true}, {0, true}}, "\r\n\r\n"}),
    [](const testing::TestParamInfo<StreamFitCase>& info) {
      // These become part of the test names, so they must be unique and hold only letters, digits
      // or underscores.
      return std::string(info.param.name);
    });

// The CR inside the item also restarts the column count. Only "cd" counts before the 78 bytes, and
// 2 + 78 fills the row exactly, so no further line end appears.
TEST_F(StreamConsoleTest, LineEndInsideAnItemIsWrittenAsCrLf) {
  console.write(ByteString::literal("ab\rcd"));
  console.write(ByteString::literal(xs(78)));
  EXPECT_EQ(output(), "ab\r\ncd" + xs(78));
}

// At 99 ms both lines are still held. At 100 ms the next write sends everything, its own text
// included, in one host write. The wait then starts afresh, so "held" stays until the flush, and
// restore() makes no third write because the buffer is empty.
TEST_F(StreamConsoleTest, HoldsBytesUntilFlushedOrDue) {
  console.writeLine(ByteString::literal("first"));
  host.advance(std::chrono::milliseconds(99));
  console.writeLine(ByteString::literal("second"));
  EXPECT_EQ(host.outputWrites, 0);
  host.advance(std::chrono::milliseconds(1));
  console.writeLine(ByteString::literal("third"));
  EXPECT_EQ(host.outputWrites, 1);
  EXPECT_EQ(host.outputBytes, "first\r\nsecond\r\nthird\r\n");
  console.write(ByteString::literal("held"));
  EXPECT_EQ(host.outputWrites, 1);
  console.flushOutput();
  EXPECT_EQ(host.outputBytes, "first\r\nsecond\r\nthird\r\nheld");
  console.restore();
  EXPECT_EQ(host.outputWrites, 2);
}

TEST_F(StreamConsoleTest, WritesOutWhenTheBufferFills) {
  const std::string item = xs(60);
  int written = 0;
  while (host.outputWrites == 0) {
    console.writeLine(ByteString::literal(item));
    ++written;
    // Keeps the loop finite should a full buffer never be written out.
    ASSERT_LT(written, 100000);
  }
  EXPECT_GE(host.outputBytes.size(), StreamOutput::kCapacity);
  console.restore();
  // Each 60-byte item starts at column 1, so it adds exactly 62 bytes with its CR LF and no extra
  // line end.
  EXPECT_EQ(host.outputBytes.size(),
            static_cast<std::size_t>(written) * (item.size() + 2));
}

// A failed write raises nothing, and its bytes are dropped rather than kept for a retry: once the
// host recovers, only "after" arrives. The 2000 redraws make over 200,000 bytes, enough for
// several write-outs, which shows that the console goes on writing after the first failure.
TEST_F(StreamConsoleTest, FailedWritesAreIgnored) {
  host.outputFails = true;
  progressRun(console, 2000);
  console.restore();
  EXPECT_GT(host.outputWrites, 1);
  host.outputFails = false;
  console.writeLine(ByteString::literal("after"));
  console.flushOutput();
  EXPECT_EQ(host.outputBytes, "after\r\n");
}

struct MoveCase {
  std::int16_t row;
  std::int16_t column;
  bool accepted;
};

class StreamMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(StreamMoveTest, OutsideTheScreenRaisesIllegalFunctionCall) {
  FakeConsoleHost host;
  Console console(host);
  console.start();
  const MoveCase& c = GetParam();
  if (c.accepted) {
    console.moveCursor(c.row, c.column);
    EXPECT_EQ(console.cursorRow(), c.row);
  } else {
    try {
      console.moveCursor(c.row, c.column);
      // FAIL() records the failure and returns from the test body; it does not throw, so the catch
      // below sees only what moveCursor raises.
      FAIL() << "accepted";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kIllegalFunctionCall);
    }
    // A refused move leaves the row at its starting value.
    EXPECT_EQ(console.cursorRow(), 24);
  }
  console.restore();
  // Moves, accepted or refused, put no bytes on the stream, and restore() adds none of its own.
  EXPECT_EQ(host.outputBytes, "");
}

// Rows 1 to 25 and columns 1 to 80 are accepted. The cases stand on both sides of these limits,
// with negative values and 256 as well.
INSTANTIATE_TEST_SUITE_P(
    Positions, StreamMoveTest,
    testing::Values(MoveCase{0, 1, false}, MoveCase{1, 0, false},
                    MoveCase{1, 81, false}, MoveCase{256, 1, false},
                    MoveCase{-1, 1, false}, MoveCase{26, 1, false},
                    MoveCase{1, -1, false}, MoveCase{1, 256, false},
                    MoveCase{25, 1, true}, MoveCase{24, 80, true},
                    MoveCase{1, 1, true}));

}  // namespace
}  // namespace feldor
