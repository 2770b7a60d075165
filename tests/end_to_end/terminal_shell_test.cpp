// A run started from an interactive shell in a real terminal (bash in a
// tmux pane, with job control): the run stopped with Ctrl-Z and brought
// back, run in the background, keys typed at the key prompt and while the
// run draws. The terminal is the program's while it runs and the shell's
// whenever the shell has it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/input_pipe.h"
#include "support/posix/interactive_shell.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::expectPageOf;
using testing_support::feldorBinary;
using testing_support::inputOfRules;
using testing_support::InputPipe;
using testing_support::InteractiveShellTest;
using testing_support::shellQuote;
using testing_support::TmuxSession;

using testing_support::kKeyPrompt;
using testing_support::progressRow;
// The shell's prompt, "$ ", as the pane shows it: without the trailing space.
constexpr std::string_view kShellPrompt = "$";

class ShellPaneTest : public InteractiveShellTest {
 protected:
  void SetUp() override {
    InteractiveShellTest::SetUp();
    if (IsSkipped()) return;
    startShell(80, 25);
  }

  // The command line that clears the pane, puts the cursor on row 1 and
  // runs feldor, then `after`.
  static std::string feldorOnCleanPane(const std::string& after = ":") {
    return "printf '\\033[2J\\033[1;1H'; " +
           shellQuote(feldorBinary().string()) + "; " + after;
  }

  // Runs `commandLine`, which ends at the key prompt, and stops the run
  // with Ctrl-Z once the prompt waits for its key.
  void stopAtTheKeyPrompt(const std::string& commandLine) const {
    type(commandLine);
    ASSERT_TRUE(
        TmuxSession::waitUntil([&] { return rowOf(kKeyPrompt) >= 0; }, 10s))
        << screenText();
    std::this_thread::sleep_for(300ms);  // past the pause before the wait
    tmux.sendKeys({"C-z"});
    ASSERT_TRUE(TmuxSession::waitUntil(
        [&] { return rowsContaining("Stopped") > 0; }, 10s))
        << screenText();
  }

  // The progress line on row 1, below the empty line of a clean pane.
  bool progressShown(std::string_view count) const {
    const std::vector<std::string> rows = tmux.rows();
    return rows.size() > 1 && rows[1] == progressRow(count);
  }
};

TEST_F(ShellPaneTest, StoppedRunGivesTheTerminalBackAndTakesItAgain) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  type(feldorOnCleanPane());
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return progressShown("40"); }, 10s))
      << screenText();
  EXPECT_FALSE(tmux.cursor().visible) << "hidden while the run goes on";

  tmux.sendKeys({"C-z"});
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowsContaining("Stopped") > 0; }, 10s))
      << screenText();
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return tmux.cursor().visible; }, 5s))
      << "the stopped run leaves the cursor shown";

  // The whole pane scrolls again: the last rows show the shell's lines.
  type("i=1; while [ $i -le 30 ]; do echo $i; i=$((i+1)); done; printf end");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows().back() == "end" + std::string(kShellPrompt); },
      10s))
      << screenText();
  EXPECT_EQ(tmux.rows()[tmux.rows().size() - 2], "30");

  // Brought back, the run has the screen again: cursor hidden, its
  // progress line below what the shell wrote.
  type("fg; echo $? > status; " + tmux.markCommand("ended"));
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(40)); }, 10s))
      << screenText();
  EXPECT_FALSE(tmux.waitForMark("ended", 300ms)) << "the run goes on";
  // Keys typed now are unseen again, and wait for the shell.
  type("echo after-fg");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rowsContaining("after-fg"), 0) << screenText();
  EXPECT_TRUE(progressAboveCursor(progressRow(40))) << screenText();

  // Then the input ends and the run ends normally.
  bookmarks.close();
  ASSERT_TRUE(tmux.waitForMark("ended", 10s)) << screenText();
  EXPECT_EQ(dir.read("status"), "0\n");
  EXPECT_TRUE(tmux.cursor().visible);
  expectPageOf(dir, inputOfRules(40));
  EXPECT_TRUE(
      TmuxSession::waitUntil([&] { return rowOf("after-fg") >= 0; }, 10s))
      << screenText();
}

// Stopped at the key prompt and brought back with fg, the run waits for
// one key again: on a terminal that draws it takes the screen again (the
// cursor hidden), on one that cannot draw it keeps no screen, only the
// terminal's mode, which it sets again. One key press, with no Enter, ends
// the wait: the terminal is raw again.
class StoppedAtThePromptTest : public ShellPaneTest,
                               public testing::WithParamInterface<bool> {};

