// The console on a terminal: the logical cursor, the text window and its
// scrolling, and what the terminal ends up showing, checked by feeding the
// bytes sent to it through a small terminal emulator.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "convert/conversion_run.h"
#include "runtime/console/console.h"
#include "support/expected_output.h"
#include "support/fake_console_host.h"
#include "support/param_name.h"
#include "support/terminal_emulator.h"

namespace feldor {
namespace {

using testing_support::FakeConsoleHost;
using testing_support::TerminalEmulator;

std::string text(int count, char byte = ' ') {
  return std::string(static_cast<std::size_t>(count), byte);
}

// A terminal of W x H whose rows say which row they were at the start, and
// a console on it started with the cursor at (row, column).
class ScreenFixture {
 public:
  ScreenFixture(int columns, int rows, int row, int column = 1)
      : host(FakeConsoleHost::terminal(columns, rows, row, column)),
        console(host),
        terminal(columns, rows) {
    for (int r = 1; r <= rows; ++r) terminal.setRow(r, original(r));
    terminal.placeCursor(row == 0 ? rows : row, column);
    console.start();
  }

  // What row `row` held at the start, padded to the screen's width.
  std::string original(int row) const {
    std::string line = "row " + std::to_string(row);
    line.resize(static_cast<std::size_t>(host.size->columns), ' ');
    return line;
  }

  // Everything sent so far reaches the emulator.
  TerminalEmulator& shown() {
    console.flushOutput();
    terminal.feed(host.terminalBytes.substr(fed_));
    fed_ = host.terminalBytes.size();
    return terminal;
  }

  // The run's own progress steps, counting lines `from` to `to`.
  void progressLoop(int from, int to) {
    state.lineCount = static_cast<Single>(from - 1);
    for (int count = from; count <= to; ++count) {
      countLine(state);
      showProgress(console, state);
    }
  }

  // The window now has `columns` x `rows` and the cursor is at
  // (`cursorRow`, `cursorColumn`), as the terminal tells when asked; the
  // next frame takes it. Gives how many bytes were sent before, for
  // windowAfter().
  std::size_t resize(int columns, int rows, int cursorRow,
                     int cursorColumn = 1) {
    console.flushOutput();
    host.size = TerminalSize{static_cast<std::int16_t>(columns),
                             static_cast<std::int16_t>(rows)};
    host.startCursor =
        TerminalPosition{static_cast<std::int16_t>(cursorRow),
                         static_cast<std::int16_t>(cursorColumn)};
    host.resized = true;
    return host.terminalBytes.size();
  }

  // A fresh window of `columns` x `rows` filled with dots, the cursor at
  // (`cursorRow`, 1), that took everything sent after the first `sent`
  // bytes.
  TerminalEmulator windowAfter(std::size_t sent, int columns, int rows,
                               int cursorRow) {
    console.flushOutput();
    TerminalEmulator window(columns, rows);
    window.placeCursor(cursorRow, 1);
    window.feed(host.terminalBytes.substr(sent));
    return window;
  }

  // The run's start on the console; gives the progress row it fixed.
  std::int16_t startRun() {
    startProgress(console, state);
    return roundToInt16(state.progressRow);
  }

  FakeConsoleHost host;
  Console console;
  TerminalEmulator terminal;
  ProgramState state;

 private:
  std::size_t fed_ = 0;
};

struct StartCase {
  int columns;
  int rows;
  int startRow;  // 0: the terminal does not answer
  int cursorRowAfterTwoLines;
  int scrolls;  // of the window, by the two empty lines
};

void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.columns << "x" << c.rows;
  if (c.startRow == 0) {
    *out << " unanswered";
  } else {
    *out << " from row " << c.startRow;
  }
}

class ProgressRunTest : public testing::TestWithParam<StartCase> {};

TEST_P(ProgressRunTest, DrawsInPlaceBelowTheTwoEmptyLines) {
  const StartCase& c = GetParam();
  ScreenFixture screen(c.columns, c.rows, c.startRow);
  EXPECT_EQ(screen.console.route(), ConsoleRoute::Screen);
  const std::int16_t progressRow = screen.startRun();
  EXPECT_EQ(progressRow + 1, c.cursorRowAfterTwoLines);
  screen.progressLoop(1, 5);
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.scrolls(), c.scrolls);
  EXPECT_FALSE(terminal.cursorVisible());
  EXPECT_EQ(terminal.regionBottom(), c.rows - 1);
  screen.progressLoop(6, 1234);
  screen.console.restore();
  screen.shown();
  EXPECT_EQ(terminal.unknownSequences(), 0);
  // Nothing scrolled while the progress line was redrawn.
  EXPECT_EQ(terminal.scrolls(), c.scrolls);

  const int width = c.columns;
  std::string progress = testing_support::progressRow(1234) + " ";
  if (width >= 80) progress += text(79 - static_cast<int>(progress.size()));
  progress.resize(static_cast<std::size_t>(width), ' ');
  EXPECT_EQ(terminal.row(progressRow), progress);
  // The rows above moved up by the scrolls and are otherwise as they were;
  // the rows the scrolls brought in are blank.
  for (int r = 1; r < progressRow; ++r) {
    const int from = r + c.scrolls;
    EXPECT_EQ(terminal.row(r),
              from < c.rows ? screen.original(from) : text(width))
        << "row " << r;
  }
  // Row H is never touched.
  EXPECT_EQ(terminal.row(c.rows), screen.original(c.rows));
  // The cursor is back, on the row below the progress line, and the whole
  // screen scrolls again.
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), progressRow + 1);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  EXPECT_EQ(terminal.regionTop(), 1);
  EXPECT_EQ(terminal.regionBottom(), c.rows);
  EXPECT_EQ(screen.host.restoreSequence, "");
}

INSTANTIATE_TEST_SUITE_P(
    StartRows, ProgressRunTest,
    testing::Values(StartCase{80, 25, 1, 3, 0}, StartCase{80, 25, 12, 14, 0},
                    StartCase{80, 25, 22, 24, 0}, StartCase{80, 25, 23, 24, 1},
                    StartCase{80, 25, 24, 24, 2}, StartCase{80, 25, 25, 24, 3},
                    StartCase{80, 25, 0, 24, 3}, StartCase{40, 25, 5, 7, 0},
                    StartCase{40, 25, 25, 24, 3}, StartCase{80, 50, 1, 3, 0},
                    StartCase{80, 50, 30, 32, 0}, StartCase{80, 50, 49, 49, 2},
                    StartCase{80, 50, 50, 49, 3},
                    StartCase{132, 43, 43, 42, 3}),
    testing_support::PrintedName());

