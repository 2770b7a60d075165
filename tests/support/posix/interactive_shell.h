// The program started as a user starts it: from an interactive shell in a
// real terminal. The fixture runs bash, with job control, in a tmux pane
// (prompt "$ ", no start-up files, no history) in a temporary directory,
// and gives the steps the tests share: start the shell, type a command
// line, wait for the status it leaves, read the screen. In the shell, $F
// names feldor.
//
//   startShell(80, 25);
//   type("$F; echo $? >s");
//   ASSERT_EQ(statusWritten(10s), 0) << screenText();
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "support/posix/input_pipe.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"

namespace feldor::testing_support {

class InteractiveShellTest : public ::testing::Test {
 protected:
  // Skips the test where tmux or bash is missing.
  void SetUp() override;

  // Starts the shell in a pane of width x height and waits until its
  // first prompt is on the screen, from when the shell reads what is
  // typed. `launcher`, when not empty, is a command that runs the command
  // after it (bash) behind it, as a relay does; each wait ends after
  // `timeout`.
  void startShell(int width, int height, const std::string& launcher = "",
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Types a command line into the shell and presses Enter.
  void type(const std::string& line) const;

  // The status that a command line ending in "echo $? >s" left, once the
  // line is whole; nothing when none came within `timeout`.
  std::optional<int> statusWritten(std::chrono::milliseconds timeout) const;

  // The pane's rows, each as "|row", and where the cursor is: for the
  // message of a failed assertion.
  std::string screenText() const;

  // The 0-based index of the first row that is `text`, or -1.
  int rowOf(std::string_view text) const;
  // How many rows hold `text` somewhere.
  int rowsContaining(std::string_view text) const;
  // The row above the cursor is `text`, and the cursor is hidden: a run
  // drawing its progress line there.
  bool progressAboveCursor(std::string_view text) const;

  // Writes `bytes` into the pipe the run reads.
  static void feed(InputPipe& pipe, const std::string& bytes);

  TempDir dir;
  TmuxSession tmux;
};

}  // namespace feldor::testing_support