TEST_P(StoppedAtThePromptTest, WaitsForOneKeyAgain) {
  const bool draws = GetParam();
  // No BOOKMARK.HTM: the run ends with the report and the key prompt.
  ASSERT_NO_FATAL_FAILURE(stopAtTheKeyPrompt(
      draws ? feldorOnCleanPane()
            : "TERM=dumb " + shellQuote(feldorBinary().string())));
  EXPECT_TRUE(tmux.cursor().visible);

  type("fg; echo $? > status; " + tmux.markCommand("ended"));
  if (draws) {
    ASSERT_TRUE(
        TmuxSession::waitUntil([&] { return !tmux.cursor().visible; }, 10s))
        << screenText();
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(tmux.waitForMark("ended", 1ms)) << "waiting for a key again";
  tmux.sendKeys({"k"});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s)) << screenText();
  EXPECT_EQ(dir.read("status"), "53\n");
  EXPECT_TRUE(tmux.cursor().visible);
}

INSTANTIATE_TEST_SUITE_P(Terminals, StoppedAtThePromptTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& tested) {
                           return std::string(tested.param ? "ThatDraws"
                                                           : "ThatCannotDraw");
                         });

// Brought back, the run shows the prompt again below what the shell wrote
// (its notice of the stop, the command and its echo), and one key ends it;
// the shell goes on below the second prompt.
TEST_F(ShellPaneTest, StoppedAtTheKeyPromptShowsItAgainBelowTheShell) {
  ASSERT_NO_FATAL_FAILURE(stopAtTheKeyPrompt(feldorOnCleanPane()));
  type("fg; echo $? > status");
  const auto promptRows = [&] {
    std::vector<int> found;
    const std::vector<std::string> rows = tmux.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == kKeyPrompt) found.push_back(static_cast<int>(i));
    }
    return found;
  };
  ASSERT_TRUE(
      TmuxSession::waitUntil([&] { return promptRows().size() == 2; }, 10s))
      << screenText();
  const std::vector<std::string> rows = tmux.rows();
  const int again = promptRows()[1];
  // The shell's lines, then the empty line and the prompt, as the first time.
  ASSERT_GE(again, 3);
  EXPECT_EQ(rows[static_cast<std::size_t>(again - 3)], "$ fg; echo $? > status")
      << screenText();
  EXPECT_NE(rows[static_cast<std::size_t>(again - 2)].find("feldor"),
            std::string::npos)
      << screenText();
  EXPECT_EQ(rows[static_cast<std::size_t>(again - 1)], "") << screenText();
  std::this_thread::sleep_for(300ms);  // past the pause before the wait
  EXPECT_FALSE(dir.exists("status")) << "waiting for a key again";

  tmux.sendKeys({"k"});
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return dir.exists("status"); }, 10s))
      << screenText();
  EXPECT_EQ(dir.read("status"), "53\n");
  // The hint, then the shell, below the second prompt.
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        const auto cursor = tmux.cursor();
        return cursor.visible && cursor.y > again + 1 &&
               tmux.rows()[static_cast<std::size_t>(cursor.y)] == "$";
      },
      10s))
      << screenText();
  EXPECT_EQ(
      tmux.rows()[static_cast<std::size_t>(again + 1)].rfind("feldor: ", 0), 0u)
      << screenText();
  EXPECT_EQ(promptRows(), (std::vector<int>{5, again})) << screenText();
}

// Sent on in the background from the prompt, the run has no key to wait
// for: it ends there as when standard input is not a terminal, and is not
// stopped again.
TEST_F(ShellPaneTest, StoppedAtTheKeyPromptAndSentOnInTheBackgroundEnds) {
  ASSERT_NO_FATAL_FAILURE(stopAtTheKeyPrompt(feldorOnCleanPane()));
  type("bg; wait %1; echo status=$?");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        return std::ranges::any_of(tmux.rows(), [](const std::string& row) {
          return row.starts_with("status=");
        });
      },
      10s))
      << screenText();
  EXPECT_GE(rowOf("status=53"), 0) << screenText();
  EXPECT_EQ(rowsContaining("Stopped"), 1) << screenText();
  EXPECT_TRUE(tmux.cursor().visible);
}

