/*
 * Readies the standard descriptors and signals for a run, then serves its console output and key
 * prompt through POSIX calls. The start step belongs before any file is opened, since a file could
 * otherwise be given number 0, 1 or 2. The class keeps no state of its own between calls.
 */
#include "runtime/posix_process.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/terminal_signals.h"
#include "runtime/write_all.h"

namespace feldor {

void PosixProcess::start() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // Only EBADF shows that the descriptor is closed.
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

void PosixProcess::pauseBeforePrompt() {
  timespec pause{0, 100'000'000};
  // An interrupted nanosleep stores the time left in pause, so the retry sleeps just the remainder
  // of the 100 ms.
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
    // Without ICANON a key arrives before Enter is pressed; VMIN 1 with VTIME 0 blocks until one
    // byte comes.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Registered before the mode changes and cleared after it is put back, so the saved mode is on
    // record throughout.
    setTerminalModeToRestore(STDIN_FILENO, saved);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char key = 0;
  // End of input returns 0 and ends the wait too.
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (isTerminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    clearTerminalModeToRestore();
  }
}

}  // namespace feldor