TEST(ScreenConsoleTest, FortyColumnsLetTheBlanksRunOntoTheNextRow) {
  ScreenFixture screen(40, 25, 5);
  screen.terminal.setRow(7, text(40, '#'));
  const std::int16_t progressRow = screen.startRun();
  ASSERT_EQ(progressRow, 6);
  screen.console.moveCursor(progressRow, 1);
  screen.console.write(ByteString::literal(text(79)));
  // The 79 blanks filled row 6 and 39 columns of row 7.
  EXPECT_EQ(screen.console.cursorRow(), 7);
  screen.progressLoop(1, 1);
  screen.console.restore();
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(6), testing_support::progressRow(1) + text(21));
  EXPECT_EQ(terminal.row(7), text(39) + "#");
  EXPECT_EQ(terminal.cursorRow(), 7);
  EXPECT_EQ(terminal.scrolls(), 0);
}

TEST(ScreenConsoleTest, FullRowWaitsForTheNextPrintableByte) {
  ScreenFixture screen(80, 25, 10);
  screen.console.write(ByteString::literal(text(80, 'a')));
  EXPECT_EQ(screen.console.cursorRow(), 11);
  // The terminal's cursor stands in the last column, nothing moved yet.
  EXPECT_EQ(screen.shown().cursorRow(), 10);
  EXPECT_EQ(screen.terminal.cursorColumn(), 80);
  // A line end in this state moves one row down, not two.
  screen.console.writeLine(ByteString::literal(""));
  EXPECT_EQ(screen.console.cursorRow(), 11);
  screen.console.write(ByteString::literal(text(80, 'b')));
  screen.console.write(ByteString::literal("c"));
  EXPECT_EQ(screen.console.cursorRow(), 12);
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(10), text(80, 'a'));
  EXPECT_EQ(terminal.row(11), text(80, 'b'));
  EXPECT_EQ(terminal.row(12).substr(0, 8), "cow 12  ");
  EXPECT_EQ(terminal.cursorRow(), 12);
  EXPECT_EQ(terminal.cursorColumn(), 2);
}

TEST(ScreenConsoleTest, FullRowAtTheWindowsBottomStaysThere) {
  ScreenFixture screen(80, 25, 24);
  screen.console.write(ByteString::literal(text(80, 'a')));
  EXPECT_EQ(screen.console.cursorRow(), 24);
  EXPECT_EQ(screen.shown().scrolls(), 0);
  screen.console.write(ByteString::literal("b"));
  EXPECT_EQ(screen.shown().scrolls(), 1);
  EXPECT_EQ(screen.terminal.row(23), text(80, 'a'));
  EXPECT_EQ(screen.terminal.row(24), "b" + text(79));
  EXPECT_EQ(screen.terminal.row(25), screen.original(25));
}

TEST(ScreenConsoleTest, ItemThatDoesNotFitStartsOnTheNextRow) {
  ScreenFixture screen(80, 25, 3);
  screen.console.write(ByteString::literal(text(79, 'a')));
  screen.console.write(ByteString::literal("bb"));
  // A long item from column 1 continues over the rows.
  screen.console.write(ByteString::literal(text(170, 'c')));
  screen.console.write(ByteString::literal(""));
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(3), text(79, 'a') + " ");
  EXPECT_EQ(terminal.row(4), "bb" + screen.original(4).substr(2));
  EXPECT_EQ(terminal.row(5), text(80, 'c'));
  EXPECT_EQ(terminal.row(6), text(80, 'c'));
  EXPECT_EQ(terminal.row(7), text(10, 'c') + screen.original(7).substr(10));
  EXPECT_EQ(screen.console.cursorRow(), 7);
}

TEST(ScreenConsoleTest, RowHIsReachedOnlyByMovingThere) {
  ScreenFixture screen(80, 25, 10);
  screen.console.moveCursor(25, 1);
  screen.console.write(ByteString::literal("bottom"));
  EXPECT_EQ(screen.console.cursorRow(), 25);
  // A line end on row H continues on row H - 1, scrolling the window.
  screen.console.writeLine(ByteString::literal(""));
  EXPECT_EQ(screen.console.cursorRow(), 24);
  screen.console.write(ByteString::literal("next"));
  screen.console.restore();
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(25), "bottom" + screen.original(25).substr(6));
  EXPECT_EQ(terminal.row(23), screen.original(24));
  EXPECT_EQ(terminal.row(24), "next" + text(76));
  EXPECT_EQ(terminal.scrolls(), 1);
  EXPECT_EQ(terminal.cursorRow(), 24);
  EXPECT_EQ(terminal.cursorColumn(), 5);
}

TEST(ScreenConsoleTest, UnansweredQuestionAndUnknownSizeGiveTheDefaults) {
  FakeConsoleHost host = FakeConsoleHost::terminal(0, 0, 0);
  host.size.reset();
  Console console(host);
  console.start();
  EXPECT_EQ(host.cursorQuestions, 1);
  EXPECT_EQ(console.cursorRow(), 24);
  console.moveCursor(25, 80);
  EXPECT_THROW(console.moveCursor(1, 81), RunError);
}

TEST(ScreenConsoleTest, SizeIsHeldToTheScreensLimits) {
  FakeConsoleHost host = FakeConsoleHost::terminal(300, 1, 1, 400);
  Console console(host);
  console.start();
  console.moveCursor(3, 300);
  EXPECT_THROW(console.moveCursor(1, 301), RunError);
  EXPECT_THROW(console.moveCursor(4, 1), RunError);
  // A window of one row is a screen of three: a window of two rows.
  console.moveCursor(1, 1);
  console.writeLine(ByteString::literal("x"));
  EXPECT_EQ(console.cursorRow(), 2);
  console.writeLine(ByteString::literal("y"));
  EXPECT_EQ(console.cursorRow(), 2);
}

// A cursor reply outside the window (a terminal that answers with an old
// size, or garbled) is taken as the nearest place inside it: the run then
// draws exactly as when the cursor stood there.
TEST(ScreenConsoleTest, CursorReplyOutsideTheWindowIsTakenAsItsEdge) {
  struct Reply {
    int row;
    int column;
    int edgeRow;
    int edgeColumn;
  };
  for (const Reply reply : {Reply{40, 100, 25, 80}, Reply{-3, -5, 1, 1},
                            Reply{26, 81, 25, 80}, Reply{12, 81, 12, 80}}) {
    SCOPED_TRACE(std::to_string(reply.row) + ";" +
                 std::to_string(reply.column));
    const auto drawn = [](int row, int column) {
      FakeConsoleHost host = FakeConsoleHost::terminal(80, 25, row, column);
      Console console(host);
      console.start();
      console.writeLine(ByteString::literal("first"));
      console.write(ByteString::literal("second"));
      const int cursorRow = console.cursorRow();
      console.flushOutput();
      return std::make_pair(cursorRow, host.terminalBytes);
    };
    EXPECT_EQ(drawn(reply.row, reply.column),
              drawn(reply.edgeRow, reply.edgeColumn));
  }
}

