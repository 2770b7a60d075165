#include "support/posix/tmux_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/posix/run_binary.h"

namespace feldor::testing_support {

namespace {

// Runs a program with these arguments, standard input from /dev/null, and
// gives back its exit status and what it wrote to standard output. The
// tests may themselves run inside tmux: this client must not think it is
// nested in that session.
TmuxCommandResult runCommand(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  options.arguments.assign(arguments.begin() + 1, arguments.end());
  options.unsetEnvironment = {"TMUX"};
  options.searchPath = true;
  const BinaryResult ran =
      runBinary(arguments.front(), std::filesystem::current_path(), options);
  TmuxCommandResult result;
  result.exitStatus = ran.exitStatus;
  result.output = ran.standardOutput;
  std::cerr << ran.standardError;
  return result;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

bool TmuxSession::available() {
  static const bool found = runCommand({"tmux", "-V"}).exitStatus == 0;
  return found;
}

TmuxSession::TmuxSession()
    : socket_(dir_ / "tmux.sock"), config_(dir_ / "tmux.conf") {
  // No status line, so the pane is the whole window; the pane stays after
  // its program ends, with no message written into it.
  dir_.write("tmux.conf",
             "set -g status off\n"
             "set -g remain-on-exit on\n"
             "set -g remain-on-exit-format ''\n"
             "set -g history-limit 1000\n");
}

TmuxSession::~TmuxSession() {
  if (started_) tmux({"kill-server"});
}

void TmuxSession::start(int width, int height, const std::string& commandLine,
                        const std::filesystem::path& directory,
                        const std::vector<std::string>& environment,
                        const std::string& term) {
  std::vector<std::string> arguments = {"new-session", "-d",
                                        "-x",          std::to_string(width),
                                        "-y",          std::to_string(height),
                                        "-c",          directory.string()};
  for (const std::string& entry : environment) {
    arguments.push_back("-e");
    arguments.push_back(entry);
  }
  // tmux gives the pane its own TERM; the command line sets the one wanted.
  // The exit status is kept in a file: tmux's own record of it
  // (#{pane_dead_status}) is sometimes never filled in when the machine is
  // busy.
  arguments.push_back("env TERM=" + shellQuote(term) + " sh -c " +
                      shellQuote(commandLine) + "; echo $? > " +
                      shellQuote((dir_ / "exit-status").string()));
  std::vector<std::string> full = {"tmux", "-S", socket_.string(), "-f",
                                   config_.string()};
  full.insert(full.end(), arguments.begin(), arguments.end());
  const TmuxCommandResult result = runCommand(full);
  if (result.exitStatus != 0) throw std::runtime_error("tmux new-session");
  started_ = true;
}

TmuxCommandResult TmuxSession::tmux(
    const std::vector<std::string>& arguments) const {
  std::vector<std::string> full = {"tmux", "-S", socket_.string()};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return runCommand(full);
}

std::string TmuxSession::display(const std::string& format) const {
  std::string output = tmux({"display-message", "-p", format}).output;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::vector<std::string> TmuxSession::rows(bool withEscapes) const {
  std::vector<std::string> arguments = {"capture-pane", "-p"};
  if (withEscapes) arguments.push_back("-e");
  return splitLines(tmux(arguments).output);
}

PaneCursor TmuxSession::cursor() const {
  PaneCursor cursor;
  std::istringstream in(display("#{cursor_x} #{cursor_y} #{cursor_flag}"));
  int flag = 0;
  if (in >> cursor.x >> cursor.y >> flag) cursor.visible = flag != 0;
  return cursor;
}

int TmuxSession::historySize() const {
  return std::atoi(display("#{history_size}").c_str());
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> arguments = {"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

bool TmuxSession::exited() const {
  return std::filesystem::exists(dir_ / "exit-status");
}

std::optional<int> TmuxSession::waitForExit(
    std::chrono::milliseconds timeout) const {
  // The file is written in one go by the shell's echo, but may be seen
  // between its creation and the write.
  std::string status;
  const bool done = waitUntil(
      [&] {
        if (!exited()) return false;
        status = dir_.read("exit-status");
        return status.ends_with('\n');
      },
      timeout);
  if (!done) return std::nullopt;
  return std::atoi(status.c_str());
}

std::string TmuxSession::markCommand(std::string_view name) const {
  return "touch " + shellQuote((dir_ / ("mark-" + std::string(name))).string());
}

bool TmuxSession::waitForMark(std::string_view name,
                              std::chrono::milliseconds timeout) const {
  const std::filesystem::path mark = dir_ / ("mark-" + std::string(name));
  return waitUntil([&] { return std::filesystem::exists(mark); }, timeout);
}

bool TmuxSession::waitUntil(const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char byte : text) {
    if (byte == '\'') {
      quoted += "'\\''";
    } else {
      quoted += byte;
    }
  }
  quoted += "'";
  return quoted;
}

}  // namespace feldor::testing_support
