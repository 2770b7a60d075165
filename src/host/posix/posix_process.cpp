#include "host/posix/posix_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/terminal_signals.h"
#include "host/posix/write_all.h"

namespace feldor {

namespace {

// After the first byte of a key press, how long the terminal may take to
// send the rest of it (an arrow, a function key or an Alt key sends an
// escape sequence).
constexpr int kKeyRestMilliseconds = 30;

bool inputIsTerminalOfOutput() {
  struct stat input {};
  struct stat output {};
  return isatty(STDIN_FILENO) == 1 && fstat(STDIN_FILENO, &input) == 0 &&
         fstat(STDOUT_FILENO, &output) == 0 && S_ISCHR(input.st_mode) &&
         S_ISCHR(output.st_mode) && input.st_rdev == output.st_rdev;
}

// Reads what the terminal sends within a short while of the last byte.
void readRestOfKey() {
  for (;;) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, kKeyRestMilliseconds);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    char bytes[64];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
  }
}

}  // namespace

void PosixProcess::start() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, the lower ones being open.
    int opened;
    do {
      opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void PosixProcess::prepareSignals() {
  installTerminalSignalHandlers();
  // A write beyond the file-size limit fails (EFBIG) and is reported as a
  // full disk, instead of ending the run unreported.
  signal(SIGXFSZ, SIG_IGN);
}

bool PosixProcess::standardInputIsConsole() {
  return isatty(STDIN_FILENO) == 1;
}

bool PosixProcess::standardOutputIsConsole() {
  return isatty(STDOUT_FILENO) == 1;
}

void PosixProcess::writeStandardOutput(std::string_view bytes) {
  writeAll(STDOUT_FILENO, bytes);
}

void PosixProcess::hideTypedKeys() {
  if (keysHidden_ || !inputIsTerminalOfOutput()) return;
  // A run in the background leaves the terminal's mode alone: changing it
  // would stop the run until it is brought to the foreground.
  if (!inForegroundOf(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &givenMode_) != 0) return;
  hiddenMode_ = givenMode_;
  // Lines are still gathered by the terminal, so keys typed ahead wait in
  // its queue for the shell.
  hiddenMode_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  setTerminalModes(STDIN_FILENO, givenMode_, hiddenMode_);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &hiddenMode_) != 0) {
    clearTerminalModes();
    return;
  }
  keysHidden_ = true;
}

void PosixProcess::showTypedKeys() {
  if (!keysHidden_) return;
  keysHidden_ = false;
  // Stopped and sent to the background, the run had given the mode back
  // already. TCSANOW keeps the keys typed ahead.
  if (inForegroundOf(STDIN_FILENO)) {
    tcsetattr(STDIN_FILENO, TCSANOW, &givenMode_);
  }
  clearTerminalModes();
}

void PosixProcess::writeStandardError(std::string_view bytes) {
  writeAll(STDERR_FILENO, bytes);
}

void PosixProcess::pauseBeforePrompt() {
  timespec pause{0, 100'000'000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void PosixProcess::discardPendingKeys() {
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixProcess::waitForKey() {
  termios saved{};
  const bool isTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (isTerminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    setTerminalModes(STDIN_FILENO, keysHidden_ ? givenMode_ : saved, raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char key = 0;
  ssize_t got;
  do {
    got = read(STDIN_FILENO, &key, 1);
  } while (got < 0 && errno == EINTR);
  if (isTerminal) {
    // The whole key press is the program's: none of it reaches the shell.
    if (got > 0) readRestOfKey();
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (keysHidden_) {
      setTerminalModes(STDIN_FILENO, givenMode_, hiddenMode_);
    } else {
      clearTerminalModes();
    }
  }
}

}  // namespace feldor
