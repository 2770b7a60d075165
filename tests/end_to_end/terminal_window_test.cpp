// Runs started from an interactive shell (bash in a tmux pane, with job
// control) in windows of every shape: tiny, tall, resized during the run;
// in the background and brought back; with keys typed before the run and an
// interrupt at the key prompt. Whatever the window, the page is the one a
// redirected run writes, and nothing is drawn over the shell's lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/param_name.h"
#include "support/posix/input_pipe.h"
#include "support/posix/interactive_shell.h"
#include "support/posix/tmux_session.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::expectPageOf;
using testing_support::inputOfRules;
using testing_support::InputPipe;
using testing_support::InteractiveShellTest;
using testing_support::kKeyPrompt;
using testing_support::progressRow;
using testing_support::ruleLines;
using testing_support::TmuxSession;
using testing_support::workedExampleInput;

class WindowShellTest : public InteractiveShellTest {
 protected:
  // Resizes the window, and waits until the program in it was told.
  void resizeWindow(int width, int height) const {
    tmux.tmux({"resize-window", "-x", std::to_string(width), "-y",
               std::to_string(height)});
    TmuxSession::waitUntil(
        [&] { return tmux.rows().size() == static_cast<std::size_t>(height); },
        5s);
    std::this_thread::sleep_for(300ms);
  }

  // In a window of 80 x 25, `commandLine` starts a run that counts to 40
  // (its input is there), which Ctrl-Z stops.
  void runUntilStopped(const std::string& commandLine) {
    startShell(80, 25);
    type(commandLine);
    ASSERT_TRUE(TmuxSession::waitUntil(
        [&] { return progressAboveCursor(progressRow(40)); }, 10s))
        << screenText();
    tmux.sendKeys({"C-z"});
    ASSERT_TRUE(TmuxSession::waitUntil(
        [&] { return rowsContaining("Stopped") == 1 && tmux.cursor().visible; },
        10s))
        << screenText();
  }
};

// --- The window's size decides nothing of the page ---------------------------

struct WindowCase {
  int width;
  int height;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height;
}

class WindowSizeTest : public WindowShellTest,
                       public testing::WithParamInterface<WindowCase> {};

TEST_P(WindowSizeTest, PageIsTheRedirectedRunsOverAnOlderPage) {
  dir.write("BOOKMARK.HTM", workedExampleInput());
  dir.write("FELDOR.HTM", "an older page\r\n");
  startShell(GetParam().width, GetParam().height);
  type("$F; echo $? >s");
  ASSERT_EQ(statusWritten(20s), 0) << screenText();
  expectPageOf(dir, workedExampleInput());
  EXPECT_TRUE(tmux.cursor().visible);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowSizeTest,
                         testing::Values(WindowCase{1, 1}, WindowCase{1, 2},
                                         WindowCase{2, 2}, WindowCase{3, 3},
                                         WindowCase{10, 2}, WindowCase{80, 1},
                                         WindowCase{80, 2}, WindowCase{40, 3},
                                         WindowCase{80, 24}, WindowCase{2, 300},
                                         WindowCase{300, 300}),
                         testing_support::PrintedName());

class TinyWindowTest : public WindowShellTest,
                       public testing::WithParamInterface<WindowCase> {};

TEST_P(TinyWindowTest, ProgressLineIsShownAndTheShellGoesOnBelowIt) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  startShell(GetParam().width, GetParam().height);
  type("$F; echo $? >s");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowOf(progressRow(40)) >= 0 && !tmux.cursor().visible; },
      10s))
      << screenText();
  EXPECT_EQ(rowOf(progressRow(40)), 0) << screenText();

  bookmarks.close();
  ASSERT_EQ(statusWritten(10s), 0) << screenText();
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows().back() == "$" && tmux.cursor().visible; }, 10s))
      << screenText();
  // The shell's prompt came below the progress line, not over it.
  if (GetParam().height == 2) {
    EXPECT_EQ(tmux.rows()[0], progressRow(40));
  }
  expectPageOf(dir, inputOfRules(40));
}

INSTANTIATE_TEST_SUITE_P(Windows, TinyWindowTest,
                         testing::Values(WindowCase{80, 1}, WindowCase{80, 2}),
                         testing_support::PrintedName());

