// How a run ends in a real terminal: the fatal error report with its key
// prompt, and a signal in the middle of a run, each in a tmux pane with the
// terminal on both standard input and standard output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/input_pipe.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::exampleManyTimes;
using testing_support::feldorBinary;
using testing_support::InputPipe;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TmuxSession;

using testing_support::kKeyPrompt;
using testing_support::maskedAddress;
using testing_support::progressRow;

class RunEndTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // A command line that clears the pane, puts the cursor on row 1, runs
  // `before` and then feldor.
  static std::string feldorOnCleanPane(const std::string& before = ":") {
    return "printf '\\033[2J\\033[1;1H'; " + before + "; " +
           shellQuote(feldorBinary().string());
  }

  static std::string screenText(const TmuxSession& tmux) {
    std::string text;
    for (const std::string& row : tmux.rows()) text += "|" + row + "\n";
    return text;
  }

  bool promptShown(const TmuxSession& tmux) const {
    return tmux.rows()[5] == kKeyPrompt;
  }

  // The pane's lines with the rows of each wrapped line joined.
  static std::vector<std::string> joinedLines(const TmuxSession& tmux) {
    std::vector<std::string> lines;
    std::string output = tmux.tmux({"capture-pane", "-p", "-J"}).output;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != output.npos;
         start = end + 1) {
      lines.push_back(output.substr(start, end - start));
    }
    return lines;
  }

  TempDir dir;
};

TEST_F(RunEndTerminalTest, MissingInputWaitsForOneKeyAfterThePrompt) {
  TmuxSession tmux;
  // Keys typed while the program starts are thrown away: they do not
  // answer the prompt. (They are typed with echo off, so that they leave
  // the screen as it was.) Keys typed ahead keep the run from asking the
  // terminal where its cursor is, so it starts on the window's bottom row.
  tmux.start(80, 25,
             feldorOnCleanPane("stty -echo; " + tmux.markCommand("quiet") +
                               "; sleep 1; stty echo") +
                 "; echo $? > status; " + tmux.markCommand("ended") +
                 "; exec sleep 60",
             dir.path());
  ASSERT_TRUE(tmux.waitForMark("quiet", 10s));
  tmux.sendKeys({"x", "y", "Enter"});
  const auto promptRow = [&] {
    const std::vector<std::string> rows = tmux.rows();
    const auto at = std::find(rows.begin(), rows.end(), kKeyPrompt);
    return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
  };
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return promptRow() >= 5; }, 10s))
      << screenText(tmux);

  const std::vector<std::string> rows = tmux.rows();
  const auto row = [&](int index) {
    return rows[static_cast<std::size_t>(index)];
  };
  const int prompt = promptRow();
  EXPECT_EQ(row(prompt - 5), "");  // the two empty lines of the run
  EXPECT_EQ(row(prompt - 4), "");
  EXPECT_EQ(row(prompt - 3), "");  // the report's own line end
  EXPECT_EQ(maskedAddress(row(prompt - 2)),
            "File not found in module FELDOR   at address XXXX:XXXX");
  EXPECT_EQ(row(prompt - 1), "");
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(tmux.exited()) << "still waiting for a key";
  EXPECT_EQ(tmux.rows()[static_cast<std::size_t>(prompt + 1)], "")
      << "no hint before the key";

  tmux.sendKeys({"k"});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s));
  EXPECT_EQ(dir.read("status"), "53\n");
  // After the key, on the row below the prompt, the hint (the key is not
  // echoed); the cursor below it.
  const std::string hint =
      "feldor: there is no BOOKMARK.HTM (in any letter case) in " +
      std::filesystem::canonical(dir.path()).string() +
      "; run feldor in the directory that holds your bookmark file";
  const std::vector<std::string> lines = joinedLines(tmux);
  const auto promptLine = std::find(lines.begin(), lines.end(), kKeyPrompt);
  ASSERT_NE(promptLine, lines.end());
  ASSERT_NE(promptLine + 1, lines.end());
  EXPECT_EQ(*(promptLine + 1), hint);
  const auto cursor = tmux.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.y, static_cast<int>(promptLine - lines.begin()) + 1 +
                          static_cast<int>((hint.size() + 79) / 80));
  EXPECT_EQ(cursor.x, 0);
  EXPECT_FALSE(dir.exists("FELDOR.HTM"));
}

