/*
 * Talks to the terminal on standard output and keeps the byte sequences used to give it back and
 * take it again. The cursor query is a round trip: the terminal leaves line mode, a request is
 * written, the reply is gathered under one deadline and handed to parseCursorReport, and the saved
 * mode returns. The two sequences are stored separately but published as a pair, so setting either
 * one sends both to the signal side.
 */
#include "host/posix/posix_console_host.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/posix/cursor_report.h"
#include "host/posix/terminal_signals.h"
#include "host/posix/write_all.h"

namespace feldor {

namespace {

constexpr int kOutput = STDOUT_FILENO;

// How long the terminal has to answer the cursor-position question.
constexpr int kReplyWaitMilliseconds = 200;

// Whole milliseconds elapsed; a negative nanosecond part corrects the seconds. From 5.9 s to 6.1 s
// gives 1000 - 800 = 200.
long long millisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000LL +
         (now.tv_nsec - start.tv_nsec) / 1000000LL;
}

// A descriptor for reading the terminal of standard output: its own
// device opened afresh, or standard output itself when that fails.
class TerminalReader {
 public:
  TerminalReader() {
    const char* name = ttyname(kOutput);
    if (name != nullptr) fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    owned_ = fd_ >= 0;
    if (!owned_) fd_ = kOutput;
  }
  // Borrowed standard output must stay open for later writes, so only a descriptor opened here is
  // closed.
  ~TerminalReader() {
    if (owned_) ::close(fd_);
  }
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace

// A terminal whose TERM is unset, empty or "dumb" counts as no terminal.
bool PosixConsoleHost::outputIsTerminal() {
  if (isatty(kOutput) == 0) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::optional<TerminalSize> PosixConsoleHost::terminalSize() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0) return std::nullopt;
  // Columns come first here, whereas TerminalPosition takes the row first.
  return TerminalSize{size.ws_col, size.ws_row};
}

std::optional<TerminalPosition> PosixConsoleHost::queryCursorPosition() {
  TerminalReader terminal;
  // A run in the background leaves the terminal's mode alone: changing it
  // would stop the run until it is brought to the foreground.
  if (!inForegroundOf(terminal.fd())) return std::nullopt;
  termios saved{};
  if (tcgetattr(terminal.fd(), &saved) != 0) return std::nullopt;
  termios raw = saved;
  // The reply ends in 'R', not a newline, so line mode would hold it back; echo would print it on
  // the screen.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both at zero a read returns at once, which leaves all waiting to poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Should a signal come while the terminal is raw, it gets this back.
  setTerminalModes(terminal.fd(), saved, raw);
  std::optional<TerminalPosition> position;
  if (tcsetattr(terminal.fd(), TCSANOW, &raw) == 0) {
    writeAll(terminal.fd(), "\x1b[6n");
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::string reply;
    while (!position) {
      // The limit covers the whole exchange, interruptions included: after 150 ms, poll gets only
      // 50.
      const long long left = kReplyWaitMilliseconds - millisecondsSince(start);
      if (left <= 0) break;
      pollfd ready{terminal.fd(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) break;
      char bytes[64];
      const ssize_t got = ::read(terminal.fd(), bytes, sizeof bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      reply.append(bytes, static_cast<std::size_t>(got));
      // A report may arrive split over several reads, so the whole gathered text is parsed each
      // time, once an 'R' could have ended one.
      if (reply.find('R') != std::string::npos)
        position = parseCursorReport(reply);
    }
    tcsetattr(terminal.fd(), TCSANOW, &saved);
  }
  // Comes after the mode is put back, so a signal before that still finds the saved one.
  clearTerminalModes();
  return position;
}

void PosixConsoleHost::writeTerminal(std::string_view bytes) {
  writeAll(kOutput, bytes);
}

void PosixConsoleHost::writeOutput(std::string_view bytes) {
  writeAll(kOutput, bytes);
}

void PosixConsoleHost::setTerminalRestore(std::string_view bytes) {
  giveBack_.assign(bytes);
  publishTerminalSequences();
}

void PosixConsoleHost::setTerminalRetake(std::string_view bytes) {
  takeAgain_.assign(bytes);
  publishTerminalSequences();
}

void PosixConsoleHost::publishTerminalSequences() {
  // One empty sequence is still published beside the other; only when both are empty is the
  // registration dropped.
  if (giveBack_.empty() && takeAgain_.empty()) {
    clearTerminalRestoreSequence();
  } else {
    setTerminalRestoreSequence(kOutput, giveBack_, takeAgain_);
  }
}

bool PosixConsoleHost::terminalDisturbed() {
  return takeTerminalDisturbed();
}

std::chrono::nanoseconds PosixConsoleHost::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace feldor
