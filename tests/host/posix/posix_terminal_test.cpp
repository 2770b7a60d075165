// The POSIX terminal seams called directly, each in a child process of its
// own: what a signal that ends the run writes; the cursor question, the
// hidden keys and the key prompt on a terminal of the child's own, also
// with the calls under them failing (support/posix/system_faults.h).
#include "host/posix/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "host/posix/posix_host.h"
#include "host/posix/posix_signals.h"
#include "runtime/console/cursor_report.h"
#include "support/posix/system_faults.h"

namespace feldor {
namespace {

using testing_support::systemFaults;

// --- The note a signal writes as it ends the run ----------------------------

struct NoteCase {
  const char* name;
  std::string output;
  std::string error;
  std::size_t outputKept;
  std::size_t errorKept;

  friend void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }
};

class EndingNoteTest : public testing::TestWithParam<NoteCase> {};

TEST_P(EndingNoteTest, IsWrittenByTheSignalThatEndsTheRun) {
  const NoteCase& c = GetParam();
  int out[2];
  int err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close_range(STDERR_FILENO + 1, ~0U, 0);
    clearTerminalModes();
    clearTerminalRestoreSequence();
    signal(SIGTERM, SIG_DFL);
    installTerminalSignalHandlers();
    setEndingNoteForSignals(c.output, c.error);
    raise(SIGTERM);
    _exit(1);
  }
  close(out[1]);
  close(err[1]);
  // The error text may not fit in the pipe: both are read as they come.
  std::string error;
  std::string output;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&output, &error};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, 10000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char bytes[4096];
      const ssize_t got = read(fds[i].fd, bytes, sizeof bytes);
      if (got > 0) {
        sinks[i]->append(bytes, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(output, c.output.substr(0, c.outputKept));
  EXPECT_EQ(error, c.error.substr(0, c.errorKept));
}

INSTANTIATE_TEST_SUITE_P(
    Notes, EndingNoteTest,
    testing::Values(
        NoteCase{"Both", "\r\n", "feldor: a hint\n", 2, 15},
        NoteCase{"ErrorOnly", "", "feldor: a hint\n", 0, 15},
        NoteCase{"OutputOnly", "\r\n", "", 2, 0},
        NoteCase{"Neither", "", "", 0, 0},
        NoteCase{"LongestOutput", std::string(16, 'o'), "e", 16, 1},
        NoteCase{"OutputOnePastTheLongest", std::string(17, 'o'), "e", 16, 1},
        NoteCase{"LongestError", "o", std::string(16384, 'e'), 1, 16384},
        NoteCase{"ErrorOnePastTheLongest", "o", std::string(16385, 'e'), 1,
                 16384}),
    [](const testing::TestParamInfo<NoteCase>& tested) {
      return std::string(tested.param.name);
    });

// --- The key prompt and hidden keys on a terminal ---------------------------

bool echoes(int fd) {
  termios mode{};
  return tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

// How a child on a terminal of its own ended: its exit status (100 + n
// after signal n), and whether the terminal echoes then.
struct ChildEnd {
  int result = -1;
  bool echoes = false;
};

// Who runs the body on the terminal: the session's leader, as a program a
// terminal window starts itself; a process the leader started and waits
// for in its own process group, as a shell running one command starts it;
// or one in a process group of its own in the terminal's foreground, as an
// interactive shell starts a job.
enum class Runner : std::uint8_t { Leader, OneCommand, UnderShell };

// Runs the body to its exit status in a child of the session's leader,
// which then exits with that status; as a job, the child takes a process
// group of its own and the terminal's foreground, as a shell that keeps
// jobs gives them.
int underShell(const std::function<int()>& body, bool asJob) {
  const pid_t child = fork();
  if (child < 0) return 121;
  if (child == 0) {
    if (asJob) {
      signal(SIGTTOU, SIG_IGN);
      if (setpgid(0, 0) != 0 || tcsetpgrp(STDIN_FILENO, getpid()) != 0) {
        _exit(123);
      }
      signal(SIGTTOU, SIG_DFL);
    }
    _exit(body());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 122;
}

// Runs `body` in a child whose controlling terminal, on standard input,
// output and error, is a fresh pseudo terminal; `drive` plays the
// terminal's other side meanwhile.
ChildEnd onOwnTerminal(const std::function<int()>& body,
                       const std::function<void(int, pid_t)>& drive,
                       Runner runner = Runner::Leader) {
  ChildEnd end;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return end;
  const std::string slave = ptsname(master);
  const pid_t child = fork();
  if (child < 0) return end;
  if (child == 0) {
    close(master);
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR);
    if (terminal < 0) _exit(120);
    ioctl(terminal, TIOCSCTTY, 0);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      dup2(terminal, fd);
    }
    close_range(STDERR_FILENO + 1, ~0U, 0);
    clearTerminalModes();
    _exit(runner == Runner::Leader
              ? body()
              : underShell(body, runner == Runner::UnderShell));
  }
  drive(master, child);
  // A child that never ends is ended after a while.
  int status = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) kill(child, SIGKILL);
    usleep(1000);
  }
  end.result = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  end.echoes = echoes(master);
  close(master);
  return end;
}