TEST_F(WindowShellTest,
       TallWindowDrawsOnTheCursorsRowsPastTwoHundredFiftyFive) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  startShell(80, 300);
  type("printf '\\033[2J\\033[280;1H'; $F; echo $? >s");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(40)); }, 10s))
      << screenText();
  EXPECT_EQ(tmux.cursor().y, 281);
  EXPECT_EQ(rowOf(progressRow(40)), 280);
  EXPECT_EQ(rowsContaining("Processing"), 1);

  bookmarks.close();
  ASSERT_EQ(statusWritten(10s), 0) << screenText();
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return rowOf("$") == 281; }, 10s))
      << screenText();
  EXPECT_EQ(rowOf(progressRow(40)), 280);
}

// --- Keys and signals ------------------------------------------------------

TEST_F(WindowShellTest, CommandTypedBeforeTheRunStartsReachesTheShell) {
  dir.write("BOOKMARK.HTM", workedExampleInput());
  startShell(80, 25);
  type("sleep 1; $F; echo $? >s");
  std::this_thread::sleep_for(300ms);
  type("echo typed-$((6*7))");
  ASSERT_EQ(statusWritten(10s), 0) << screenText();
  EXPECT_TRUE(
      TmuxSession::waitUntil([&] { return rowOf("typed-42") >= 0; }, 10s))
      << screenText();
  expectPageOf(dir, workedExampleInput());
}

TEST_F(WindowShellTest, InterruptAtTheKeyPromptWritesTheHintBeforeTheRunEnds) {
  // No BOOKMARK.HTM: the run ends with the report and the key prompt.
  startShell(80, 25);
  type("$F 2>e");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowOf(std::string(kKeyPrompt)) >= 0; }, 10s))
      << screenText();
  std::this_thread::sleep_for(300ms);  // past the pause before the wait
  tmux.sendKeys({"C-c"});
  std::this_thread::sleep_for(500ms);
  type("echo $? >s");
  ASSERT_EQ(statusWritten(10s), 130) << screenText();
  EXPECT_EQ(dir.read("e"),
            "feldor: there is no BOOKMARK.HTM (in any letter case) in " +
                std::filesystem::canonical(dir.path()).string() +
                "; run feldor in the directory that holds your bookmark "
                "file\n");
  EXPECT_TRUE(tmux.cursor().visible);
}

// --- Started in the background ----------------------------------------------

// What goes to BOOKMARK.HTM in a background run.
enum class Input { None, Example, UnmarkedFolder };

std::string inputText(Input input) {
  switch (input) {
    case Input::None:
      return "";
    case Input::Example:
      return workedExampleInput();
    case Input::UnmarkedFolder:
      return inputOfRules(0) + "<DT><H3>Notes</H3>\r\n";
  }
  return "";
}

// The loss line of the unmarked folder.
constexpr std::string_view kLossLine = "feldor: 1 folder has no FOLDED mark";

struct BackgroundRunCase {
  const char* name;
  Input input;
  // The command line, after which "; echo $? >s" reports its status.
  const char* commandLine;
  int status;
  std::vector<std::string_view> shownOnce;  // each on exactly one row
  std::vector<std::string_view> notShown;   // on no row
  // The run was stopped for its output to the terminal (stty tostop): the
  // command line leaves what `jobs -l` said in j.
  bool stoppedForOutput = false;