// Stopped by a signal it cannot see (SIGSTOP from another program) and
// brought back with fg, the run takes the screen again below what the
// shell wrote, as after Ctrl-Z: the shell's lines stay as they were.
TEST_F(ShellPaneTest, StoppedFromOutsideAndBroughtBackDrawsBelowTheShell) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  type("printf '\\033[2J\\033[1;1H'; sh -c 'echo $$ >pid; exec \"$0\"' " +
       shellQuote(feldorBinary().string()));
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return progressShown("40"); }, 10s))
      << screenText();
  ASSERT_EQ(::kill(std::stoi(dir.read("pid")), SIGSTOP), 0);
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowsContaining("Stopped") > 0; }, 10s))
      << screenText();
  type("fg; echo $? > status");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(40)); }, 10s))
      << screenText();
  const std::string rule = testing_support::ruleLines(1);
  feed(bookmarks, rule);
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return progressAboveCursor(progressRow(41)); }, 10s))
      << screenText();

  const std::vector<std::string> rows = tmux.rows();
  const int progress = tmux.cursor().y - 1;
  int command = -1;
  for (int row = 0; row < progress; ++row) {
    if (rows[static_cast<std::size_t>(row)] == "$ fg; echo $? > status") {
      command = row;
    }
  }
  ASSERT_GE(command, 0) << screenText();
  // Below the command, the shell's echo of the job, then the progress line.
  EXPECT_EQ(rows[static_cast<std::size_t>(command + 1)].rfind("sh -c", 0), 0u)
      << screenText();
  for (int row = command + 1; row < progress; ++row) {
    EXPECT_EQ(rows[static_cast<std::size_t>(row)].find("Processing"),
              std::string::npos)
        << screenText();
  }
  EXPECT_EQ(rows[1], progressRow(40)) << "the count before the stop stays";

  bookmarks.close();
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return dir.exists("status"); }, 10s))
      << screenText();
  EXPECT_EQ(dir.read("status"), "0\n");
  EXPECT_TRUE(
      TmuxSession::waitUntil([&] { return tmux.cursor().visible; }, 5s));
}

struct KeyCase {
  const char* name;
  const char* key;  // as tmux send-keys names it
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name << " (" << c.key << ")";
}

class PromptKeyTest : public ShellPaneTest,
                      public testing::WithParamInterface<KeyCase> {};

TEST_P(PromptKeyTest, KeyPressAtThePromptIsConsumedWhole) {
  // No BOOKMARK.HTM: the run ends with the report and the key prompt.
  type(feldorOnCleanPane(tmux.markCommand("ended")));
  ASSERT_TRUE(
      TmuxSession::waitUntil([&] { return rowOf(kKeyPrompt) >= 0; }, 10s))
      << screenText();
  std::this_thread::sleep_for(300ms);  // past the pause before the wait
  tmux.sendKeys({GetParam().key});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s)) << screenText();

  // Nothing of the key is left in the shell's command line: the next
  // command runs as typed.
  std::this_thread::sleep_for(300ms);
  type("echo done-$((1+1))");
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return rowOf("done-2") >= 0; }, 5s))
      << screenText();
  EXPECT_EQ(rowsContaining("["), 0) << screenText();
}

INSTANTIATE_TEST_SUITE_P(Keys, PromptKeyTest,
                         testing::Values(KeyCase{"Up", "Up"},
                                         KeyCase{"F5", "F5"},
                                         KeyCase{"Letter", "x"},
                                         KeyCase{"Alt", "M-x"}),
                         [](const testing::TestParamInfo<KeyCase>& tested) {
                           return std::string(tested.param.name);
                         });

TEST_F(ShellPaneTest, KeysTypedMidRunAreUnseenAndLeftForTheShell) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  type(feldorOnCleanPane(tmux.markCommand("ended")));
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return progressShown("40"); }, 10s))
      << screenText();

  type("echo typed-ahead");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(rowsContaining("typed-ahead"), 0) << screenText();
  const std::vector<std::string> rows = tmux.rows();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], progressRow(40));
  EXPECT_EQ(rows[2], "") << "nothing scrolled behind the program's back";

  // After the normal end the shell reads the command typed ahead.
  bookmarks.close();
  ASSERT_TRUE(tmux.waitForMark("ended", 10s)) << screenText();
  ASSERT_TRUE(
      TmuxSession::waitUntil([&] { return rowOf("typed-ahead") >= 0; }, 10s))
      << screenText();
}

}  // namespace
}  // namespace feldor
