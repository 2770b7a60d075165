#include "host/posix/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "host/posix/posix_host.h"
#include "host/posix/posix_signals.h"

namespace feldor {

// --- Standard output and its terminal ---------------------------------------

// The one question whether a standard stream is a terminal.
bool isTerminal(int fd) noexcept {
  return isatty(fd) == 1;
}

// --- The cursor question and its answer, in time or late --------------------

namespace {

constexpr int kOutput = STDOUT_FILENO;

// How long the terminal has to answer the cursor-position question before
// the run goes on without the answer: all that a terminal that never
// answers costs.
constexpr int kReplyWaitMilliseconds = 200;
// How long after the question its answer may still come, as over a slow
// remote login. Begun in time, an answer is read to its end within this;
// late, it is taken whenever the run reads the terminal (the key prompt),
// and waited for when the run ends, so that none of it reaches whoever
// reads the terminal next.
constexpr int kLateReplyMilliseconds = 3000;

long long millisecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000LL;
}

// The answer to a question that did not come in time, while it may still
// come: until `deadline` (a time of millisecondsNow). It is followed by
// the console's CursorAnswer that asked, which keeps how far it has come:
// it may be read a part at a time, by whichever read of the terminal finds
// it. No answer is awaited while `answer` is null.
struct LateReply {
  CursorAnswer* answer = nullptr;
  long long deadline = 0;
};
LateReply lateReply;
// When the bytes the terminal sent were last looked at for it.
long long lateReplyLook = 0;
// Once an answer was late, the terminal is asked no more in this run: its
// answers would come as late, and the screen is taken again without them.
bool answersLate = false;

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

// The terminal on `fd` raw while this lives: no lines gathered, no echo,
// reads that return at once. The mode it had is put back at the end; a
// signal meanwhile gives back the mode the user had.
class RawTerminal {
 public:
  explicit RawTerminal(int fd) : fd_(fd) {
    if (tcgetattr(fd, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    before_ = publishedTerminalModes();
    setTerminalModes(fd, before_.fd >= 0 ? before_.given : saved_, raw);
    raw_ = tcsetattr(fd, TCSANOW, &raw) == 0;
    if (!raw_) republishTerminalModes(before_);
  }
  ~RawTerminal() {
    if (!raw_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    republishTerminalModes(before_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool raw() const { return raw_; }

 private:
  int fd_;
  termios saved_{};
  PublishedModes before_;
  bool raw_ = false;
};

// Waits until `until` (a time of millisecondsNow) at most for `fd` to have
// something to read, and looks at least once: whether it has. An
// interrupted wait goes on.
bool readable(int fd, long long until) {
  for (;;) {
    const long long left = std::max(until - millisecondsNow(), 0LL);
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    return polled > 0;
  }
}

// The next byte the terminal on `fd` sends by `until` (a time of
// millisecondsNow), read alone so that what follows stays for whoever
// reads next; nothing when none comes by then or the terminal fails. An
// interrupted read goes on.
std::optional<char> nextByte(int fd, long long until) {
  while (readable(fd, until)) {
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    return byte;
  }
  return std::nullopt;
}

// Reads what the terminal on `fd` sends while a late answer is awaited,
// one byte at a time, so that what comes after the answer stays for
// whoever reads next; every other byte before it goes with it. Ends with
// the answer, at `until` (a time of millisecondsNow), or when the terminal
// fails.
void takeLateReply(int fd, long long until) {
  while (lateReply.answer != nullptr) {
    const std::optional<char> byte = nextByte(fd, until);
    if (!byte) break;
    if (lateReply.answer->take(*byte) == CursorAnswer::Step::Whole) {
      lateReply.answer = nullptr;
    }
  }
}

// Asks the terminal on `fd`, which is raw, where its cursor stands, and
// reads its reply into `answer`: bytes that are no part of it are dropped.
std::optional<TerminalPosition> askCursorPosition(int fd,
                                                  std::string_view question,
                                                  CursorAnswer& answer) {
  answer.restart();
  writeAll(fd, question);
  const long long asked = millisecondsNow();
  for (;;) {
    // Once the answer has begun, the rest of it comes.
    const long long until = asked + (answer.partway() ? kLateReplyMilliseconds
                                                      : kReplyWaitMilliseconds);
    if (millisecondsNow() >= until) break;
    pollfd ready{fd, POLLIN, 0};
    const int polled =
        ::poll(&ready, 1, static_cast<int>(until - millisecondsNow()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return std::nullopt;
    if (polled == 0) break;
    char bytes[64];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    // The terminal is gone: no answer comes.
    if (got <= 0) return std::nullopt;
    for (ssize_t i = 0; i < got; ++i) {
      if (answer.take(bytes[i]) == CursorAnswer::Step::Whole &&
          answer.position()) {
        return answer.position();
      }
    }
  }
  // No answer in time: it may yet come.
  lateReply = LateReply{&answer, asked + kLateReplyMilliseconds};
  answersLate = true;
  return std::nullopt;
}

// Takes the late answer from the terminal on `fd`, raw for the while, as
// far as it has come by `until`.
void takeLateReplyRaw(int fd, long long until) {
  const RawTerminal raw(fd);
  if (raw.raw()) takeLateReply(fd, until);
}

// The late answer at the end of the run, waited for where someone reads
// the terminal next.
void awaitLateReply() {
  if (!lateAnswerAwaited()) return;
  // A run in its session leader's process group was started by no shell
  // that keeps jobs: a terminal window or script(1) ran it, itself or
  // through a shell running one command. The session ends with it, so
  // nothing reads the terminal after it and an answer still on its way
  // harms no one: it is not waited for. A shell that reads commands from
  // the terminal runs each in a process group of its own.
  if (getpgrp() == getsid(0)) return;
  TerminalReader terminal;
  // In the background the terminal is the shell's: the answer goes there.
  if (!inForegroundOf(terminal.fd())) return;
  takeLateReplyRaw(terminal.fd(), lateReply.deadline);
}

}  // namespace

bool lateAnswerAwaited() noexcept {
  // Past its time, an answer is no longer the run's to take.
  if (lateReply.answer != nullptr && millisecondsNow() >= lateReply.deadline) {
    lateReply.answer = nullptr;
  }
  return lateReply.answer != nullptr;
}

void takeLateAnswerSoFar(int fd) {
  if (lateAnswerAwaited()) takeLateReplyRaw(fd, millisecondsNow());
}

bool lateAnswerTaken(int fd, char first) {
  // What begins as the terminal's answer is read as far as it goes on as
  // one: the whole answer is taken, and the wait for the key goes on;
  // anything else is a key, whose bytes read so far are part of it.
  if (!lateAnswerAwaited()) return false;
  CursorAnswer& answer = *lateReply.answer;
  CursorAnswer::Step step = answer.take(first);
  while (step == CursorAnswer::Step::Part) {
    const std::optional<char> byte = nextByte(fd, lateReply.deadline);
    if (!byte) break;
    step = answer.take(*byte);
  }
  if (step != CursorAnswer::Step::Whole) return false;
  lateReply.answer = nullptr;
  return true;
}

// --- The console's seam -----------------------------------------------------

bool PosixConsoleHost::outputIsTerminal() {
  if (!isTerminal(kOutput)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::optional<TerminalSize> PosixConsoleHost::terminalSize() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

std::optional<TerminalPosition> PosixConsoleHost::queryCursorPosition(
    std::string_view question, CursorAnswer& answer) {
  if (answersLate) return std::nullopt;
  TerminalReader terminal;
  // A run in the background leaves the terminal's mode alone: changing it
  // would stop the run until it is brought to the foreground.
  if (!inForegroundOf(terminal.fd())) return std::nullopt;
  const RawTerminal raw(terminal.fd());
  if (!raw.raw()) return std::nullopt;
  // Keys typed ahead, a line begun included (which only the raw mode
  // counts), are the shell's: the reply would come behind them and reading
  // it would take them. The question is not asked then.
  int pending = 0;
  if (ioctl(terminal.fd(), FIONREAD, &pending) != 0 || pending != 0) {
    return std::nullopt;
  }
  return askCursorPosition(terminal.fd(), question, answer);
}

void PosixConsoleHost::awaitLateAnswer() {
  awaitLateReply();
  // The run is done with the terminal: the console's CursorAnswer is no
  // longer the host's to use.
  lateReply.answer = nullptr;
}

void PosixConsoleHost::lookForLateAnswer() {
  if (!lateAnswerAwaited()) return;
  // A look costs a change of mode and back: a few a second are enough.
  constexpr long long kLookInterval = 20;
  const long long now = millisecondsNow();
  if (now - lateReplyLook < kLookInterval) return;
  lateReplyLook = now;
  TerminalReader terminal;
  if (!inForegroundOf(terminal.fd())) return;
  takeLateReplyRaw(terminal.fd(), now);
}

void PosixConsoleHost::writeTerminal(std::string_view bytes) {
  writeAll(kOutput, bytes);
}

void PosixConsoleHost::writeOutput(std::string_view bytes) {
  writeAll(kOutput, bytes);
}

bool PosixConsoleHost::outputIsConsole() {
  return isTerminal(kOutput);
}

void PosixConsoleHost::writeStandardOutput(std::string_view bytes) {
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
  if (giveBack_.empty() && takeAgain_.empty()) {
    clearTerminalRestoreSequence();
  } else {
    setTerminalRestoreSequence(kOutput, giveBack_, takeAgain_);
  }
}

bool PosixConsoleHost::terminalDisturbed() {
  return takeTerminalDisturbed();
}

bool PosixConsoleHost::terminalResized() {
  return takeTerminalResized();
}

bool PosixConsoleHost::terminalInForeground() {
  const bool foreground = inForegroundOf(kOutput);
  // Brought to the foreground (a shell sends no SIGCONT to a run that goes
  // on in the background), the run sets its own mode again.
  if (foreground && !std::exchange(wasForeground_, true)) takeModeAgainNow();
  if (!foreground) wasForeground_ = false;
  return foreground;
}

std::chrono::nanoseconds PosixConsoleHost::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace feldor