  friend void PrintTo(const BackgroundRunCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class BackgroundRunTest
    : public WindowShellTest,
      public testing::WithParamInterface<BackgroundRunCase> {};

// A run started in the background and ending there draws nothing and is
// not stopped for the terminal: it ends as when standard input is not a
// terminal, with no key prompt. What it has to say (its loss lines, its
// report) still comes among the shell's lines; with the terminal set to
// stop background output (stty tostop) that first write stops it, until it
// is brought to the foreground, where it writes its lines and ends.
TEST_P(BackgroundRunTest, DrawsNothingAndEndsThere) {
  const BackgroundRunCase& c = GetParam();
  const std::string input = inputText(c.input);
  if (c.input != Input::None) dir.write("BOOKMARK.HTM", input);
  startShell(80, 25);
  type(std::string(c.commandLine) + "; echo $? >s");
  ASSERT_EQ(statusWritten(10s), c.status) << screenText();
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowOf("$") >= 0 && tmux.cursor().visible; }, 10s))
      << screenText();
  for (const std::string_view text : c.shownOnce) {
    EXPECT_TRUE(
        TmuxSession::waitUntil([&] { return rowsContaining(text) == 1; }, 10s))
        << text << "\n"
        << screenText();
  }
  for (const std::string_view text : c.notShown) {
    EXPECT_EQ(rowsContaining(text), 0) << text << "\n" << screenText();
  }
  if (c.stoppedForOutput) {
    EXPECT_NE(dir.read("j").find("Stopped (tty output)"), std::string::npos)
        << dir.read("j");
  }
  if (c.input == Input::None) {
    EXPECT_FALSE(dir.exists("FELDOR.HTM"));
  } else {
    expectPageOf(dir, input);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BackgroundRunTest,
    testing::Values(
        BackgroundRunCase{"ExampleLeavesTheTerminalAlone",
                          Input::Example,
                          "$F & wait $!",
                          0,
                          {},
                          {"Processing", "Stopped"}},
        // Under tostop too: it writes nothing to the terminal at all.
        BackgroundRunCase{"ExampleIsNeverStoppedUnderTostop",
                          Input::Example,
                          "stty tostop; $F & wait $!",
                          0,
                          {},
                          {"Processing", "Stopped"}},
        BackgroundRunCase{"ReportComesWithoutTheKeyPrompt",
                          Input::None,
                          "$F & wait $!",
                          53,
                          {"File not found in module FELDOR"},
                          {kKeyPrompt, "Stopped", "Processing"}},
        BackgroundRunCase{"LossLinesStillReachTheTerminal",
                          Input::UnmarkedFolder,
                          "$F & wait $!",
                          0,
                          {kLossLine},
                          {"Processing"}},
        BackgroundRunCase{
            "LossLinesStopItUnderTostopUntilBroughtBack",
            Input::UnmarkedFolder,
            "stty tostop; $F & until jobs -l | grep -q Stopped; do sleep 0.1; "
            "done; jobs -l >j; fg",
            0,
            {kLossLine},
            {"Processing"},
            true}),
    [](const testing::TestParamInfo<BackgroundRunCase>& tested) {
      return std::string(tested.param.name);
    });

// --- Stopped, sent to the background, brought back ---------------------------

// How a run drawing its count of 40 comes to be in the background.
enum class ToTheBackground { StartedThere, StoppedWithCtrlZ };

void PrintTo(ToTheBackground way, std::ostream* out) {
  *out << (way == ToTheBackground::StartedThere ? "StartedThere"
                                                : "StoppedWithCtrlZ");
}

class BroughtBackTest : public WindowShellTest,
                        public testing::WithParamInterface<ToTheBackground> {};

// In the background the run draws nothing, and the shell's own lines
// scroll as ever: nothing set a region under them. Brought to the
// foreground the run takes the screen as at the start, below what the
// shell wrote, and counts on there.
TEST_P(BroughtBackTest, TakesTheScreenBelowTheShellsLines) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  if (GetParam() == ToTheBackground::StartedThere) {
    startShell(80, 25);
    type("$F &");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(rowsContaining("Processing"), 0) << screenText();
    EXPECT_TRUE(tmux.cursor().visible) << screenText();
  } else {
    ASSERT_NO_FATAL_FAILURE(runUntilStopped("$F"));
  }
  type("seq 1 30");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows()[23] == "30" && tmux.rows()[24] == "$"; }, 10s))
      << screenText();

  type("fg");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(40)); }, 10s))
      << screenText();
  EXPECT_EQ(rowOf("$ fg"), 20) << screenText();
  EXPECT_EQ(rowOf(progressRow(40)), 22) << screenText();
  EXPECT_EQ(rowOf("30"), 19) << screenText();
  EXPECT_EQ(rowsContaining("Processing"), 1) << screenText();
  feed(bookmarks, ruleLines(40));
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(80)); }, 10s))
      << screenText();

  bookmarks.close();
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows()[23] == "$" && tmux.cursor().visible; }, 10s))
      << screenText();
  EXPECT_EQ(tmux.rows()[22], progressRow(80)) << screenText();
  EXPECT_EQ(rowOf("30"), 19) << screenText();
  expectPageOf(dir, inputOfRules(80));
}

