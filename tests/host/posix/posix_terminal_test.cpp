// The POSIX terminal seams called directly, each in a child process of its
// own: what a signal that ends the run writes, and the key prompt and the
// hidden keys on a terminal of the child's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include "host/posix/posix_host.h"

namespace feldor {
namespace {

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

// Runs `body` in a child whose controlling terminal, on standard input,
// output and error, is a fresh pseudo terminal; `drive` plays the
// terminal's other side meanwhile.
ChildEnd onOwnTerminal(const std::function<int()>& body,
                       const std::function<void(int, pid_t)>& drive) {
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
    _exit(body());
  }
  drive(master, child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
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