// The first item goes where the cursor stands when it fills the rest of
// the row exactly; one byte more and it starts the next row.
TEST(ScreenConsoleTest, FirstItemFillingTheRowStaysOnIt) {
  for (const int column : {76, 77}) {
    SCOPED_TRACE("column " + std::to_string(column));
    FakeConsoleHost host = FakeConsoleHost::terminal(80, 25, 10, column);
    Console console(host);
    console.start();
    console.write(ByteString::literal("abcde"));
    console.flushOutput();
    TerminalEmulator terminal(80, 25, ' ');
    terminal.placeCursor(10, column);
    terminal.feed(host.terminalBytes);
    if (column == 76) {
      EXPECT_EQ(terminal.row(10), std::string(75, ' ') + "abcde");
      EXPECT_EQ(terminal.row(11), std::string(80, ' '));
    } else {
      EXPECT_EQ(terminal.row(10), std::string(80, ' '));
      EXPECT_EQ(terminal.row(11), "abcde" + std::string(75, ' '));
    }
  }
}

struct SmallWindowCase {
  int rows;
  int startRow;
};

class SmallWindowTest : public testing::TestWithParam<SmallWindowCase> {};

// A window too small for the screen's three rows: the progress row is the
// window's first, nothing is drawn outside the window, and the end leaves
// the cursor on a row below the progress line.
TEST_P(SmallWindowTest, ProgressRowIsTheFirstAndTheEndIsBelowIt) {
  ScreenFixture screen(80, GetParam().rows, GetParam().startRow);
  EXPECT_EQ(screen.startRun(), 1);
  screen.progressLoop(1, 12);
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(1), "Processing Line # 12" + text(60));
  EXPECT_EQ(terminal.unknownSequences(), 0);
  EXPECT_FALSE(terminal.cursorVisible());
  screen.console.restore();
  screen.shown();
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), GetParam().rows);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  if (GetParam().rows == 2) {
    EXPECT_EQ(terminal.row(1), "Processing Line # 12" + text(60));
    EXPECT_EQ(terminal.row(2), text(80));
  } else {
    EXPECT_EQ(terminal.row(1), text(80)) << "the progress line scrolled up";
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, SmallWindowTest,
                         testing::Values(SmallWindowCase{1, 1},
                                         SmallWindowCase{2, 1},
                                         SmallWindowCase{2, 2}),
                         [](const testing::TestParamInfo<SmallWindowCase>& c) {
                           return std::to_string(c.param.rows) + "RowsFrom" +
                                  std::to_string(c.param.startRow);
                         });

TEST(ScreenConsoleTest, InTheBackgroundNothingReachesTheTerminal) {
  ScreenFixture screen(80, 25, 5);
  screen.host.inForeground = false;
  EXPECT_EQ(screen.startRun(), 6);
  screen.progressLoop(1, 50);
  screen.console.flushOutput();
  EXPECT_EQ(screen.host.terminalBytes, "");
  EXPECT_EQ(screen.host.restoreSequence, "");

  // Brought to the foreground, the run takes the screen as at the start:
  // its progress line on the shell's cursor row, the cursor below it, the
  // other rows as the shell left them.
  screen.host.inForeground = true;
  screen.host.startCursor = TerminalPosition{10, 1};
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(10), "Processing Line # 50" + text(60));
  EXPECT_EQ(terminal.cursorRow(), 11);
  EXPECT_FALSE(terminal.cursorVisible());
  for (int row = 1; row <= 25; ++row) {
    if (row != 10) {
      EXPECT_EQ(terminal.row(row), screen.original(row)) << row;
    }
  }

  // Ending in the background again, it sends nothing more.
  screen.host.inForeground = false;
  screen.progressLoop(51, 60);
  const std::size_t sent = screen.host.terminalBytes.size();
  screen.console.restore();
  EXPECT_EQ(screen.host.terminalBytes.size(), sent);
  EXPECT_EQ(screen.host.restoreSequence, "");
}

// A window resized during the run, and where the terminal put the cursor.
struct ResizeCase {
  const char* name;
  int columns;
  int rows;
  int cursorRow;
  int progressRow;       // the window's row that shows the progress line
  std::string progress;  // what that row shows
  // The scrolling region's last row: the window's row above its last, or
  // its one row.
  int regionBottom;
};

void PrintTo(const ResizeCase& c, std::ostream* out) {
  *out << c.name;
}

class ResizedWindowTest : public testing::TestWithParam<ResizeCase> {};

