// The console with standard output redirected: exact bytes, the fit rule
// on the stream's column counter, buffering and its write-outs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_run.h"
#include "runtime/console/console.h"
#include "support/expected_output.h"
#include "support/fake_console_host.h"
#include "support/param_name.h"

namespace feldor {
namespace {

using testing_support::FakeConsoleHost;
using testing_support::kProgressText;
using testing_support::progressOutput;

std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// The conversion run's console calls: two empty lines, then one redraw of
// the progress line per line read.
void progressRun(Console& console, int lines) {
  ProgramState state;
  startProgress(console, state);
  for (int count = 1; count <= lines; ++count) {
    countLine(state);
    showProgress(console, state);
  }
}

class StreamConsoleTest : public testing::Test {
 protected:
  StreamConsoleTest() : console(host) { console.start(); }

  std::string output() {
    console.flushOutput();
    return host.outputBytes;
  }

  FakeConsoleHost host;
  Console console;
};

TEST_F(StreamConsoleTest, ProgressRunWritesExactBytes) {
  EXPECT_EQ(console.route(), ConsoleRoute::Stream);
  progressRun(console, 3);
  console.restore();
  EXPECT_EQ(host.outputBytes, progressOutput(3));
  EXPECT_EQ(host.terminalBytes, "");
  EXPECT_EQ(host.cursorQuestions, 0);
  EXPECT_EQ(host.restoreSequence, "");
}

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

void PrintTo(const StreamFitCase& c, std::ostream* out) {
  *out << c.name;
}

class StreamFitTest : public testing::TestWithParam<StreamFitCase> {};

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
    [](const testing::TestParamInfo<StreamFitCase>& tested) {
      return std::string(tested.param.name);
    });

// The stream's rule written out byte by byte: the line end that comes first
// when an item does not fit, each line end in an item as CR LF, and the
// column counter counting every other byte modulo 256. What is held is
// written out after the first line end or run between line ends that
// brings it to the buffer's capacity.
class StreamModel {
 public:
  void item(std::string_view bytes, bool endLine) {
    const int used = static_cast<std::uint8_t>(column_ - 1);
    const int length = static_cast<int>(bytes.size());
    const bool fits = length < 256 && used <= 80 && length <= 80 - used;
    if (!fits && used != 0) lineEnd();
    std::size_t run = 0;
    for (const char byte : bytes) {
      if (byte == '\r') {
        pieceEnd(run);
        run = 0;
        lineEnd();
      } else {
        out += byte;
        ++column_;
        ++run;
      }
    }
    pieceEnd(run);
    if (endLine) lineEnd();
  }
  std::string out;
  // How many bytes of `out` were written out.
  std::size_t writtenOut = 0;

 private:
  void lineEnd() {
    out += "\r\n";
    column_ = 1;
    pieceEnd(2);
  }
  void pieceEnd(std::size_t size) {
    if (size == 0) return;
    if (out.size() - writtenOut >= StreamOutput::kCapacity) {
      writtenOut = out.size();
    }
  }
  std::uint8_t column_ = 1;
};

TEST(StreamItemsTest, EverySizeAndLineEndPlaceFromEveryColumnAsByteByByte) {
  // Items of 0 to 300 bytes, some with line ends at their first, last or
  // any other byte, in a sequence that brings them to all sorts of columns.
  FakeConsoleHost host;
  Console console(host);
  console.start();
  StreamModel model;
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int round = 0; round < 3000; ++round) {
    const auto size = static_cast<std::size_t>(
        round < 301 ? round : static_cast<int>(next(301)));
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] =
          static_cast<char>('a' + (i + static_cast<std::size_t>(round)) % 26);
    }
    if (size > 0) {
      switch (next(5)) {
        case 0:
          bytes.front() = '\r';
          break;
        case 1:
          bytes.back() = '\r';
          break;
        case 2:
          bytes[next(static_cast<std::uint32_t>(size))] = '\r';
          bytes[next(static_cast<std::uint32_t>(size))] = '\r';
          break;
        default:
          break;
      }
    }
    if (next(8) == 0) {
      // A number line: its number text and a blank as one item, then a line
      // end, at whatever column the items before it left.
      const auto value = static_cast<Single>(next(2000));
      console.writeNumberLine(value);
      model.item(std::string(formatSingle(value).bytes()) + " ", true);
      ASSERT_EQ(host.outputBytes.size(), model.writtenOut) << "round " << round;
      continue;
    }
    const bool endLine = next(4) == 0;
    model.item(bytes, endLine);
    if (endLine) {
      console.writeLine(ByteString::literal(bytes));
    } else {
      console.write(ByteString::literal(bytes));
    }
    ASSERT_EQ(host.outputBytes.size(), model.writtenOut) << "round " << round;
  }
  EXPECT_GT(host.outputWrites, 20);
  console.restore();
  ASSERT_EQ(host.outputBytes.size(), model.out.size());
  EXPECT_TRUE(host.outputBytes == model.out);
}

