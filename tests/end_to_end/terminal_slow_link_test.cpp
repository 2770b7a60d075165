// Runs over a slow link: an interactive bash in a tmux pane, behind a relay
// that delays every byte each way (support/posix/slow_link.cpp), as a remote
// login over a slow network does. The terminal's answer to where its cursor
// is comes after the run has gone on without it; none of it may reach the
// shell or answer the key prompt, whatever the delay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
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
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::feldorBinary;
using testing_support::InputPipe;
using testing_support::kKeyPrompt;
using testing_support::progressRow;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TmuxSession;

class SlowLinkTest : public testing::TestWithParam<std::chrono::milliseconds> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is missing";
  }

  std::chrono::milliseconds delay() const { return GetParam(); }
  // Long enough for anything to go over the link and back, and then some.
  std::chrono::milliseconds roundTrip() const { return 2 * delay() + 500ms; }

  // An interactive bash behind the link, in a pane of width x height; $F
  // names feldor.
  void startShell(int width = 80, int height = 24) {
    tmux.start(width, height,
               "PS1='$ ' HISTFILE=/dev/null PROMPT_COMMAND=" +
                   shellQuote(tmux.markCommand("prompt")) + " exec " +
                   shellQuote(FELDOR_SLOW_LINK) + " " +
                   std::to_string(delay().count()) +
                   " /bin/bash --norc --noprofile -i",
               dir.path(), {"F=" + feldorBinary().string()});
    ASSERT_TRUE(tmux.waitForMark("prompt", 20s)) << screenText();
    ASSERT_TRUE(TmuxSession::waitUntil(
        [&] {
          const std::vector<std::string> rows = tmux.rows();
          return !rows.empty() && rows.front().starts_with("$");
        },
        20s))
        << screenText();
  }

  void type(const std::string& line) const {
    tmux.sendKeys({"-l", line});
    tmux.sendKeys({"Enter"});
  }

  // The status that the command line "...; echo $? >s" left.
  std::optional<int> statusWritten(std::chrono::milliseconds timeout) const {
    std::string status;
    if (!TmuxSession::waitUntil(
            [&] {
              if (!dir.exists("s")) return false;
              status = dir.read("s");
              return status.ends_with('\n');
            },
            timeout)) {
      return std::nullopt;
    }
    return std::atoi(status.c_str());
  }

  std::string screenText() const {
    std::string text;
    for (const std::string& row : tmux.rows()) text += "|" + row + "\n";
    return text;
  }

  int rowOf(std::string_view text) const {
    const std::vector<std::string> rows = tmux.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == text) return static_cast<int>(i);
    }
    return -1;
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

  TempDir dir;
  TmuxSession tmux;
};

// A whole run on the example, which ends long before the answer comes.
TEST_P(SlowLinkTest, RunLeavesNoAnswerForTheShell) {
  const std::filesystem::path examples = testing_support::examplesDirectory();
  std::filesystem::copy_file(examples / "BOOKMARK.HTM", dir / "BOOKMARK.HTM");
  startShell();
  type("$F; echo $? >s");
  ASSERT_EQ(statusWritten(20s), 0) << screenText();
  expectTheShellGotNothing();
  testing_support::expectPageOf(dir, testing_support::workedExampleInput());
}

// The answer comes while the run waits for the key: it is not the key.
TEST_P(SlowLinkTest, AnswerAtTheKeyPromptIsNoKey) {
  startShell();  // no BOOKMARK.HTM: the report and the prompt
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
  startShell();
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
  startShell();
  type("seq 1 30; $F; echo $? >s");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        for (const std::string& row : tmux.rows()) {
          if (row == progressRow(1)) return true;
        }
        return false;
      },
      20s))
      << screenText();
  std::atomic<bool> feeding{true};
  std::atomic<int> fed{1};
  std::thread feeder([&] {
    const std::string rule = testing_support::ruleLines(1);
    while (feeding) {
      if (::write(bookmarks.fd(), rule.data(), rule.size()) !=
          static_cast<ssize_t>(rule.size())) {
        return;
      }
      ++fed;
      std::this_thread::sleep_for(2ms);
    }
  });
  for (const auto& [width, height] :
       {std::pair{70, 20}, std::pair{80, 16}, std::pair{80, 24}}) {
    tmux.tmux({"resize-window", "-x", std::to_string(width), "-y",
               std::to_string(height)});
    std::this_thread::sleep_for(delay() + 300ms);
  }
  feeding = false;
  feeder.join();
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