// The window resized after the fifth line (and the terminal asked again
// where its cursor is): the next frame sets the region for the window and
// draws the progress row whole above the cursor, within the window's
// columns and the screen's, and nothing else; nothing scrolls.
TEST_P(ResizedWindowTest, IsTakenAtTheNextFrame) {
  const ResizeCase& c = GetParam();
  ScreenFixture screen(80, 25, 20);
  EXPECT_EQ(screen.startRun(), 21);
  screen.progressLoop(1, 5);
  screen.shown();
  const std::size_t sent = screen.resize(c.columns, c.rows, c.cursorRow);
  screen.progressLoop(6, 6);
  const TerminalEmulator window =
      screen.windowAfter(sent, c.columns, c.rows, c.cursorRow);
  EXPECT_EQ(window.row(c.progressRow), c.progress) << window.text();
  for (int row = 1; row <= c.rows; ++row) {
    if (row != c.progressRow) {
      EXPECT_EQ(window.row(row), text(c.columns, '.'))
          << "drawn on row " << row << "\n"
          << window.text();
    }
  }
  EXPECT_EQ(window.cursorRow(), c.cursorRow);
  EXPECT_EQ(window.cursorColumn(), 1);
  EXPECT_EQ(window.regionTop(), 1);
  EXPECT_EQ(window.regionBottom(), c.regionBottom);
  EXPECT_EQ(window.scrolls(), 0);
  EXPECT_EQ(window.unknownSequences(), 0);
  EXPECT_EQ(screen.host.cursorQuestions, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ResizedWindowTest,
    testing::Values(
        ResizeCase{"Smaller", 40, 10, 9, 8,
                   testing_support::progressRow(6) + text(21), 9},
        // One row: the progress row on it, the cursor's row below it out of
        // sight, as a run started there has them.
        ResizeCase{"OneRow", 40, 1, 1, 1,
                   testing_support::progressRow(6) + text(21), 1},
        // Wider than the screen: every row of the screen is drawn from the
        // window's first column, and nothing beyond the screen's width: the
        // columns past it show what they showed.
        ResizeCase{
            "WiderAndTaller", 100, 40, 30, 29,
            testing_support::progressRow(6) + text(79 - 19) + text(21, '.'),
            39}),
    testing_support::PrintedName());

// Taken again on a smaller window, the screen shows the rows around the
// cursor; a move above the first of them brings the cursor's row to the
// window's top.
TEST(ScreenConsoleTest, MoveAboveTheRowsShownBringsThemDownToIt) {
  ScreenFixture screen(80, 25, 20);
  EXPECT_EQ(screen.startRun(), 21);
  screen.progressLoop(1, 5);
  screen.shown();
  screen.resize(40, 10, 9);
  screen.progressLoop(6, 6);
  screen.console.flushOutput();
  const std::size_t sent = screen.host.terminalBytes.size();
  // The console's row 22 is the window's row 9: rows 14 to 23 are shown.
  screen.console.moveCursor(2, 1);
  screen.console.write(ByteString::literal("top"));
  // The cursor where the frame before left it.
  const TerminalEmulator window = screen.windowAfter(sent, 40, 10, 9);
  EXPECT_EQ(window.row(1), "top" + text(37, '.')) << window.text();
  EXPECT_EQ(window.cursorRow(), 1);
  EXPECT_EQ(window.cursorColumn(), 4);
  EXPECT_EQ(window.scrolls(), 0);
}

// Taken again on a window of two rows, too small for a scrolling region of
// its own, the region set for the larger window is undone; on a window
// wider than the screen, the cursor of a full row stays in the screen's
// last column.
TEST(ScreenConsoleTest, WindowTakenAgainKeepsToTheScreensRegionAndColumns) {
  ScreenFixture screen(80, 25, 20);
  screen.startRun();
  screen.progressLoop(1, 2);
  ASSERT_EQ(screen.shown().regionBottom(), 24);
  screen.resize(80, 2, 2);
  screen.progressLoop(3, 3);
  EXPECT_EQ(screen.shown().regionBottom(), 25);

  ScreenFixture wider(80, 25, 10);
  wider.console.write(ByteString::literal(text(80, 'a')));
  wider.shown();
  wider.resize(100, 25, 10, 81);
  wider.console.restore();
  TerminalEmulator window(100, 25);
  window.feed(wider.host.terminalBytes);
  EXPECT_EQ(window.cursorRow(), 10);
  EXPECT_EQ(window.cursorColumn(), 80);
}

TEST(ScreenConsoleTest, SizeBeyondEightBitsIsTakenAsItIs) {
  FakeConsoleHost host = FakeConsoleHost::terminal(300, 300, 290);
  Console console(host);
  console.start();
  EXPECT_EQ(console.cursorRow(), 290);
  console.moveCursor(300, 300);
  EXPECT_THROW(console.moveCursor(301, 1), RunError);
  EXPECT_THROW(console.moveCursor(1, 301), RunError);
}

struct ScreenMoveCase {
  std::int16_t row;
  std::int16_t column;
};

void PrintTo(const ScreenMoveCase& c, std::ostream* out) {
  *out << "row " << c.row << " column " << c.column;
}

class ScreenMoveTest : public testing::TestWithParam<ScreenMoveCase> {};

TEST_P(ScreenMoveTest, RaisesBeforeAnythingChanges) {
  ScreenFixture screen(80, 25, 25);
  try {
    screen.console.moveCursor(GetParam().row, GetParam().column);
    FAIL() << "accepted";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), kIllegalFunctionCall);
  }
  EXPECT_EQ(screen.console.cursorRow(), 24);
  screen.console.restore();
  // Not even activated: nothing was drawn, no scroll, nothing to give back.
  EXPECT_EQ(screen.host.terminalBytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ScreenMoveTest,
    testing::Values(ScreenMoveCase{0, 1}, ScreenMoveCase{1, 0},
                    ScreenMoveCase{1, 81}, ScreenMoveCase{256, 1},
                    ScreenMoveCase{-1, 1}, ScreenMoveCase{26, 1}),
    testing_support::PrintedName());

TEST(ScreenConsoleTest, FramesAreCoalescedAndTheLastStateIsDrawn) {
  ScreenFixture screen(80, 25, 10);
  const std::int16_t progressRow = screen.startRun();
  const int before = screen.host.terminalWrites;
  // 100,000 redraws over one simulated second.
  for (int count = 1; count <= 100000; ++count) {
    screen.host.advance(std::chrono::microseconds(10));
    screen.progressLoop(count, count);
  }
  const int frames = screen.host.terminalWrites - before;
  EXPECT_GE(frames, 28);
  EXPECT_LE(frames, 32);
  EXPECT_LT(screen.host.terminalBytes.size(), 4000u);
  screen.console.flushOutput();
  EXPECT_EQ(screen.shown().row(progressRow).substr(0, 24),
            testing_support::progressRow(100000));
  EXPECT_EQ(screen.terminal.cursorRow(), progressRow + 1);
}

TEST(ScreenConsoleTest,
     QuickLineEndsLookAtTheClockNowAndThenAndFramesAreBarelyLate) {
  ScreenFixture screen(80, 25, 10);
  screen.startRun();
  screen.progressLoop(1, 1);  // the first frame comes at once
  const int framesBefore = screen.host.terminalWrites;
  // Each look at the clock moves it by a nanosecond, which counts them.
  screen.host.tick = std::chrono::nanoseconds(1);
  const std::chrono::nanoseconds start = screen.host.clock;
  const auto step = std::chrono::microseconds(20);
  std::chrono::nanoseconds waited{0};
  int lines = 0;
  while (screen.host.terminalWrites == framesBefore) {
    screen.host.advance(step);
    waited += step;
    ++lines;
    screen.progressLoop(1 + lines, 1 + lines);
    ASSERT_LT(lines, 100000);
  }
  EXPECT_GE(waited, Console::kFrameInterval - step);
  EXPECT_LE(waited,
            Console::kFrameInterval + Console::kFrameInterval / 100 + 2 * step);
  const auto looks = (screen.host.clock - start - waited).count();
  EXPECT_GT(looks, 0);
  EXPECT_LT(looks, lines / 10);
}

