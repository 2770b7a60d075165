// A program run inside a real terminal: a tmux pane of a given size on a
// private tmux server (its own socket in a temporary directory), so that
// tests running at the same time never meet. The pane stays on screen
// after its program ends, for capture-pane and the cursor.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace feldor::testing_support {

struct PaneCursor {
  int x = -1;  // 0-based, as tmux reports it
  int y = -1;
  bool visible = false;
};

struct TmuxCommandResult {
  int exitStatus = -1;
  std::string output;
};

class TmuxSession {
 public:
  // Whether a tmux program can be run at all.
  static bool available();

  TmuxSession();
  ~TmuxSession();  // kills the private server
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts a detached session of width x height running `commandLine`
  // through sh -c in `directory`. `environment` adds "NAME=value" entries;
  // TERM inside the pane is `term`.
  void start(int width, int height, const std::string& commandLine,
             const std::filesystem::path& directory,
             const std::vector<std::string>& environment = {},
             const std::string& term = "tmux-256color");

  // The pane's rows, without (or with) the escape sequences for colours.
  std::vector<std::string> rows(bool withEscapes = false) const;
  PaneCursor cursor() const;
  // Lines scrolled off the top of the pane into its history.
  int historySize() const;

  // Keys as tmux send-keys takes them ("Enter", "C-c", literal text).
  void sendKeys(const std::vector<std::string>& keys) const;

  // The pane's command line has ended: its exit status as the shell gives
  // it (128 + n after signal n), or nothing when it did not end within
  // `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) const;
  bool exited() const;

  // A shell command that marks a point reached, and waiting for it:
  // for command lines that go on after the program under test.
  std::string markCommand(std::string_view name) const;
  bool waitForMark(std::string_view name,
                   std::chrono::milliseconds timeout) const;

  // Polls `condition` until it holds or `timeout` passes.
  static bool waitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout);

  // Runs tmux on this session's server with these arguments.
  TmuxCommandResult tmux(const std::vector<std::string>& arguments) const;

  const std::filesystem::path& socket() const { return socket_; }

 private:
  std::string display(const std::string& format) const;

  TempDir dir_;
  std::filesystem::path socket_;
  std::filesystem::path config_;
  bool started_ = false;
};

// The text quoted for a POSIX shell.
std::string shellQuote(std::string_view text);

}  // namespace feldor::testing_support