TEST_F(RunEndTerminalTest, InterruptAtThePromptGivesTheTerminalBack) {
  TmuxSession tmux;
  tmux.start(80, 25,
             "trap : INT; " + feldorOnCleanPane() + "; echo $? > status; " +
                 tmux.markCommand("ended") +
                 "; read answer; echo \"got $answer\"; " +
                 tmux.markCommand("read") + "; exec sleep 60",
             dir.path());
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return promptShown(tmux); }, 10s));

  tmux.sendKeys({"C-c"});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s));
  EXPECT_EQ(dir.read("status"), "130\n");
  EXPECT_TRUE(tmux.cursor().visible);

  // The terminal's mode is back: what is typed is echoed where the cursor
  // stands, after the prompt (and the echoed interrupt) and the hint on the
  // lines below them, and read as a line.
  tmux.sendKeys({"abc", "Enter"});
  ASSERT_TRUE(tmux.waitForMark("read", 10s));
  // The terminal echoes the interrupt as "^C" only when it comes before
  // the key wait turns echo off, which depends on how soon the key reaches
  // the terminal; the prompt itself stays as it was either way.
  const std::vector<std::string> rows = tmux.rows();
  EXPECT_THAT(rows[5], testing::AnyOf(std::string(kKeyPrompt),
                                      std::string(kKeyPrompt) + "^C"));
  const std::vector<std::string> lines = joinedLines(tmux);
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[6].rfind("feldor: there is no BOOKMARK.HTM", 0), 0u)
      << lines[6];
  EXPECT_EQ(lines[7], "abc");
  EXPECT_EQ(lines[8], "got abc");
}

// Signals that the run handles and that do not end it, sent while it waits
// for the key (a window resized, a SIGCONT from another program), leave it
// waiting; after the key the terminal has the very mode it had before.
TEST_F(RunEndTerminalTest, SignalsAtThePromptKeepItWaiting) {
  TmuxSession tmux;
  tmux.start(80, 25,
             "stty -a > before; printf '\\033[2J\\033[1;1H'; "
             "sh -c 'echo $$ > pid; exec \"$0\"' " +
                 shellQuote(feldorBinary().string()) +
                 "; echo $? > status; stty -a > after; " +
                 tmux.markCommand("ended") + "; exec sleep 60",
             dir.path());
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return promptShown(tmux); }, 10s))
      << screenText(tmux);
  const pid_t pid = std::stoi(dir.read("pid"));
  for (int round = 0; round < 3; ++round) {
    for (const int signal : {SIGWINCH, SIGCONT}) {
      ASSERT_EQ(::kill(pid, signal), 0);
      std::this_thread::sleep_for(50ms);
    }
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(dir.exists("status")) << "still waiting for a key";

  tmux.sendKeys({"k"});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s));
  EXPECT_EQ(dir.read("status"), "53\n");
  EXPECT_EQ(dir.read("after"), dir.read("before"));
  EXPECT_TRUE(tmux.cursor().visible);
}

// An interrupt the shell set to be ignored (trap '' INT) stays ignored:
// Ctrl-C at the prompt leaves the run waiting for its key.
TEST_F(RunEndTerminalTest, InterruptIgnoredByTheShellStaysIgnored) {
  TmuxSession tmux;
  tmux.start(80, 25,
             "trap '' INT; " + feldorOnCleanPane() + "; echo $? > status; " +
                 tmux.markCommand("ended") + "; exec sleep 60",
             dir.path());
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return promptShown(tmux); }, 10s))
      << screenText(tmux);
  tmux.sendKeys({"C-c"});
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(dir.exists("status")) << "still waiting for a key";
  tmux.sendKeys({"k"});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s));
  EXPECT_EQ(dir.read("status"), "53\n");
}

