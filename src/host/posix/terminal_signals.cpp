#include "host/posix/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/posix/write_all.h"

namespace feldor {

namespace {

constexpr std::size_t kMaxSequence = 256;

struct Sequence {
  int fd = -1;
  std::size_t giveBackLength = 0;
  char giveBack[kMaxSequence];
  std::size_t takeAgainLength = 0;
  char takeAgain[kMaxSequence];
};

// Two slots: the handler reads the one published last while the other is
// being filled.
Sequence sequences[2];
std::atomic<int> publishedSequence{-1};

termios givenMode;
termios ourMode;
std::atomic<int> modeFd{-1};

std::atomic<bool> disturbed{false};

void handleEndingSignal(int signalNumber) {
  restoreTerminalNow();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void handleStop(int signalNumber);

void installStopHandler() {
  struct sigaction action {};
  action.sa_handler = handleStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

void handleStop(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminalNow();
  // The default action stops the process; it takes effect as soon as the
  // signal is raised and no longer blocked.
  signal(signalNumber, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signalNumber);
  sigset_t previous;
  sigprocmask(SIG_UNBLOCK, &stop, &previous);
  raise(signalNumber);
  // Going on again: SIGCONT's handler has taken the terminal back.
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  installStopHandler();
  errno = savedErrno;
}

void handleContinue(int /*signalNumber*/) {
  const int savedErrno = errno;
  takeTerminalAgainNow();
  errno = savedErrno;
}

}  // namespace

void installTerminalSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = handleEndingSignal;
  sigemptyset(&action.sa_mask);
  auto installUnlessIgnored = [](int signalNumber,
                                 const struct sigaction& handler) {
    struct sigaction previous {};
    sigaction(signalNumber, nullptr, &previous);
    // A signal that the parent set to be ignored stays ignored.
    if (previous.sa_handler == SIG_IGN) return;
    sigaction(signalNumber, &handler, nullptr);
  };
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    installUnlessIgnored(signalNumber, action);
  }
  struct sigaction stop {};
  stop.sa_handler = handleStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  installUnlessIgnored(SIGTSTP, stop);
  struct sigaction resume {};
  resume.sa_handler = handleContinue;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  installUnlessIgnored(SIGCONT, resume);
  signal(SIGPIPE, SIG_IGN);
}

void setTerminalRestoreSequence(int fd, std::string_view giveBack,
                                std::string_view takeAgain) noexcept {
  const int current = publishedSequence.load();
  Sequence& next = sequences[current == 0 ? 1 : 0];
  next.fd = fd;
  next.giveBackLength = std::min(giveBack.size(), kMaxSequence);
  std::memcpy(next.giveBack, giveBack.data(), next.giveBackLength);
  next.takeAgainLength = std::min(takeAgain.size(), kMaxSequence);
  std::memcpy(next.takeAgain, takeAgain.data(), next.takeAgainLength);
  publishedSequence.store(current == 0 ? 1 : 0);
}

void clearTerminalRestoreSequence() noexcept {
  publishedSequence.store(-1);
}

void setTerminalModes(int fd, const termios& given,
                      const termios& ours) noexcept {
  modeFd.store(-1);
  givenMode = given;
  ourMode = ours;
  modeFd.store(fd);
}

void clearTerminalModes() noexcept {
  modeFd.store(-1);
}

bool inForegroundOf(int fd) noexcept {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground == getpgrp();
}

bool takeTerminalDisturbed() noexcept {
  return disturbed.exchange(false);
}

void restoreTerminalNow() noexcept {
  // From the background a change of mode would stop the run instead; the
  // shell in the foreground keeps the terminal's mode its own way.
  const int fd = modeFd.load();
  if (fd >= 0 && inForegroundOf(fd)) tcsetattr(fd, TCSANOW, &givenMode);
  const int slot = publishedSequence.load();
  if (slot < 0) return;
  const Sequence& sequence = sequences[slot];
  writeAll(sequence.fd,
           std::string_view(sequence.giveBack, sequence.giveBackLength));
}

void takeTerminalAgainNow() noexcept {
  // Continued in the background, the run leaves the terminal to the shell;
  // it takes it again when brought to the foreground.
  const int fd = modeFd.load();
  if (fd >= 0 && inForegroundOf(fd)) tcsetattr(fd, TCSANOW, &ourMode);
  const int slot = publishedSequence.load();
  if (slot >= 0) {
    const Sequence& sequence = sequences[slot];
    if (inForegroundOf(sequence.fd)) {
      writeAll(sequence.fd,
               std::string_view(sequence.takeAgain, sequence.takeAgainLength));
    }
  }
  disturbed.store(true);
}

}  // namespace feldor