// The blanks that end the progress row are erased, never written: a
// terminal that rewraps what was written to a row when its window narrows
// finds nothing past the count. The screen's last column, which the 79
// blanks do not reach, is left as it was; on a window narrower than the
// screen, whose rows go on past it, the window's last column is erased,
// never written.
TEST(ScreenConsoleTest, ProgressRowIsWrittenUpToItsCountOnly) {
  for (const int width : {80, 30, 15}) {
    SCOPED_TRACE(width);
    ScreenFixture screen(80, 25, 10);
    std::size_t sent = 0;
    if (width != 80) {
      screen.startRun();
      screen.progressLoop(1, 1);
      screen.shown();
      sent = screen.resize(width, 25, 12);
    } else {
      screen.startRun();
    }
    screen.progressLoop(1, 1234);
    screen.console.flushOutput();
    const std::string frames = screen.host.terminalBytes.substr(sent);
    EXPECT_EQ(frames.find("  "), std::string::npos)
        << "no run of blanks: " << frames;
    TerminalEmulator window(width, 25);
    window.placeCursor(width == 80 ? 10 : 12, 1);
    window.feed(frames);
    EXPECT_GT(window.erasures(), 0);
    EXPECT_EQ(window.unknownSequences(), 0);
    const std::string progress = testing_support::progressRow(1234);
    EXPECT_EQ(window.row(11),
              width == 80
                  ? progress + text(79 - 22) + "."
                  : (progress + text(80))
                            .substr(0, static_cast<std::size_t>(width - 1)) +
                        " ");
  }
}

// A terminal that moves its lines while a frame is on its way to it (its
// window resized: the cursor moves with its line) shows the frame on the
// rows it was meant for: the moves are made from the cursor.
TEST(ScreenConsoleTest, FrameTakenAfterTheLinesMovedLandsWithThem) {
  ScreenFixture screen(80, 25, 10);
  screen.startRun();
  screen.progressLoop(1, 7);
  TerminalEmulator& terminal = screen.shown();
  ASSERT_EQ(terminal.row(11).substr(0, 19), "Processing Line # 7");
  // Everything one row up, the cursor with it, and the region reset, as a
  // terminal made one row lower does with the cursor on its last row.
  terminal.feed(
      "\x1b"
      "7\x1b[r\x1b[25;1H\n\x1b"
      "8\x1b[1A");
  screen.progressLoop(8, 8);
  screen.shown();
  EXPECT_EQ(terminal.row(10).substr(0, 20), "Processing Line # 8 ");
  EXPECT_EQ(terminal.row(11), screen.original(12)) << "no digit below it";
  EXPECT_EQ(terminal.cursorRow(), 11);
}

TEST(ScreenConsoleTest, EachFrameSendsOnlyWhatChanged) {
  ScreenFixture screen(80, 25, 10);
  screen.startRun();
  screen.progressLoop(1, 1);
  screen.console.flushOutput();
  const std::size_t before = screen.host.terminalBytes.size();
  screen.progressLoop(2, 2);
  screen.console.flushOutput();
  // The cursor up a row and along it to the digit, the digit, the cursor
  // back below: moves made from where the cursor is.
  const std::string frame = "\x1b[1A\x1b[19G2\r\n";
  EXPECT_EQ(screen.host.terminalBytes.substr(before), frame);
  // With nothing changed, nothing is sent.
  screen.console.flushOutput();
  EXPECT_EQ(screen.host.terminalBytes.size(), before + frame.size());
}

TEST(ScreenConsoleTest, SignalRestoreSequenceGivesTheTerminalBack) {
  ScreenFixture screen(80, 25, 25);
  const std::int16_t progressRow = screen.startRun();
  screen.progressLoop(1, 3);
  TerminalEmulator& terminal = screen.shown();
  ASSERT_FALSE(terminal.cursorVisible());
  // What a signal would send now gives the terminal back as the restore
  // step would.
  terminal.feed(screen.host.restoreSequence);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.regionBottom(), 25);
  EXPECT_EQ(terminal.cursorRow(), progressRow + 1);
  EXPECT_EQ(terminal.cursorColumn(), 1);
}

TEST(ScreenConsoleTest, StoppedRunTakesTheTerminalAgainAndRedrawsIt) {
  ScreenFixture screen(80, 25, 25);
  const std::int16_t progressRow = screen.startRun();
  screen.progressLoop(1, 3);
  TerminalEmulator& terminal = screen.shown();
  const std::string progress = terminal.row(progressRow);
  ASSERT_EQ(progress.rfind(testing_support::progressRow(3) + " ", 0), 0u)
      << progress;

  // Stopped: the terminal is given back, and the shell writes over it.
  terminal.feed(screen.host.restoreSequence);
  for (int row = 1; row <= 25; ++row) terminal.setRow(row, text(80, 's'));
  terminal.placeCursor(7, 5);
  // Going on: the terminal is taken again, the cursor left where it is.
  terminal.feed(screen.host.retakeSequence);
  EXPECT_FALSE(terminal.cursorVisible());
  EXPECT_EQ(terminal.regionTop(), 1);
  EXPECT_EQ(terminal.regionBottom(), 24);
  EXPECT_EQ(terminal.cursorRow(), 7);
  EXPECT_EQ(terminal.cursorColumn(), 5);

  // At its next chance the console takes the screen as at the start: its
  // progress line on the row below the shell's cursor, the cursor below
  // that, and nothing of the shell's other rows blanked.
  const int scrollsBefore = terminal.scrolls();
  screen.host.disturbed = true;
  screen.host.startCursor = TerminalPosition{7, 5};
  screen.shown();
  EXPECT_EQ(terminal.row(8), progress);
  EXPECT_EQ(terminal.cursorRow(), 9);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  for (int row = 1; row <= 25; ++row) {
    if (row != 8) {
      EXPECT_EQ(terminal.row(row), text(80, 's')) << row;
    }
  }
  EXPECT_EQ(terminal.scrolls(), scrollsBefore);
}