// The terminal closed at the prompt, with hang-ups ignored as nohup sets
// them: the key's read finds the end, and the run ends as after a key.
TEST_F(RunEndTerminalTest, TerminalClosedAtThePromptEndsTheRun) {
  TmuxSession tmux;
  tmux.start(80, 25,
             "trap '' HUP; " + feldorOnCleanPane() + "; echo $? > status",
             dir.path());
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return promptShown(tmux); }, 10s))
      << screenText(tmux);
  tmux.tmux({"kill-server"});
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return dir.exists("status"); }, 10s))
      << "the run still waits";
  EXPECT_EQ(dir.read("status"), "53\n");
}

TEST_F(RunEndTerminalTest, InterruptMidRunGivesTheTerminalBack) {
  // The input is a pipe that the test keeps open: the run stops in the
  // middle, waiting for more lines, with its progress line on screen.
  InputPipe bookmarks(dir / "BOOKMARK.HTM", testing_support::inputOfRules(40));

  TmuxSession tmux;
  tmux.start(80, 25,
             "trap : INT; " + feldorOnCleanPane() + "; echo $? > status; " +
                 tmux.markCommand("ended") +
                 "; read answer; i=1; while [ $i -le 30 ]; do echo $i; "
                 "i=$((i+1)); done; "
                 "printf end; " +
                 tmux.markCommand("after") + "; exec sleep 60",
             dir.path());
  // The last count is shown while the run waits for more input.
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows()[1] == progressRow(40); }, 10s))
      << tmux.rows()[1];
  EXPECT_FALSE(tmux.cursor().visible) << "hidden while the run goes on";

  tmux.sendKeys({"C-c"});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s));
  bookmarks.close();
  EXPECT_EQ(dir.read("status"), "130\n");
  EXPECT_TRUE(tmux.cursor().visible);
  EXPECT_EQ(tmux.cursor().y, 2) << "below the progress line";

  // The whole pane scrolls again: the last rows show the shell's lines.
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMark("after", 10s));
  const std::vector<std::string> after = tmux.rows();
  EXPECT_EQ(after.back(), "end");
  EXPECT_EQ(after[after.size() - 2], "30");
}

// ---- A file-size limit ----------------------------------------------------

// In a terminal: the report, the key prompt, and the terminal given back.
TEST(RunUnderFileSizeLimitTest, ReportsInATerminalAndGivesItBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("BOOKMARK.HTM", exampleManyTimes());
  TmuxSession tmux;
  tmux.start(80, 25,
             "printf '\\033[2J\\033[1;1H'; ulimit -f 100; " +
                 shellQuote(feldorBinary().string()) + "; echo $? > status; " +
                 tmux.markCommand("ended") + "; exec sleep 60",
             dir.path());
  const auto rowHolds = [&](std::string_view text) {
    const auto rows = tmux.rows();
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
      return row.find(text) != std::string::npos;
    });
  };
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowHolds(testing_support::kKeyPrompt) || tmux.exited(); },
      10s));
  EXPECT_TRUE(rowHolds("Disk full in module FELDOR   at address "));
  // Keys typed before the prompt's pause is over are thrown away.
  std::this_thread::sleep_for(500ms);
  tmux.sendKeys({"k"});
  ASSERT_TRUE(tmux.waitForMark("ended", 10s));
  EXPECT_EQ(dir.read("status"), "61\n");
  EXPECT_TRUE(tmux.cursor().visible);
  testing_support::expectPagePrefix(dir, exampleManyTimes());
}

}  // namespace
}  // namespace feldor