TEST_F(StreamConsoleTest, NumberLinesShowEachValuesNumberText) {
  // Counting up across every carry, up to where the fixed form ends and
  // where adding 1 no longer changes a single; repeats, jumps, negatives
  // counting up through zero, fractions, and a NaN.
  std::vector<Single> values;
  for (int n = 0; n <= 1200; ++n) values.push_back(static_cast<Single>(n));
  for (int n = 9999990; n <= 10000003; ++n) {
    values.push_back(static_cast<Single>(n));
  }
  for (Single v = 16777210.0f; values.size() < 1230; v = v + 1.0f) {
    values.push_back(v);
  }
  for (const Single v :
       {-3.0f,  -2.0f,      -1.0f,         -0.0f,      1.0f,      1.0f,
        0.0f,   0.5f,       1.5f,          2.5f,       99.0f,     100.0f,
        7.0f,   8.0f,       std::nanf(""), 9.0f,       10.0f,     1e-3f,
        1.001f, 9999999.0f, 10000000.0f,   9999999.0f, 9999999.0f}) {
    values.push_back(v);
  }
  std::string expected;
  for (const Single v : values) {
    console.writeNumberLine(v);
    expected += std::string(formatSingle(v).bytes()) + " \r\n";
  }
  EXPECT_EQ(output(), expected);
}

TEST_F(StreamConsoleTest, LineEndInsideAnItemIsWrittenAsCrLf) {
  console.write(ByteString::literal("ab\rcd"));
  console.write(ByteString::literal(xs(78)));
  EXPECT_EQ(output(), "ab\r\ncd" + xs(78));
}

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

TEST_F(StreamConsoleTest,
       QuickLineEndsAreLookedAtNowAndThenAndTheWriteOutIsBarelyLate) {
  // Each look at the clock moves it by a nanosecond, which counts them.
  host.tick = std::chrono::nanoseconds(1);
  const std::chrono::nanoseconds start = host.clock;
  const auto step = std::chrono::microseconds(20);
  std::chrono::nanoseconds waited{0};
  int lines = 0;
  while (host.outputWrites == 0) {
    host.advance(step);
    waited += step;
    console.writeLine(ByteString());
    ++lines;
    ASSERT_LT(lines, 10000);
  }
  EXPECT_GE(waited, StreamOutput::kMaxHold);
  EXPECT_LE(waited,
            StreamOutput::kMaxHold + StreamOutput::kMaxHold / 100 + step);
  const auto looks = (host.clock - start - waited).count();
  EXPECT_GT(looks, 0);
  EXPECT_LT(looks, lines / 10);
}

// However quick the line ends were, at most 63 of them pass without a
// look at the clock: when they slow down, what is held still goes out
// within 64 of them once it is due.
TEST_F(StreamConsoleTest, LineEndsSlowingDownAreLookedAtSoonAgain) {
  for (int line = 0; line < 500; ++line) {
    host.advance(std::chrono::microseconds(1));
    console.writeLine(ByteString::literal("quick"));
  }
  console.flushOutput();
  const int writesBefore = host.outputWrites;
  // Each line now takes 10 ms: what is held is due after 10 of them.
  for (int line = 0; line < 74; ++line) {
    host.advance(std::chrono::milliseconds(10));
    console.writeLine(ByteString::literal("slow"));
  }
  EXPECT_GT(host.outputWrites, writesBefore);
}

