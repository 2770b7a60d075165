#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/posix_host.h"
#include "host/posix/posix_signals.h"
#include "host/posix/posix_terminal.h"

namespace feldor {

// --- The process's seam: standard streams, typed keys, the key prompt --------

namespace {

// After the first byte of a key press, how long the terminal may take to
// send the rest of it (an arrow, a function key or an Alt key sends an
// escape sequence).
constexpr int kKeyRestMilliseconds = 30;

bool inputIsTerminalOfOutput() {
  struct stat input {};
  struct stat output {};
  return isTerminal(STDIN_FILENO) && fstat(STDIN_FILENO, &input) == 0 &&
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

int openRetried(const char* name, int flags) {
  int opened;
  do {
    opened = open(name, flags);
  } while (opened < 0 && errno == EINTR);
  return opened;
}

}  // namespace

PosixProcess::PosixProcess() : retakesAtPrompt_(terminalRetakes()) {}

void PosixProcess::start() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // F_GETFD fails only for a descriptor that is not open, with EBADF.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, the lower ones being open.
    int opened =
        openRetried("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Without /dev/null the number is still taken, by a descriptor that
    // neither reads nor writes: no file of the run gets a standard number,
    // where what goes to standard output or error would end up in it.
    if (opened < 0) opened = openRetried("/", O_PATH);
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
  return inputIsTerminalOfOutput();
}

bool PosixProcess::inputInForeground() {
  return inForegroundOf(STDIN_FILENO);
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

void PosixProcess::setEndingNote(std::string_view toOutput,
                                 std::string_view toError) {
  setEndingNoteForSignals(toOutput, toError);
}

void PosixProcess::pauseBeforePrompt() {
  // A stop from here on ends the wait for the key once the run goes on.
  retakesAtPrompt_ = terminalRetakes();
  timespec pause{0, 100'000'000};
  // The pause is a valid one: nanosleep fails only when a signal comes.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void PosixProcess::discardPendingKeys() {
  // From the background a flush would stop the run.
  if (!inForegroundOf(STDIN_FILENO)) return;
  // A late answer among the keys is thrown away with them, and no longer
  // awaited.
  takeLateAnswerSoFar(STDIN_FILENO);
  tcflush(STDIN_FILENO, TCIFLUSH);
}

KeyWait PosixProcess::readKey() {
  for (;;) {
    if (terminalRetakes() != retakesAtPrompt_) {
      return inForegroundOf(STDIN_FILENO) ? KeyWait::Interrupted
                                          : KeyWait::Background;
    }
    // A stop interrupts the wait, which read would resume by itself.
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, -1);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return KeyWait::Pressed;
    char key = 0;
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0 && lateAnswerTaken(STDIN_FILENO, key)) continue;
    // The whole key press is the program's: none of it reaches the shell.
    if (got > 0) readRestOfKey();
    return KeyWait::Pressed;
  }
}

KeyWait PosixProcess::waitForKey() {
  // A change of mode from the background would stop the run.
  if (!inForegroundOf(STDIN_FILENO)) return KeyWait::Background;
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
  const KeyWait outcome = readKey();
  if (isTerminal) {
    // Stopped and sent on in the background, the run gave the mode back
    // when it stopped.
    if (inForegroundOf(STDIN_FILENO)) {
      tcflush(STDIN_FILENO, TCIFLUSH);
      tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    if (keysHidden_) {
      setTerminalModes(STDIN_FILENO, givenMode_, hiddenMode_);
    } else {
      clearTerminalModes();
    }
  }
  return outcome;
}

}  // namespace feldor
