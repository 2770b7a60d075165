/*
 * Drives bash in a tmux pane and reads back what it did. The shell has to be started before a line
 * is typed; results then come from the screen or from the file "s" in the temporary directory,
 * which is polled until it is whole or time runs out. Each look at the screen asks tmux again, so
 * two looks in a row can differ while a program is drawing.
 */
#include "support/posix/interactive_shell.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "support/posix/run_binary.h"

namespace feldor::testing_support {

void InteractiveShellTest::SetUp() {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is missing";
}

void InteractiveShellTest::startShell(int width, int height,
                                      const std::string& launcher,
                                      std::chrono::milliseconds timeout) {
  // The assignments stand before exec and so reach bash through its environment; the quoting keeps
  // the mark command one word.
  tmux.start(width, height,
             "PS1='$ ' HISTFILE=/dev/null PROMPT_COMMAND=" +
                 shellQuote(tmux.markCommand("prompt")) + " exec " +
                 (launcher.empty() ? "" : launcher + " ") +
                 "/bin/bash --norc --noprofile -i",
             dir.path(), {"F=" + feldorBinary().string()});
  // Bash runs PROMPT_COMMAND before it prints the prompt, so the mark can come while the screen is
  // still empty; hence the second wait.
  ASSERT_TRUE(tmux.waitForMark("prompt", timeout)) << screenText();
  // The prompt is on the screen: the shell reads what is typed from now.
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        const std::vector<std::string> rows = tmux.rows();
        // (A window of one column shows no prompt of two.)
        return width < 2 || (!rows.empty() && rows.front().starts_with("$"));
      },
      timeout))
      << screenText();
}

void InteractiveShellTest::type(const std::string& line) const {
  // With -l tmux types the text literally, even a word that names a key, so Enter needs a call of
  // its own.
  tmux.sendKeys({"-l", line});
  tmux.sendKeys({"Enter"});
}

std::optional<int> InteractiveShellTest::statusWritten(
    std::chrono::milliseconds timeout) const {
  std::string status;
  if (!TmuxSession::waitUntil(
          [&] {
            // The shell creates the file before echo writes to it, so it can be there and still
            // empty. The line feed comes last: "130\n" is whole and gives 130.
            if (!dir.exists("s")) return false;
            status = dir.read("s");
            return status.ends_with('\n');
          },
          timeout)) {
    return std::nullopt;
  }
  return std::atoi(status.c_str());
}

std::string InteractiveShellTest::screenText() const {
  std::string text;
  for (const std::string& row : tmux.rows()) text += "|" + row + "\n";
  const PaneCursor cursor = tmux.cursor();
  text += "cursor " + std::to_string(cursor.x) + "," +
          std::to_string(cursor.y) + (cursor.visible ? " shown" : " hidden");
  return text;
}

int InteractiveShellTest::rowOf(std::string_view text) const {
  const std::vector<std::string> rows = tmux.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == text) return static_cast<int>(i);
  }
  return -1;
}

int InteractiveShellTest::rowsContaining(std::string_view text) const {
  int count = 0;
  for (const std::string& row : tmux.rows()) {
    if (row.find(text) != std::string::npos) ++count;
  }
  return count;
}

bool InteractiveShellTest::progressAboveCursor(std::string_view text) const {
  const PaneCursor cursor = tmux.cursor();
  const std::vector<std::string> rows = tmux.rows();
  // With the cursor at y 3, rows[2] is compared; y may equal the number of rows, since the row
  // above it is then the last.
  return !cursor.visible && cursor.y >= 1 &&
         static_cast<std::size_t>(cursor.y) <= rows.size() &&
         rows[static_cast<std::size_t>(cursor.y - 1)] == text;
}

void InteractiveShellTest::feed(InputPipe& pipe, const std::string& bytes) {
  ASSERT_EQ(::write(pipe.fd(), bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

}  // namespace feldor::testing_support
