// The console on a terminal: the logical cursor, the text window and its
// scrolling, and what the terminal ends up showing, checked by feeding the
// bytes sent to it through a small terminal emulator.
#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"
#include "support/fake_console_host.h"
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
    console.consoleStart();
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

  void progressLoop(std::int16_t progressRow, int from, int to) {
    for (int count = from; count <= to; ++count) {
      console.moveCursor(progressRow, 1);
      console.consoleWrite(ByteString::literal(text(79)));
      console.moveCursor(progressRow, 1);
      console.consoleWrite(ByteString::literal("Processing Line #"));
      console.consoleWriteNumberLine(static_cast<Single>(count));
    }
  }

  std::int16_t startRun() {
    console.consoleWriteLine(ByteString::literal(""));
    console.consoleWriteLine(ByteString::literal(""));
    return static_cast<std::int16_t>(console.cursorRow() - 1);
  }

  FakeConsoleHost host;
  Console console;
  TerminalEmulator terminal;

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

class ProgressRunTest : public testing::TestWithParam<StartCase> {};

TEST_P(ProgressRunTest, DrawsInPlaceBelowTheTwoEmptyLines) {
  const StartCase& c = GetParam();
  ScreenFixture screen(c.columns, c.rows, c.startRow);
  EXPECT_EQ(screen.console.route(), ConsoleRoute::Screen);
  const std::int16_t progressRow = screen.startRun();
  EXPECT_EQ(progressRow + 1, c.cursorRowAfterTwoLines);
  screen.progressLoop(progressRow, 1, 5);
  TerminalEmulator& terminal = screen.shown();
  EXPECT_EQ(terminal.scrolls(), c.scrolls);
  EXPECT_FALSE(terminal.cursorVisible());
  EXPECT_EQ(terminal.regionBottom(), c.rows - 1);
  screen.progressLoop(progressRow, 6, 1234);
  screen.console.consoleRestore();
  screen.shown();
  EXPECT_EQ(terminal.unknownSequences(), 0);
  // Nothing scrolled while the progress line was redrawn.
  EXPECT_EQ(terminal.scrolls(), c.scrolls);

  const int width = c.columns;
  std::string progress = "Processing Line # 1234 ";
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
                    StartCase{132, 43, 43, 42, 3}));

}  // namespace
}  // namespace feldor