// Gone on after a stop, the run starts its rows below the shell's: the
// progress line on the row after the shell's cursor row, or on that row
// itself when the cursor stands at its start; with no answer to the
// cursor question, as below the window's last row.
TEST(ScreenConsoleTest, StoppedRunGoesOnBelowWhereTheShellLeftTheCursor) {
  struct RetakeCase {
    std::optional<TerminalPosition> cursor;
    int progressRow;
    int shellRowAbove;  // the shell's row the row above it shows
  };
  for (const RetakeCase c : {RetakeCase{TerminalPosition{7, 1}, 7, 6},
                             RetakeCase{TerminalPosition{7, 2}, 8, 7},
                             RetakeCase{std::nullopt, 23, 24}}) {
    SCOPED_TRACE(c.cursor ? std::to_string(c.cursor->row) + ";" +
                                std::to_string(c.cursor->column)
                          : "unanswered");
    ScreenFixture screen(80, 25, 25);
    screen.startRun();
    screen.progressLoop(1, 3);
    TerminalEmulator& terminal = screen.shown();
    terminal.feed(screen.host.restoreSequence);
    const auto shellRow = [](int row) {
      std::string line = "shell " + std::to_string(row);
      line.resize(80, 's');
      return line;
    };
    for (int row = 1; row <= 25; ++row) terminal.setRow(row, shellRow(row));
    terminal.placeCursor(c.cursor ? c.cursor->row : 25,
                         c.cursor ? c.cursor->column : 1);
    terminal.feed(screen.host.retakeSequence);
    screen.host.disturbed = true;
    screen.host.startCursor = c.cursor;
    screen.progressLoop(4, 4);
    screen.shown();
    EXPECT_EQ(terminal.row(c.progressRow).substr(0, 20),
              testing_support::progressRow(4) + " ");
    EXPECT_EQ(terminal.cursorRow(), c.progressRow + 1);
    EXPECT_EQ(terminal.cursorColumn(), 1);
    EXPECT_EQ(terminal.row(c.progressRow - 1), shellRow(c.shellRowAbove));
  }
}

// The fatal error report writes its lines straight to the terminal; the
// console's idea of the screen follows each line end.
// The screen image takes bytes in groups; every length at every column must
// land each byte before the stop byte in its own cell, say how many it
// placed, and leave every other cell alone.
TEST(ScreenImageTest, PutPlacesEachByteBeforeTheStopAndNothingElse) {
  constexpr int kColumns = 80;
  constexpr char kStop = 13;
  for (int column = 1; column <= kColumns; ++column) {
    for (int length = 0; column + length - 1 <= kColumns; ++length) {
      // No stop byte, then a stop byte at each place in turn.
      for (int stopAt = -1; stopAt < length; ++stopAt) {
        ScreenImage image(kColumns, 3);
        std::string bytes;
        for (int i = 0; i < length; ++i) {
          bytes += i == stopAt ? kStop : static_cast<char>(0x80 + i);
        }
        const int placed = stopAt < 0 ? length : stopAt;
        ASSERT_EQ(image.put(2, column, bytes, kStop),
                  static_cast<std::size_t>(placed))
            << "column " << column << ", length " << length << ", stop at "
            << stopAt;
        for (int at = 1; at <= kColumns; ++at) {
          const bool written = at >= column && at < column + placed;
          const ScreenImage::Cell expected =
              written ? static_cast<ScreenImage::Cell>(0x80 + at - column)
                      : ScreenImage::kUnknown;
          ASSERT_EQ(image.cell(2, at), expected)
              << "column " << column << ", length " << length << ", stop at "
              << stopAt << ", cell " << at;
          ASSERT_EQ(image.cell(1, at), ScreenImage::kUnknown);
          ASSERT_EQ(image.cell(3, at), ScreenImage::kUnknown);
        }
      }
    }
  }
}

// A block is placed by reading and writing back whole groups of cells that
// may run past its row, into the row after it in memory or past the last:
// at every row, column and length, the cells after it keep their bytes,
// also once a scroll has put the rows out of their order in memory.
TEST(ScreenImageTest, PutBlockPlacesItsBytesAndLeavesEveryOtherCell) {
  constexpr int kColumns = 20;
  constexpr int kRows = 3;
  const auto before = [](int row, int at) {
    return static_cast<char>('a' + (row * kColumns + at) % 26);
  };
  char block[ScreenImage::kBlock];
  for (std::size_t i = 0; i < sizeof block; ++i) {
    block[i] = static_cast<char>(i == 3 ? 13 : 0x80 + i);
  }
  for (const bool scrolled : {false, true}) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        for (std::size_t size = 0;
             size <= ScreenImage::kBlock &&
             column + static_cast<int>(size) - 1 <= kColumns;
             ++size) {
          ScreenImage image(kColumns, kRows);
          if (scrolled) image.scrollUp(1, kRows);
          for (int r = 1; r <= kRows; ++r) {
            for (int at = 1; at <= kColumns; ++at) {
              const char byte = before(r, at);
              image.put(r, at, std::string_view(&byte, 1), 13);
            }
          }
          image.putBlock(row, column, block, size);
          for (int r = 1; r <= kRows; ++r) {
            for (int at = 1; at <= kColumns; ++at) {
              const bool placed = r == row && at >= column &&
                                  at < column + static_cast<int>(size);
              const auto expected =
                  static_cast<ScreenImage::Cell>(static_cast<unsigned char>(
                      placed ? block[at - column] : before(r, at)));
              ASSERT_EQ(image.cell(r, at), expected)
                  << "scrolled " << scrolled << ", row " << row << ", column "
                  << column << ", size " << size << ", cell " << r << "," << at;
            }
          }
        }
      }
    }
  }
}

// Where an item starts: on the cursor's row when it fits there, else on
// the next row. It fits when it is shorter than 256 bytes and no longer
// than what is left of the row; before the first output (the item then
// activates the screen) and after it alike.
TEST(ScreenConsoleTest, ItemFitsWhenShorterThan256AndNoLongerThanTheRest) {
  struct FitCase {
    int columns;
    int column;  // where the cursor stands
    int length;
    bool fits;
  };
  for (const FitCase c :
       {FitCase{80, 2, 79, true}, FitCase{80, 2, 80, false},
        FitCase{80, 80, 1, true}, FitCase{80, 80, 2, false},
        FitCase{300, 2, 255, true}, FitCase{300, 2, 256, false},
        FitCase{300, 46, 255, true}, FitCase{300, 47, 255, false},
        FitCase{300, 45, 256, false}}) {
    for (const bool activated : {false, true}) {
      SCOPED_TRACE(std::to_string(c.columns) + " columns, column " +
                   std::to_string(c.column) + ", " + std::to_string(c.length) +
                   " bytes" + (activated ? ", activated" : ""));
      FakeConsoleHost host =
          FakeConsoleHost::terminal(c.columns, 25, 10, c.column);
      Console console(host);
      console.start();
      if (activated)
        console.moveCursor(10, static_cast<std::int16_t>(c.column));
      console.write(ByteString::literal(text(c.length, 'i')));
      console.flushOutput();
      TerminalEmulator terminal(c.columns, 25, ' ');
      terminal.placeCursor(10, c.column);
      terminal.feed(host.terminalBytes);
      const int row = c.fits ? 10 : 11;
      const int column = c.fits ? c.column : 1;
      EXPECT_EQ(terminal.row(row).find('i'),
                static_cast<std::size_t>(column - 1));
      EXPECT_EQ(terminal.row(c.fits ? 11 : 10).find('i'), std::string::npos);
    }
  }
}