// Reads from the terminal's other side until `byte` comes.
void waitForByte(int master, char byte) {
  char got = 0;
  while (got != byte) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0 || read(master, &got, 1) <= 0) return;
  }
}

// Reads from the terminal's other side until `text` has come; false when
// the child's side closes or a second passes first.
bool waitForText(int master, std::string_view text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    pollfd ready{master, POLLIN, 0};
    char bytes[256];
    if (poll(&ready, 1, 1000) <= 0) return false;
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return false;
    got.append(bytes, static_cast<std::size_t>(n));
  }
  return true;
}

bool sameMode(const termios& one, const termios& other) {
  return one.c_lflag == other.c_lflag && one.c_iflag == other.c_iflag &&
         one.c_oflag == other.c_oflag && one.c_cc[VMIN] == other.c_cc[VMIN] &&
         one.c_cc[VTIME] == other.c_cc[VTIME];
}

// A system call that fails: the nth from the plan on (and every later one,
// `onward`) with `error`; no call named, none.
struct Fault {
  const char* call;
  int nth;
  int error;
  bool onward;

  void plan() const {
    if (call[0] != '\0') systemFaults().plan(call, nth, error, onward);
  }
};

// --- The cursor question ---------------------------------------------------

// Asks the cursor question as the console does. The scanner that follows
// the answer lives as long as the child, as the console's does the run.
std::optional<TerminalPosition> askCursor(ConsoleHost& host) {
  static CursorReportScanner answer;
  return host.queryCursorPosition(kCursorQuestion, answer);
}

std::optional<TerminalPosition> askCursor() {
  PosixConsoleHost host;
  return askCursor(host);
}

struct QueryCase {
  const char* name;
  Fault fault;
  bool asked;     // the question reaches the terminal
  bool answered;  // its answer (row 5, column 1) is taken

  friend void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.name; }
};

class CursorQueryTest : public testing_support::SystemFaultsTest,
                        public testing::WithParamInterface<QueryCase> {};

// Whatever fails, the terminal's mode afterwards is the one before, and
// nothing is left published for the signal handlers.
TEST_P(CursorQueryTest, AnswersOrNotAndLeavesTheModeAsItWas) {
  const QueryCase& c = GetParam();
  bool asked = false;
  const ChildEnd end = onOwnTerminal(
      [&] {
        termios before{};
        tcgetattr(STDIN_FILENO, &before);
        c.fault.plan();
        const auto position = askCursor();
        systemFaults().clear();
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        if (!sameMode(before, after)) return 90;
        if (publishedTerminalModes().fd != -1) return 91;
        if (!position) return 0;
        return position->row * 10 + position->column;
      },
      [&](int master, pid_t) {
        asked = waitForText(master, "\x1b[6n");
        if (asked) (void)!write(master, "\x1b[5;1R", 6);
      });
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(end.result, c.answered ? 51 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CursorQueryTest,
    testing::Values(
        QueryCase{"None", {"", 0, 0, false}, true, true},
        // The terminal's own name is unknown or does not open: standard
        // output is read instead.
        QueryCase{"TerminalUnnamed", {"ttyname", 1, ENODEV, false}, true, true},
        QueryCase{
            "TerminalNameDoesNotOpen", {"open", 1, EACCES, false}, true, true},
        QueryCase{
            "ForegroundUnknown", {"tcgetpgrp", 1, ENOTTY, false}, false, false},
        QueryCase{"ModeUnread", {"tcgetattr", 1, EIO, false}, false, false},
        QueryCase{"ModeUnset", {"tcsetattr", 1, EIO, false}, false, false},
        QueryCase{"TypedAheadUncounted",
                  {"ioctl:FIONREAD", 1, EIO, false},
                  false,
                  false},
        QueryCase{"WaitInterrupted", {"poll", 1, EINTR, false}, true, true},
        QueryCase{
            "WaitInterruptedThroughout", {"poll", 1, EINTR, true}, true, false},
        QueryCase{"WaitFails", {"poll", 1, ENOMEM, false}, true, false},
        QueryCase{"ReadInterrupted", {"read", 1, EINTR, false}, true, true},
        QueryCase{"ReadFails", {"read", 1, EIO, false}, true, false}),
    [](const testing::TestParamInfo<QueryCase>& tested) {
      return std::string(tested.param.name);
    });

// --- The answer that comes late ---------------------------------------------

// Milliseconds since `start`.
long long msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - start)
      .count();
}

