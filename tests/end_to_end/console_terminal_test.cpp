// The console in a real terminal: the console driver run in tmux panes of
// several sizes, started from several rows, and through a pipe.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/param_name.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TmuxSession;

const char* const kDriver = FELDOR_DRIVER_console_driver;

std::string rowText(int row) {
  return "row " + std::to_string(row);
}

// A shell command that fills every row of a rows-high pane with its number
// and leaves the cursor at column 1 of `startRow`.
std::string fillAndPlace(int rows, int startRow) {
  std::string command = "printf '\\033[2J'";
  for (int row = 1; row <= rows; ++row) {
    command +=
        "; printf '\\033[" + std::to_string(row) + ";1H" + rowText(row) + "'";
  }
  return command + "; printf '\\033[" + std::to_string(startRow) + ";1H'";
}

struct PaneCase {
  int width;
  int height;
  int startRow;
};

void PrintTo(const PaneCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height << "From" << c.startRow;
}

class ConsolePaneTest : public testing::TestWithParam<PaneCase> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  TempDir dir;
};

TEST_P(ConsolePaneTest, ProgressLineStaysOnItsRowAndTheTerminalIsGivenBack) {
  const PaneCase& c = GetParam();
  const int lines = 20000;
  TmuxSession tmux;
  tmux.start(c.width, c.height,
             fillAndPlace(c.height, c.startRow) + "; " + shellQuote(kDriver) +
                 " " + std::to_string(lines) + "; " + tmux.markCommand("done") +
                 "; read answer; i=1; while [ $i -le " +
                 std::to_string(c.height + 5) +
                 " ]; do echo $i; i=$((i+1)); done; printf end; " +
                 tmux.markCommand("after") + "; exec sleep 60",
             dir.path());
  ASSERT_TRUE(tmux.waitForMark("done", 20s));

  // The two empty lines leave the cursor two rows down, at most on the
  // window's bottom row (H - 1); the window scrolls for the rest, once
  // more when the start was on row H.
  const int windowBottom = c.height - 1;
  const int cursorRow =
      c.startRow <= c.height - 3 ? c.startRow + 2 : windowBottom;
  const int scrolls =
      c.startRow == c.height ? 3 : std::max(0, c.startRow + 2 - windowBottom);
  const int progressRow = cursorRow - 1;

  const std::vector<std::string> rows = tmux.rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.height));
  const auto shown = [&](int row) {
    return rows[static_cast<std::size_t>(row - 1)];
  };
  EXPECT_EQ(shown(progressRow), testing_support::progressRow(lines));
  for (int row = 1; row < progressRow; ++row) {
    const int from = row + scrolls;
    EXPECT_EQ(shown(row), from < c.height ? rowText(from) : "")
        << "row " << row;
  }
  // The cursor's row: the blanks that run over on 40 columns, otherwise as
  // the empty lines left it.
  const int below = cursorRow + scrolls;
  EXPECT_EQ(shown(cursorRow),
            c.width < 80 || below >= c.height ? "" : rowText(below));
  // Row H is never touched, and the only rows that left the top of the
  // screen are those of the scrolls made by the two empty lines.
  EXPECT_EQ(shown(c.height), rowText(c.height));
  EXPECT_EQ(tmux.historySize(), scrolls);

  const auto cursor = tmux.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.x, 0);
  EXPECT_EQ(cursor.y + 1, cursorRow);

  // The whole screen scrolls again: lines printed now push the last row up.
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMark("after", 10s));
  const std::vector<std::string> after = tmux.rows();
  EXPECT_EQ(after.back(), "end");
  EXPECT_EQ(after[after.size() - 2], std::to_string(c.height + 5));
}

INSTANTIATE_TEST_SUITE_P(
    Panes, ConsolePaneTest,
    testing::Values(PaneCase{80, 25, 1}, PaneCase{80, 25, 12},
                    PaneCase{80, 25, 23}, PaneCase{80, 25, 24},
                    PaneCase{80, 25, 25}, PaneCase{40, 25, 1},
                    PaneCase{40, 25, 13}, PaneCase{40, 25, 24},
                    PaneCase{40, 25, 25}, PaneCase{80, 50, 1},
                    PaneCase{80, 50, 30}, PaneCase{80, 50, 49},
                    PaneCase{80, 50, 50}),
    testing_support::PrintedName());

class ConsoleTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  TempDir dir;
};

TEST_F(ConsoleTerminalTest, NothingScrollsWhileTheRunGoesOn) {
  TmuxSession tmux;
  // The last redraw stays on screen for a while before the restore step.
  tmux.start(80, 25,
             fillAndPlace(25, 25) + "; " + shellQuote(kDriver) + " 500 1000",
             dir.path());
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows()[22] == testing_support::progressRow(500); },
      10s));
  const std::vector<std::string> rows = tmux.rows();
  EXPECT_EQ(rows[0], rowText(4));
  EXPECT_EQ(rows[20], rowText(24));
  EXPECT_EQ(rows[21], "");
  EXPECT_EQ(rows[23], "");
  EXPECT_EQ(rows[24], rowText(25));
  EXPECT_FALSE(tmux.cursor().visible);
  EXPECT_EQ(tmux.historySize(), 3);
  const auto status = tmux.waitForExit(20s);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(tmux.historySize(), 3);
}

TEST_F(ConsoleTerminalTest, InterruptGivesTheTerminalBack) {
  TmuxSession tmux;
  // The shell catches the interrupt only to go on after the driver, which
  // gets the default disposition and so installs its own handler.
  tmux.start(80, 25,
             "trap : INT; " + fillAndPlace(25, 10) + "; " +
                 shellQuote(kDriver) + " 200 20000; echo $? > status; " +
                 tmux.markCommand("done") +
                 "; read answer; i=1; while [ $i -le 30 ]; do echo $i; "
                 "i=$((i+1)); done; printf end; " +
                 tmux.markCommand("after") + "; exec sleep 60",
             dir.path());
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows()[10] == testing_support::progressRow(200); },
      10s));
  EXPECT_FALSE(tmux.cursor().visible);
  tmux.sendKeys({"C-c"});
  ASSERT_TRUE(tmux.waitForMark("done", 10s));
  EXPECT_EQ(dir.read("status"), "130\n");
  const auto cursor = tmux.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.y + 1, 12);
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMark("after", 10s));
  const std::vector<std::string> after = tmux.rows();
  EXPECT_EQ(after.back(), "end");
  EXPECT_EQ(after[after.size() - 2], "30");
}

TEST_F(ConsoleTerminalTest, DumbTerminalGetsPlainLines) {
  TmuxSession tmux;
  tmux.start(80, 25,
             fillAndPlace(25, 1) + "; exec " + shellQuote(kDriver) + " 3",
             dir.path(), {}, "dumb");
  ASSERT_EQ(tmux.waitForExit(10s), 0);
  const std::vector<std::string> rows = tmux.rows();
  // No question was asked and nothing was placed: the bytes just flow.
  EXPECT_EQ(rows[0], rowText(1));
  EXPECT_EQ(rows[1], rowText(2));
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], testing_support::progressRow(1));
  EXPECT_EQ(rows[4], "");
  EXPECT_EQ(rows[5], testing_support::progressRow(2));
  EXPECT_EQ(rows[7], testing_support::progressRow(3));
}

TEST(ConsolePipeTest, RedirectedRunWritesExactBytes) {
  TempDir dir;
  const auto result = testing_support::runBinary(kDriver, dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, testing_support::progressOutput(3));
  EXPECT_EQ(result.standardError, "");
}

}  // namespace
}  // namespace feldor