INSTANTIATE_TEST_SUITE_P(Ways, BroughtBackTest,
                         testing::Values(ToTheBackground::StartedThere,
                                         ToTheBackground::StoppedWithCtrlZ),
                         testing_support::PrintedName());

TEST_F(WindowShellTest,
       StoppedSentToTheBackgroundAndBroughtBackHidesKeysAgain) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  ASSERT_NO_FATAL_FAILURE(runUntilStopped("$F"));
  type("bg");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rowsContaining("Processing"), 1) << screenText();
  type("fg");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(40)); }, 10s))
      << screenText();
  EXPECT_EQ(rowsContaining("Processing"), 2) << screenText();

  // Keys typed now are unseen, and wait for the shell.
  type("echo hidden-$((6*7))");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rowsContaining("hidden"), 0) << screenText();
  bookmarks.close();
  EXPECT_TRUE(
      TmuxSession::waitUntil([&] { return rowOf("hidden-42") >= 0; }, 10s))
      << screenText();
}

// Stopped with Ctrl-Z and sent on in the background, the run ends there
// (its input ends, or it is terminated) without touching the terminal: a
// change of mode from the background would stop it again, and so would
// any byte written to a terminal set to stop background output (tostop).
struct BackgroundEnd {
  const char* name;
  bool terminated;  // by SIGTERM, else its input ends
  int status;

  friend void PrintTo(const BackgroundEnd& c, std::ostream* out) {
    *out << c.name;
  }
};

class StoppedThenBackgroundTest
    : public WindowShellTest,
      public testing::WithParamInterface<BackgroundEnd> {};

TEST_P(StoppedThenBackgroundTest, EndsThereWithoutStoppingAgain) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  ASSERT_NO_FATAL_FAILURE(runUntilStopped("stty tostop; stty -a >before; $F"));
  type("bg; jobs -p >pid; wait %1; echo $? >s; stty -a >after");
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return dir.exists("pid"); }, 10s));
  std::this_thread::sleep_for(300ms);
  if (GetParam().terminated) {
    ASSERT_EQ(::kill(std::stoi(dir.read("pid")), SIGTERM), 0);
  } else {
    bookmarks.close();
  }
  ASSERT_EQ(statusWritten(10s), GetParam().status) << screenText();
  EXPECT_EQ(rowsContaining("Stopped"), 1) << screenText();
  EXPECT_TRUE(TmuxSession::waitUntil([&] { return dir.exists("after"); }, 5s));
  EXPECT_EQ(dir.read("after"), dir.read("before"));
  EXPECT_TRUE(tmux.cursor().visible);
  if (!GetParam().terminated) {
    expectPageOf(dir, inputOfRules(40));
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedThenBackgroundTest,
                         testing::Values(BackgroundEnd{"InputEnds", false, 0},
                                         BackgroundEnd{"Terminated", true,
                                                       128 + SIGTERM}),
                         [](const testing::TestParamInfo<BackgroundEnd>& c) {
                           return std::string(c.param.name);
                         });

// --- Resized during the run --------------------------------------------------

TEST_F(WindowShellTest, ResizedWindowIsTakenAtTheNextFrame) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  startShell(80, 25);
  type("seq 1 30; $F; echo $? >s");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(40)); }, 10s))
      << screenText();

  // Smaller: the rows the terminal kept are those at the bottom. (The
  // terminal tells the run of its new size a moment after it took it.)
  resizeWindow(60, 10);
  feed(bookmarks, ruleLines(40));
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        return tmux.rows().size() == 10 && progressAboveCursor(progressRow(80));
      },
      10s))
      << screenText();
  EXPECT_EQ(rowsContaining("Processing"), 1) << screenText();
  EXPECT_EQ(rowOf("30"), tmux.cursor().y - 3) << screenText();

  // Larger again.
  resizeWindow(100, 40);
  feed(bookmarks, ruleLines(40));
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        return tmux.rows().size() == 40 &&
               progressAboveCursor(progressRow(120));
      },
      10s))
      << screenText();
  EXPECT_EQ(rowsContaining("Processing"), 1) << screenText();
  EXPECT_EQ(rowOf("30"), tmux.cursor().y - 3) << screenText();

  // The shell goes on below the progress line, not over older lines.
  bookmarks.close();
  ASSERT_EQ(statusWritten(10s), 0) << screenText();
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        const auto cursor = tmux.cursor();
        const std::vector<std::string> rows = tmux.rows();
        return cursor.visible && cursor.y >= 1 &&
               rows[static_cast<std::size_t>(cursor.y)] == "$";
      },
      10s))
      << screenText();
  EXPECT_EQ(tmux.rows()[static_cast<std::size_t>(tmux.cursor().y - 1)],
            progressRow(120))
      << screenText();
  expectPageOf(dir, inputOfRules(120));
}