// The bytes left to read on the child's terminal, read raw.
std::string leftToRead() {
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::string left;
  char bytes[64];
  for (ssize_t got; (got = read(STDIN_FILENO, bytes, sizeof bytes)) > 0;) {
    left.append(bytes, static_cast<std::size_t>(got));
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &before);
  return left;
}

// An answer begun within the short wait is read to its end, however long
// its rest takes.
TEST(LateAnswerTest, AnswerBegunInTimeIsReadToItsEnd) {
  const ChildEnd end = onOwnTerminal(
      [] {
        const auto position = askCursor();
        if (!position) return 1;
        return position->row * 10 + position->column;
      },
      [](int master, pid_t) {
        if (!waitForText(master, "\x1b[6n")) return;
        (void)!write(master, "\x1b[5;", 4);
        usleep(600'000);
        (void)!write(master, "1R", 2);
      });
  EXPECT_EQ(end.result, 51);
}

// Late, the answer is taken at the end of the run, with what came before
// it; a key typed after it stays for the shell. The terminal is not asked
// again meanwhile.
TEST(LateAnswerTest, AnswerAfterTheWaitIsTakenAtTheEnd) {
  int questions = 0;
  const ChildEnd end = onOwnTerminal(
      [] {
        PosixConsoleHost host;
        if (askCursor(host)) return 1;
        if (!lateAnswerAwaited()) return 2;
        if (askCursor(host)) return 3;  // not asked again
        writeAll(STDOUT_FILENO, "?");
        host.awaitLateAnswer();
        if (lateAnswerAwaited()) return 4;
        return leftToRead() == "ls\n" ? 0 : 5;
      },
      [&](int master, pid_t) {
        std::string got;
        while (got.find('?') == std::string::npos) {
          pollfd ready{master, POLLIN, 0};
          char bytes[64];
          if (poll(&ready, 1, 5000) <= 0) return;
          const ssize_t n = read(master, bytes, sizeof bytes);
          if (n <= 0) return;
          got.append(bytes, static_cast<std::size_t>(n));
        }
        for (std::size_t at = 0; (at = got.find("\x1b[6n", at)) != got.npos;
             ++at) {
          ++questions;
        }
        usleep(300'000);
        (void)!write(master, "x\x1b[5;1R", 7);
        usleep(100'000);
        (void)!write(master, "ls\n", 3);
      },
      Runner::UnderShell);
  EXPECT_EQ(end.result, 0);
  EXPECT_EQ(questions, 1);
}

// Late, the answer is no key at the prompt: the wait goes on to the key,
// which is taken whole.
TEST(LateAnswerTest, AnswerAtTheKeyIsNoKey) {
  const ChildEnd end = onOwnTerminal(
      [] {
        if (askCursor()) return 1;
        PosixProcess process;
        const auto started = std::chrono::steady_clock::now();
        writeAll(STDOUT_FILENO, "?");
        process.discardPendingKeys();
        if (process.waitForKey() != KeyWait::Pressed) return 2;
        if (msSince(started) < 500) return 3;  // the answer did not end it
        if (lateAnswerAwaited()) return 4;
        return leftToRead().empty() ? 0 : 5;
      },
      [](int master, pid_t) {
        waitForByte(master, '?');
        usleep(200'000);
        (void)!write(master, "\x1b[5;1R", 6);
        usleep(400'000);
        (void)!write(master, "\x1b[A", 3);
      });
  EXPECT_EQ(end.result, 0);
}

// A terminal that never answers: as a job of a shell, which reads the
// terminal next, the end of the run waits for the answer no longer than its
// time, a few seconds after the question; leading the session, or started
// by a shell that runs one command and ends with it, nothing reads the
// terminal after the run, which ends at once.
struct NeverAnsweredCase {
  const char* name;
  Runner runner;
  long long earliestEnd;  // milliseconds after the question
  long long latestEnd;

  friend void PrintTo(const NeverAnsweredCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class NeverAnsweredTest : public testing::TestWithParam<NeverAnsweredCase> {};

TEST_P(NeverAnsweredTest, EndWaitsOnlyForWhoReadsNext) {
  const NeverAnsweredCase& c = GetParam();
  const ChildEnd end = onOwnTerminal(
      [&] {
        const auto asked = std::chrono::steady_clock::now();
        PosixConsoleHost host;
        if (askCursor(host)) return 1;
        // The short wait, then on.
        const long long waited = msSince(asked);
        if (waited < 190 || waited > 400) return 2;
        host.awaitLateAnswer();
        const long long ended = msSince(asked);
        if (ended < c.earliestEnd || ended > c.latestEnd) return 3;
        return 0;
      },
      [](int, pid_t) {}, c.runner);
  EXPECT_EQ(end.result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runners, NeverAnsweredTest,
    testing::Values(
        NeverAnsweredCase{"UnderShell", Runner::UnderShell, 2900, 3600},
        NeverAnsweredCase{"SessionLeader", Runner::Leader, 190, 500},
        NeverAnsweredCase{"OneCommand", Runner::OneCommand, 190, 500}),
    [](const testing::TestParamInfo<NeverAnsweredCase>& tested) {
      return std::string(tested.param.name);
    });

// --- Hidden keys -------------------------------------------------------------

struct HideCase {
  const char* name;
  Fault fault;
  bool hidden;

  friend void PrintTo(const HideCase& c, std::ostream* out) { *out << c.name; }
};

class HideKeysTest : public testing_support::SystemFaultsTest,
                     public testing::WithParamInterface<HideCase> {};

// Keys stay shown when the terminal's mode cannot be read or set, or the
// terminal cannot be told for the same on both ends; the handlers then
// have no mode to put back, and showing the keys again changes nothing.
TEST_P(HideKeysTest, HidesOnlyWhenTheModeIsSet) {
  const HideCase& c = GetParam();
  const ChildEnd end = onOwnTerminal(
      [&] {
        PosixProcess process;
        c.fault.plan();
        process.hideTypedKeys();
        systemFaults().clear();
        if (echoes(STDIN_FILENO) == c.hidden) return 1;
        if ((publishedTerminalModes().fd == STDIN_FILENO) != c.hidden) {
          return 2;
        }
        process.showTypedKeys();
        if (!echoes(STDIN_FILENO)) return 3;
        return publishedTerminalModes().fd == -1 ? 0 : 4;
      },
      [](int, pid_t) {});
  EXPECT_EQ(end.result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HideKeysTest,
    testing::Values(
        HideCase{"None", {"", 0, 0, false}, true},
        HideCase{"InputUnknown", {"fstat", 1, EIO, false}, false},
        HideCase{"OutputUnknown", {"fstat", 2, EIO, false}, false},
        HideCase{"ForegroundUnknown", {"tcgetpgrp", 1, ENOTTY, false}, false},
        HideCase{"ModeUnread", {"tcgetattr", 1, EIO, false}, false},
        HideCase{"ModeUnset", {"tcsetattr", 1, EIO, false}, false}),
    [](const testing::TestParamInfo<HideCase>& tested) {
      return std::string(tested.param.name);
    });

// --- The key --------------------------------------------------------------

struct KeyCase {
  const char* name;
  Fault fault;
  bool waits;  // for the key typed after a while, else it ends at once
  bool whole;  // all of the key is taken

  friend void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }
};

class WaitForKeyTest : public testing_support::SystemFaultsTest,
                       public testing::WithParamInterface<KeyCase> {};

// The key is an arrow, whose escape sequence comes byte by byte: all of it
// is taken, and none is left for whoever reads the terminal next; the
// terminal has its mode back. A wait for the key that fails ends it, a key
// read that fails ends it with the key, and a failed read of the rest
// leaves what comes after it.
TEST_P(WaitForKeyTest, TakesTheWholeKeyAndGivesTheModeBack) {
  const KeyCase& c = GetParam();
  const ChildEnd end = onOwnTerminal(
      [&] {
        termios before{};
        tcgetattr(STDIN_FILENO, &before);
        PosixProcess process;
        c.fault.plan();
        const auto started = std::chrono::steady_clock::now();
        writeAll(STDOUT_FILENO, "?");
        process.waitForKey();
        const auto waited = std::chrono::steady_clock::now() - started;
        systemFaults().clear();
        if ((waited >= std::chrono::milliseconds(50)) != c.waits) return 1;
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        if (!sameMode(before, after)) return 2;
        if (publishedTerminalModes().fd != -1) return 3;
        if (!c.whole) return 0;
        // What is left of the key, read raw.
        termios raw = before;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        char left[8];
        const ssize_t got = read(STDIN_FILENO, left, sizeof left);
        tcsetattr(STDIN_FILENO, TCSANOW, &before);
        return got == 0 ? 0 : 4;
      },
      [&](int master, pid_t) {
        if (!waitForText(master, "?")) return;
        usleep(100'000);
        for (const char byte : {'\x1b', '[', 'A'}) {
          (void)!write(master, &byte, 1);
          usleep(5'000);
        }
      });
  EXPECT_EQ(end.result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WaitForKeyTest,
    testing::Values(
        KeyCase{"None", {"", 0, 0, false}, true, true},
        KeyCase{"KeyWaitInterrupted", {"poll", 1, EINTR, false}, true, true},
        KeyCase{"KeyWaitFails", {"poll", 1, ENOMEM, false}, false, false},
        KeyCase{"KeyReadInterrupted", {"read", 1, EINTR, false}, true, true},
        KeyCase{"KeyReadFails", {"read", 1, EIO, false}, true, false},
        KeyCase{"RestWaitInterrupted", {"poll", 2, EINTR, false}, true, true},
        KeyCase{"RestReadInterrupted", {"read", 2, EINTR, false}, true, true},
        KeyCase{"RestReadFails", {"read", 2, EIO, false}, true, false},
        KeyCase{"RestWaitFails", {"poll", 2, ENOMEM, false}, true, false}),
    [](const testing::TestParamInfo<KeyCase>& tested) {
      return std::string(tested.param.name);
    });

// --- Writing to a terminal or pipe -----------------------------------------

class WriteAllTest : public testing_support::SystemFaultsTest {};

// An interrupted write is made again; a failed one ends the text, whose
// rest is lost.
TEST_F(WriteAllTest, ResumesAfterAnInterruptAndStopsAtAFailure) {
  for (const int error : {EINTR, EIO}) {
    SCOPED_TRACE(error);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    systemFaults().plan("write", 1, error);
    writeAll(ends[1], "Processing");
    systemFaults().clear();
    close(ends[1]);
    std::string got;
    char bytes[64];
    for (ssize_t n; (n = read(ends[0], bytes, sizeof bytes)) > 0;) {
      got.append(bytes, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    EXPECT_EQ(got, error == EINTR ? "Processing" : "");
  }
}

// A SIGCONT that finds the terminal's mode changed meanwhile comes after a
// stop the run could not see (the shell set its own mode): the terminal is
// taken again, the run's mode and all. One that finds the run's own mode
// changes nothing.
class ContinueTest : public testing::TestWithParam<bool> {};

TEST_P(ContinueTest, TakesTheTerminalAgainOnlyAfterAnotherMode) {
  const bool changed = GetParam();
  const ChildEnd end = onOwnTerminal(
      [&] {
        installTerminalSignalHandlers();
        PosixProcess process;
        process.hideTypedKeys();
        const unsigned before = terminalRetakes();
        // Waits for the signal, which the other side sends after it has
        // set the mode (or not); held back until then.
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGCONT);
        sigprocmask(SIG_BLOCK, &held, nullptr);
        writeAll(STDOUT_FILENO, "?");
        sigset_t none;
        sigemptyset(&none);
        sigsuspend(&none);
        const bool retaken = terminalRetakes() == before + 1;
        if (retaken != changed) return 1;
        if (echoes(STDIN_FILENO)) return 2;  // the run's mode again
        process.showTypedKeys();
        return echoes(STDIN_FILENO) ? 0 : 3;
      },
      [&](int master, pid_t child) {
        waitForByte(master, '?');
        if (changed) {
          termios shells{};
          tcgetattr(master, &shells);
          shells.c_lflag |= ECHO;
          tcsetattr(master, TCSANOW, &shells);
        }
        kill(child, SIGCONT);
      });
  EXPECT_EQ(end.result, 0);
  EXPECT_TRUE(end.echoes);
}

INSTANTIATE_TEST_SUITE_P(Modes, ContinueTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& tested) {
                           return tested.param ? "Changed" : "Unchanged";
                         });

// Hiding keys twice gives back the user's mode, not the hidden one.
TEST(TypedKeysTest, HiddenTwiceAreShownAgainOnce) {
  const ChildEnd end = onOwnTerminal(
      [] {
        PosixProcess process;
        process.hideTypedKeys();
        if (echoes(STDIN_FILENO)) return 1;
        process.hideTypedKeys();
        process.showTypedKeys();
        return echoes(STDIN_FILENO) ? 0 : 2;
      },
      [](int, pid_t) {});
  EXPECT_EQ(end.result, 0);
}

// A key awaited while typed keys are hidden: afterwards they are still
// hidden, and a signal would give back the user's mode, not the hidden
// one; shown again, the user's mode is back.
TEST(TypedKeysTest, KeyAwaitedWhileHiddenKeepsThemHidden) {
  const ChildEnd end = onOwnTerminal(
      [] {
        PosixProcess process;
        process.hideTypedKeys();
        writeAll(STDOUT_FILENO, "?");
        process.waitForKey();
        if (echoes(STDIN_FILENO)) return 1;
        const PublishedModes modes = publishedTerminalModes();
        if (modes.fd != STDIN_FILENO) return 2;
        if ((modes.given.c_lflag & ECHO) == 0) return 3;
        if ((modes.ours.c_lflag & ECHO) != 0) return 4;
        if ((modes.ours.c_lflag & ICANON) == 0) return 4;
        process.showTypedKeys();
        if (!echoes(STDIN_FILENO)) return 5;
        return publishedTerminalModes().fd == -1 ? 0 : 6;
      },
      [](int master, pid_t) {
        waitForByte(master, '?');
        (void)!write(master, "k", 1);
      });
  EXPECT_EQ(end.result, 0);
}

// Keys shown again before the key prompt: after the key nothing is left
// for the handlers to put back or set again.
TEST(TypedKeysTest, KeyAwaitedAfterShowingThemLeavesNoModePublished) {
  const ChildEnd end = onOwnTerminal(
      [] {
        PosixProcess process;
        process.hideTypedKeys();
        process.showTypedKeys();
        writeAll(STDOUT_FILENO, "?");
        process.waitForKey();
        if (!echoes(STDIN_FILENO)) return 1;
        return publishedTerminalModes().fd == -1 ? 0 : 2;
      },
      [](int master, pid_t) {
        waitForByte(master, '?');
        (void)!write(master, "k", 1);
      });
  EXPECT_EQ(end.result, 0);
}

// A signal that ends the run while it awaits a key with typed keys hidden
// gives back the user's mode.
TEST(TypedKeysTest, SignalAtTheKeyWhileHiddenGivesTheUsersModeBack) {
  const ChildEnd end = onOwnTerminal(
      [] {
        installTerminalSignalHandlers();
        PosixProcess process;
        process.hideTypedKeys();
        writeAll(STDOUT_FILENO, "?");
        process.waitForKey();
        return 0;
      },
      [](int master, pid_t child) {
        waitForByte(master, '?');
        // The child reads the key by now, or soon: the signal waits for it.
        usleep(50'000);
        kill(child, SIGTERM);
      });
  EXPECT_EQ(end.result, 100 + SIGTERM);
  EXPECT_TRUE(end.echoes);
}

}  // namespace
}  // namespace feldor
