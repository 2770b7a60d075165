// Runs over a slow link: an interactive bash in a tmux pane, behind a relay
// that delays every byte each way (support/posix/slow_link.cpp), as a remote
// login over a slow network does. The terminal's answer to where its cursor
// is comes after the run has gone on without it; none of it may reach the
// shell or answer the key prompt, whatever the delay.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
using testing_support::InputPipe;
using testing_support::InteractiveShellTest;
using testing_support::kKeyPrompt;
using testing_support::progressRow;
using testing_support::shellQuote;
using testing_support::TmuxSession;

class SlowLinkTest
    : public InteractiveShellTest,
      public testing::WithParamInterface<std::chrono::milliseconds> {
 protected:
  std::chrono::milliseconds delay() const { return GetParam(); }
  // Long enough for anything to go over the link and back, and then some.
  std::chrono::milliseconds roundTrip() const { return 2 * delay() + 500ms; }

  // The shell behind the link, in a pane of 80 x 24.
  void startBehindTheLink() {
    startShell(
        80, 24,
        shellQuote(FELDOR_SLOW_LINK) + " " + std::to_string(delay().count()),
        20s);
  }

  // Once the run has ended, and an answer still on the link has had the
  // time to come: the next command the user types reaches the shell as
  // typed, with nothing of the answer before it.
  void expectTheShellGotNothing() const {
    std::this_thread::sleep_for(roundTrip());
    type("echo clean-$((6*7))");
    ASSERT_TRUE(
        TmuxSession::waitUntil([&] { return rowOf("clean-42") >= 1; }, 20s))
        << screenText();
    EXPECT_EQ(tmux.rows()[static_cast<std::size_t>(rowOf("clean-42") - 1)],
              "$ echo clean-$((6*7))")
        << screenText();
    for (const std::string& row : tmux.rows()) {
      EXPECT_EQ(row.find("command not found"), std::string::npos)
          << screenText();
    }
  }
};

// A whole run on the example, which ends long before the answer comes.
TEST_P(SlowLinkTest, RunLeavesNoAnswerForTheShell) {
  const std::filesystem::path examples = testing_support::examplesDirectory();
  std::filesystem::copy_file(examples / "BOOKMARK.HTM", dir / "BOOKMARK.HTM");
  startBehindTheLink();
  type("$F; echo $? >s");
  ASSERT_EQ(statusWritten(20s), 0) << screenText();
  expectTheShellGotNothing();
  testing_support::expectPageOf(dir, testing_support::workedExampleInput());
}

// The answer comes while the run waits for the key: it is not the key.
TEST_P(SlowLinkTest, AnswerAtTheKeyPromptIsNoKey) {
  startBehindTheLink();  // no BOOKMARK.HTM: the report and the prompt
  type("$F 2>e; echo $? >s");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return rowOf(std::string(kKeyPrompt)) >= 0; }, 20s))
      << screenText();
  std::this_thread::sleep_for(roundTrip());
  EXPECT_FALSE(dir.exists("s")) << "still waiting for a key\n" << screenText();
  tmux.sendKeys({"k"});
  ASSERT_EQ(statusWritten(20s), 53) << screenText();
  expectTheShellGotNothing();
}

// Keys typed while the shell starts the run reach the shell after it.
TEST_P(SlowLinkTest, CommandTypedBeforeTheRunReachesTheShell) {
  const std::filesystem::path examples = testing_support::examplesDirectory();
  std::filesystem::copy_file(examples / "BOOKMARK.HTM", dir / "BOOKMARK.HTM");
  startBehindTheLink();
  type("sleep 1; $F; echo $? >s");
  type("echo typed-$((6*7))");
  ASSERT_EQ(statusWritten(20s), 0) << screenText();
  EXPECT_TRUE(
      TmuxSession::waitUntil([&] { return rowOf("typed-42") >= 0; }, 20s))
      << screenText();
  testing_support::expectPageOf(dir, testing_support::workedExampleInput());
}

// The window resized while the count goes up: the screen is taken again
// each time, with no more questions to the terminal, and nothing of an
// answer shows, on the screen or in the shell.
TEST_P(SlowLinkTest, ResizedDuringTheRunShowsNoAnswer) {
  InputPipe bookmarks(dir / "BOOKMARK.HTM", testing_support::inputOfRules(1));
  startBehindTheLink();
  type("seq 1 30; $F; echo $? >s");
  ASSERT_TRUE(
      TmuxSession::waitUntil([&] { return rowOf(progressRow(1)) >= 0; }, 20s))
      << screenText();
  testing_support::PipeFeeder feeder(bookmarks, testing_support::ruleLines(1),
                                     2ms);
  for (const auto& [width, height] :
       {std::pair{70, 20}, std::pair{80, 16}, std::pair{80, 24}}) {
    tmux.tmux({"resize-window", "-x", std::to_string(width), "-y",
               std::to_string(height)});
    std::this_thread::sleep_for(delay() + 300ms);
  }
  const int fed = 1 + feeder.stop();
  bookmarks.close();
  ASSERT_EQ(statusWritten(20s), 0) << screenText();
  expectTheShellGotNothing();
  // Every row is the shell's (its prompts, commands and numbers) or the
  // one progress line.
  int progressRows = 0;
  for (const std::string& row : tmux.rows()) {
    if (row.starts_with("Processing")) {
      ++progressRows;
      EXPECT_EQ(row, progressRow(fed)) << screenText();
      continue;
    }
    const bool number =
        !row.empty() && row.size() <= 2 &&
        row.find_first_not_of("0123456789") == std::string::npos &&
        std::stoi(row) >= 1 && std::stoi(row) <= 30;
    EXPECT_TRUE(row.empty() || row.starts_with("$ ") || row == "$" ||
                row == "clean-42" || number)
        << "[" << row << "]\n"
        << screenText();
  }
  EXPECT_EQ(progressRows, 1) << screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Delays, SlowLinkTest, testing::Values(150ms, 300ms, 1000ms),
    [](const testing::TestParamInfo<std::chrono::milliseconds>& tested) {
      return std::to_string(tested.param.count()) + "ms";
    });

}  // namespace
}  // namespace feldor