// The number item of a number line takes the same rule: " 12 " fits in the
// last four columns of a row, not in the last three.
TEST(ScreenConsoleTest, NumberItemFitsAsAnyItem) {
  for (const int column : {1, 77, 78}) {
    for (const bool activated : {false, true}) {
      SCOPED_TRACE("column " + std::to_string(column) +
                   (activated ? ", activated" : ""));
      ScreenFixture screen(80, 25, 10, column);
      if (activated)
        screen.console.moveCursor(10, static_cast<std::int16_t>(column));
      screen.console.writeNumberLine(12.0f);
      EXPECT_EQ(screen.console.cursorRow(), column == 78 ? 12 : 11);
      TerminalEmulator& terminal = screen.shown();
      const int row = column == 78 ? 11 : 10;
      EXPECT_EQ(terminal.row(row).substr(
                    static_cast<std::size_t>(column == 78 ? 0 : column - 1), 4),
                " 12 ");
      if (column == 78) {
        EXPECT_EQ(terminal.row(10), screen.original(10));
      }
    }
  }
}

// A line end inside an item is a line step where it stands, at the item's
// first byte too, and the bytes after it go on at column 1 of the next
// row; so too for the first item, which activates the screen.
TEST(ScreenConsoleTest, LineEndInsideAnItemStepsToTheNextRow) {
  for (const bool activated : {false, true}) {
    SCOPED_TRACE(activated ? "activated" : "first output");
    ScreenFixture screen(80, 25, 5);
    if (activated) screen.console.write(ByteString::literal("x"));
    screen.console.write(ByteString::literal("\rab\rcd\r"));
    screen.console.write(ByteString::literal("e"));
    EXPECT_EQ(screen.console.cursorRow(), 8);
    TerminalEmulator& terminal = screen.shown();
    EXPECT_EQ(terminal.row(5),
              (activated ? "x" : "r") + screen.original(5).substr(1));
    EXPECT_EQ(terminal.row(6), "ab" + screen.original(6).substr(2));
    EXPECT_EQ(terminal.row(7), "cd" + screen.original(7).substr(2));
    EXPECT_EQ(terminal.row(8), "e" + screen.original(8).substr(1));
    EXPECT_EQ(terminal.scrolls(), 0);
  }
}

// The terminal shows the printable bytes as they are and any other byte
// as '?'.
TEST(ScreenConsoleTest, BytesOutsideThePrintableOnesShowAsQuestionMarks) {
  ScreenFixture screen(80, 25, 5);
  screen.console.write(ByteString::literal(
      std::string_view("\x1f \x7e\x7f\x80\xff\x00\x07!", 9)));
  EXPECT_EQ(screen.shown().row(5).substr(0, 10),
            "? ~????"
            "?!" +
                screen.original(5).substr(9, 1));
}

// A full row on row H waits like any other; the next printable byte goes
// on at the window's bottom row, which scrolls.
TEST(ScreenConsoleTest, FullRowOnRowHGoesOnAtTheWindowsBottom) {
  ScreenFixture screen(80, 25, 10);
  screen.console.moveCursor(25, 1);
  screen.console.write(ByteString::literal(text(80, 'a')));
  EXPECT_EQ(screen.console.cursorRow(), 24);
  screen.console.write(ByteString::literal("b"));
  EXPECT_EQ(screen.console.cursorRow(), 24);
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(25), text(80, 'a'));
  EXPECT_EQ(terminal.row(24), "b" + text(79));
  EXPECT_EQ(terminal.row(23), screen.original(24));
  EXPECT_EQ(terminal.scrolls(), 1);
}

// Before the first output nothing is held: a look whether a frame is due
// reads no clock and sends nothing.
// The terminal's answer to the cursor question, should it come late, is
// looked for while the run reads and waited for at the restore step, also
// when nothing was drawn (the question was asked all the same); a
// redirected run asks nothing and waits for nothing.
TEST(ScreenConsoleTest, LateAnswerIsLookedForAndWaitedForOnTheScreenOnly) {
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "drawn" : "nothing drawn");
    ScreenFixture screen(80, 25, 0);
    if (drawn) {
      screen.startRun();
      screen.console.flushIfDue();
      EXPECT_EQ(screen.host.lateAnswerLooks, 1);
    }
    EXPECT_EQ(screen.host.lateAnswerWaits, 0);
    screen.console.restore();
    EXPECT_EQ(screen.host.lateAnswerWaits, 1);
  }
  FakeConsoleHost redirected;
  Console console(redirected);
  console.start();
  console.writeLine(ByteString::literal("x"));
  console.flushIfDue();
  console.restore();
  EXPECT_EQ(redirected.lateAnswerLooks, 0);
  EXPECT_EQ(redirected.lateAnswerWaits, 0);
}

TEST(ScreenConsoleTest, NothingIsDueBeforeTheFirstOutput) {
  ScreenFixture screen(80, 25, 5);
  screen.host.tick = std::chrono::nanoseconds(1);
  const std::chrono::nanoseconds before = screen.host.clock;
  screen.console.flushIfDue();
  EXPECT_EQ(screen.host.clock, before);
  EXPECT_EQ(screen.host.terminalBytes, "");
  // Nor does a stop or a resize: the screen is not taken before it is used.
  screen.host.disturbed = true;
  screen.host.resized = true;
  screen.console.flushIfDue();
  screen.console.flushOutput();
  EXPECT_EQ(screen.host.terminalBytes, "");
}