TEST_F(WindowShellTest, ResizedToOneRowTheWindowShowsTheProgressLine) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  startShell(80, 25);
  type("seq 1 30; $F; echo $? >s");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(40)); }, 10s))
      << screenText();
  resizeWindow(80, 1);
  feed(bookmarks, ruleLines(40));
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows() == std::vector{progressRow(80)}; }, 10s))
      << screenText();
  EXPECT_FALSE(tmux.cursor().visible);
  bookmarks.close();
  ASSERT_EQ(statusWritten(10s), 0) << screenText();
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        return tmux.rows() == std::vector<std::string>{"$"} &&
               tmux.cursor().visible;
      },
      10s))
      << screenText();
  expectPageOf(dir, inputOfRules(80));
}

// --- Windows dragged while the count goes up --------------------------------

// One step of a drag: the window's size, and how long it stays so.
struct WindowStep {
  int width;
  int height;
};

struct DragCase {
  const char* name;
  int width;
  int height;
  std::vector<WindowStep> steps;
  std::chrono::milliseconds pause;  // between two steps

  friend void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }
};

// The sizes from one size to another, a column or a row at a time.
std::vector<WindowStep> dragged(WindowStep from, WindowStep to) {
  std::vector<WindowStep> steps;
  while (from.width != to.width || from.height != to.height) {
    from.width += from.width < to.width ? 1 : from.width > to.width ? -1 : 0;
    from.height += from.height < to.height   ? 1
                   : from.height > to.height ? -1
                                             : 0;
    steps.push_back(from);
  }
  return steps;
}