TEST_F(StreamConsoleTest, WritesOutWhenTheBufferFills) {
  const std::string item = xs(60);
  int written = 0;
  while (host.outputWrites == 0) {
    console.writeLine(ByteString::literal(item));
    ++written;
    ASSERT_LT(written, 100000);
  }
  EXPECT_GE(host.outputBytes.size(), StreamOutput::kCapacity);
  console.restore();
  EXPECT_EQ(host.outputBytes.size(),
            static_cast<std::size_t>(written) * (item.size() + 2));
}

TEST_F(StreamConsoleTest, ProgressLinesAreWrittenOutWhereTheBufferFills) {
  // Each progress line is five pieces: the blanks, the line end before the
  // text, the text, the number and the line end after it. What is held is
  // written out after the first piece that brings it to the capacity,
  // whichever piece of the line that is.
  ProgramState state;
  startProgress(console, state);
  StreamModel model;
  model.item("", true);
  model.item("", true);
  for (int count = 1; count <= 3000; ++count) {
    countLine(state);
    showProgress(console, state);
    model.item(blanks(79), false);
    model.item(std::string(kProgressText), false);
    model.item(std::string(formatSingle(state.lineCount).bytes()) + " ", true);
    ASSERT_EQ(host.outputBytes.size(), model.writtenOut) << "line " << count;
  }
  EXPECT_GT(host.outputWrites, 15);
  console.restore();
  EXPECT_EQ(host.outputBytes, model.out);
}

// What is held is looked at only when there is something: a line end that
// the write-out at the buffer's capacity left nothing behind, and a look
// whether anything is due with nothing held, read no clock.
TEST_F(StreamConsoleTest, NothingHeldReadsNoClock) {
  // With the clock standing still every line end looks at it; 264 lines
  // of 62 bytes and one of 16 fill the buffer exactly.
  static_assert(264 * 62 + 16 == StreamOutput::kCapacity);
  for (int line = 0; line < 264; ++line) {
    console.writeLine(ByteString::literal(xs(60)));
  }
  ASSERT_EQ(host.outputWrites, 0);
  // Each look at the clock from now on moves it by a nanosecond.
  host.tick = std::chrono::nanoseconds(1);
  std::chrono::nanoseconds before = host.clock;
  console.writeLine(ByteString::literal(xs(14)));
  EXPECT_EQ(host.outputBytes.size(), StreamOutput::kCapacity);
  // The write-out itself, and nothing after it.
  EXPECT_EQ(host.clock - before, std::chrono::nanoseconds(1));
  before = host.clock;
  console.flushIfDue();
  EXPECT_EQ(host.clock, before);
  console.write(ByteString::literal("x"));
  console.flushIfDue();
  EXPECT_EQ(host.clock - before, std::chrono::nanoseconds(1));
}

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

void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << "row " << c.row << " column " << c.column
       << (c.accepted ? " accepted" : " refused");
}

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
      FAIL() << "accepted";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kIllegalFunctionCall);
    }
    EXPECT_EQ(console.cursorRow(), 24);
  }
  console.restore();
  EXPECT_EQ(host.outputBytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    Positions, StreamMoveTest,
    testing::Values(MoveCase{0, 1, false}, MoveCase{1, 0, false},
                    MoveCase{1, 81, false}, MoveCase{256, 1, false},
                    MoveCase{-1, 1, false}, MoveCase{26, 1, false},
                    MoveCase{1, -1, false}, MoveCase{1, 256, false},
                    MoveCase{25, 1, true}, MoveCase{24, 80, true},
                    MoveCase{1, 1, true}),
    testing_support::PrintedName());

}  // namespace
}  // namespace feldor