// A report line end after the screen was activated but before anything of
// it was drawn moves the logical cursor only, and what the terminal shows
// stays its own.
TEST(ScreenConsoleTest, ReportLineEndBeforeTheFirstFrameMovesOnlyTheCursor) {
  ScreenFixture screen(80, 25, 10);
  screen.console.moveCursor(5, 1);
  screen.console.writeReportLineEnd();
  EXPECT_EQ(screen.host.terminalBytes, "");
  EXPECT_EQ(screen.console.cursorRow(), 6);
  screen.console.write(ByteString::literal("x"));
  screen.console.restore();
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.row(6), "x" + screen.original(6).substr(1));
  EXPECT_EQ(terminal.row(5), screen.original(5));
  EXPECT_EQ(terminal.cursorRow(), 6);
  EXPECT_EQ(terminal.cursorColumn(), 2);
}

class ReportTest : public testing::TestWithParam<int> {};

TEST_P(ReportTest, RestoreLeavesTheCursorBelowTheReport) {
  ScreenFixture screen(80, 25, GetParam());
  const std::int16_t progressRow = screen.startRun();
  screen.progressLoop(1, 7);
  screen.console.flushOutput();
  TerminalEmulator& terminal = screen.shown();
  const std::size_t sent = screen.host.terminalBytes.size();
  const int scrollsBefore = terminal.scrolls();
  const int cursorBefore = terminal.cursorRow();
  terminal.feed("\r\n");
  screen.console.writeReportLineEnd();
  terminal.feed("Input past end of file\r\n");
  screen.console.writeReportLineEnd();
  // The terminal moved by itself: nothing more is sent for it.
  EXPECT_EQ(screen.host.terminalBytes.size(), sent);
  screen.console.restore();
  screen.shown();
  const int moved = 2 - (terminal.scrolls() - scrollsBefore);
  EXPECT_EQ(terminal.cursorRow(), cursorBefore + moved);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  EXPECT_EQ(terminal.row(terminal.cursorRow() - 1).substr(0, 22),
            "Input past end of file");
  EXPECT_EQ(terminal.row(progressRow - (2 - moved)).substr(0, 19),
            testing_support::progressRow(7));
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.regionBottom(), 25);
}

INSTANTIATE_TEST_SUITE_P(StartRows, ReportTest, testing::Values(1, 20, 25));

// Stopped during the report (at the key prompt) or sent to the background
// there, the run finds the shell's lines where it drew: nothing of its
// screen is drawn again, the rest of the report goes on where the shell
// left the cursor, and the restore step leaves the cursor there.
class ReportTakenAwayTest : public testing::TestWithParam<bool> {};

TEST_P(ReportTakenAwayTest, LeavesTheShellsLinesAndTheCursorAlone) {
  const bool stopped = GetParam();
  ScreenFixture screen(80, 25, 3);
  screen.startRun();
  screen.progressLoop(1, 7);
  screen.console.flushOutput();
  TerminalEmulator& terminal = screen.shown();
  terminal.feed("\r\nInput past end of file\r\n\r\nHit any key");
  screen.console.writeReportLineEnd();
  screen.console.writeReportText("Input past end of file");
  screen.console.writeReportLineEnd();
  screen.console.writeReportLineEnd();
  screen.console.writeReportText("Hit any key");
  // The shell writes below the prompt, and its cursor ends on row 20.
  terminal.feed("\r\n[1]+  Stopped\r\n$ fg\r\nfeldor");
  terminal.placeCursor(20, 7);
  if (stopped) {
    screen.host.disturbed = true;
  } else {
    screen.host.inForeground = false;
  }
  const std::size_t sent = screen.host.terminalBytes.size();
  terminal.feed("\r\nHit any key");
  screen.console.writeReportLineEnd();
  screen.console.writeReportText("Hit any key");
  screen.host.inForeground = true;
  terminal.feed("\r\n");
  screen.console.writeReportLineEnd();
  screen.console.restore();
  screen.shown();

  const std::string after = screen.host.terminalBytes.substr(sent);
  EXPECT_EQ(after.find("Processing"), std::string::npos) << after;
  EXPECT_EQ(after.find('H'), std::string::npos) << "no cursor move: " << after;
  EXPECT_EQ(terminal.cursorRow(), 22);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  EXPECT_EQ(terminal.row(21).substr(0, 11), "Hit any key");
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.regionBottom(), 25);
  EXPECT_EQ(screen.host.restoreSequence, "");
  EXPECT_EQ(screen.host.retakeSequence, "");
}

INSTANTIATE_TEST_SUITE_P(Ways, ReportTakenAwayTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& tested) {
                           return tested.param ? "Stopped" : "Background";
                         });

// A report line longer than the row wraps on the terminal; the cursor
// follows it, so the restore step leaves it below the whole report.
class WrappedReportTest : public testing::TestWithParam<std::tuple<int, int>> {
};

TEST_P(WrappedReportTest, RestoreLeavesTheCursorBelowTheWrappedLine) {
  const auto [startRow, length] = GetParam();
  ScreenFixture screen(40, 12, startRow);
  screen.startRun();
  screen.progressLoop(1, 2);
  std::string line;
  for (int i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
  TerminalEmulator& terminal = screen.shown();
  terminal.feed("\r\n");
  screen.console.writeReportLineEnd();
  terminal.feed(line);
  screen.console.writeReportText(line);
  terminal.feed("\r\n");
  screen.console.writeReportLineEnd();
  const int terminalRow = terminal.cursorRow();

  screen.console.restore();
  screen.shown();

  EXPECT_EQ(terminal.cursorRow(), terminalRow);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  const int lastRowLength = (length - 1) % 40 + 1;
  EXPECT_EQ(terminal.row(terminalRow - 1).substr(0, lastRowLength),
            line.substr(line.size() - lastRowLength));
}

// From the top the report fits on the screen; from the bottom it scrolls.
INSTANTIATE_TEST_SUITE_P(StartRowsAndLengths, WrappedReportTest,
                         testing::Combine(testing::Values(1, 8),
                                          testing::Values(39, 40, 41, 80, 81,
                                                          95)));

TEST(ScreenConsoleTest, ReportLineEndOnRowHScrollsTheWindow) {
  ScreenFixture screen(80, 25, 5);
  screen.console.moveCursor(25, 1);
  screen.console.write(ByteString::literal("x"));
  screen.console.moveCursor(25, 1);
  screen.console.flushOutput();
  TerminalEmulator& terminal = screen.shown();
  terminal.feed("\r\n");  // the terminal does not move from row H
  screen.console.writeReportLineEnd();
  EXPECT_EQ(screen.console.cursorRow(), 24);
  screen.console.restore();
  screen.shown();
  EXPECT_EQ(terminal.cursorRow(), 24);
  EXPECT_EQ(terminal.scrolls(), 1);
  EXPECT_EQ(terminal.row(25).substr(0, 1), "x");
}

}  // namespace
}  // namespace feldor