std::vector<WindowStep> joined(std::vector<WindowStep> first,
                               const std::vector<WindowStep>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

class WindowDragTest : public WindowShellTest,
                       public testing::WithParamInterface<DragCase> {
 protected:
  // The rows that neither the shell nor the run wrote: anything but the
  // shell's command line and prompt, the numbers 1 to 30 it printed, empty
  // rows and whole progress lines.
  std::string strayRows() const {
    std::string stray;
    for (const std::string& row : tmux.rows()) {
      if (row.empty() || row == "$" || row.starts_with("$ seq 1 30")) continue;
      if (row.starts_with("Processing Line # ") &&
          row.find_first_not_of("0123456789", 18) == std::string::npos &&
          row.size() > 18) {
        continue;
      }
      if (row.size() <= 2 &&
          row.find_first_not_of("0123456789") == std::string::npos &&
          std::stoi(row) >= 1 && std::stoi(row) <= 30) {
        continue;
      }
      stray += "[" + row + "]";
    }
    return stray;
  }
};

// However the window is dragged while the run counts, the screen ends with
// one progress line, on the row below the run's first empty line and right
// above the shell's prompt, and the shell's lines as they were: whatever
// the terminal keeps of them, in order, none drawn over.
TEST_P(WindowDragTest, LeavesOneProgressLineAndTheShellsLines) {
  const DragCase& c = GetParam();
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(1));
  startShell(c.width, c.height);
  type("seq 1 30; $F; echo $? >s");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(1)); }, 10s))
      << screenText();

  // The count goes up all the while, a line every millisecond or so.
  testing_support::PipeFeeder feeder(bookmarks, ruleLines(1), 1ms);
  for (const WindowStep& step : c.steps) {
    tmux.tmux({"resize-window", "-x", std::to_string(step.width), "-y",
               std::to_string(step.height)});
    std::this_thread::sleep_for(c.pause);
  }
  std::this_thread::sleep_for(300ms);
  const int count = 1 + feeder.stop();
  const WindowStep last = c.steps.back();
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        return tmux.rows().size() == static_cast<std::size_t>(last.height) &&
               progressAboveCursor(progressRow(count));
      },
      10s))
      << screenText();

  bookmarks.close();
  ASSERT_EQ(statusWritten(10s), 0) << screenText();
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        const auto cursor = tmux.cursor();
        return cursor.visible && cursor.y >= 1 &&
               tmux.rows()[static_cast<std::size_t>(cursor.y)] == "$";
      },
      10s))
      << screenText();
  const std::vector<std::string> rows = tmux.rows();
  const int prompt = tmux.cursor().y;
  EXPECT_EQ(rowsContaining("Processing"), 1) << screenText();
  EXPECT_EQ(rows[static_cast<std::size_t>(prompt - 1)], progressRow(count))
      << screenText();
  EXPECT_EQ(strayRows(), "") << screenText();
  // Above the progress line the run's empty line, then the shell's
  // numbers, counting down to the first the window still shows.
  if (prompt >= 2) {
    EXPECT_EQ(rows[static_cast<std::size_t>(prompt - 2)], "") << screenText();
  }
  for (int row = prompt - 3, number = 30; row >= 0 && number >= 1;
       --row, --number) {
    EXPECT_EQ(rows[static_cast<std::size_t>(row)], std::to_string(number))
        << "row " << row << "\n"
        << screenText();
  }
  expectPageOf(dir, inputOfRules(count));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, WindowDragTest,
    testing::Values(
        DragCase{"TwoColumnsNarrower", 80, 24, {{79, 24}, {78, 24}}, 300ms},
        DragCase{"NarrowerAColumnAtATime", 80, 24, dragged({80, 24}, {60, 24}),
                 50ms},
        DragCase{
            "NarrowerAndBackAColumnAtATime", 80, 24,
            joined(dragged({80, 24}, {60, 24}), dragged({60, 24}, {80, 24})),
            50ms},
        DragCase{"LowerARowAtATime", 80, 24, dragged({80, 24}, {80, 12}), 50ms},
        DragCase{
            "LowerAndBackARowAtATime", 80, 24,
            joined(dragged({80, 24}, {80, 12}), dragged({80, 12}, {80, 24})),
            50ms},
        DragCase{"OneRowAndBack", 80, 24, {{80, 1}, {80, 24}}, 300ms},
        DragCase{"SmallerAndLargerAtOnce",
                 80,
                 24,
                 {{70, 18}, {60, 12}, {90, 30}, {80, 24}},
                 200ms}),
    [](const testing::TestParamInfo<DragCase>& tested) {
      return std::string(tested.param.name);
    });

TEST_F(WindowShellTest, ResizedAtTheKeyPromptTheShellGoesOnBelowThePrompt) {
  // No BOOKMARK.HTM: the run ends with the report and the key prompt, on
  // the bottom rows of a full window.
  startShell(80, 25);
  type("seq 1 30; $F 2>e");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowOf(std::string(kKeyPrompt)) == 23; }, 10s))
      << screenText() << (dir.exists("e") ? dir.read("e") : "no e");
  std::this_thread::sleep_for(300ms);  // past the pause before the wait
  // Larger: the terminal brings rows back from its history above, and the
  // prompt moves down.
  resizeWindow(100, 40);
  const int prompt = rowOf(std::string(kKeyPrompt));
  ASSERT_GE(prompt, 0) << screenText();
  const std::vector<std::string> before = tmux.rows();

  tmux.sendKeys({"k"});
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        return tmux.cursor().visible &&
               tmux.rows()[static_cast<std::size_t>(tmux.cursor().y)] == "$";
      },
      10s))
      << screenText();
  // The rows up to the prompt are as they were, at most scrolled up; the
  // shell's prompt is on the row below the key prompt.
  const int scrolled = prompt - rowOf(std::string(kKeyPrompt));
  ASSERT_GE(scrolled, 0) << screenText();
  for (int row = scrolled; row <= prompt; ++row) {
    EXPECT_EQ(tmux.rows()[static_cast<std::size_t>(row - scrolled)],
              before[static_cast<std::size_t>(row)])
        << row << "\n"
        << screenText();
  }
  EXPECT_EQ(tmux.cursor().y, prompt - scrolled + 1) << screenText();
  type("echo $? >s");
  ASSERT_EQ(statusWritten(10s), 53) << screenText();
}

}  // namespace
}  // namespace feldor
