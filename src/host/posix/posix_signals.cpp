#include "host/posix/posix_signals.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace feldor {

void writeAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool inForegroundOf(int fd) noexcept {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground == getpgrp();
}

// --- Giving the terminal back when a signal ends or stops the run ----------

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
// How many times the terminal was taken again after the run was stopped.
std::atomic<unsigned> retakes{0};
// Set while the run is stopped by its own handler: the SIGCONT that ends
// the stop finds the terminal as the shell left it. A SIGCONT to a run that
// was not stopped (a shell bringing a run from the background) changes
// nothing by itself: the console notices that it is in the foreground.
std::atomic<bool> stopped{false};
std::atomic<bool> resized{false};

constexpr std::size_t kMaxNoteOutput = 16;
constexpr std::size_t kMaxNoteError = 16384;
char noteOutput[kMaxNoteOutput];
char noteError[kMaxNoteError];
// The note's lengths, set after its bytes; 0 while it is changed.
std::atomic<std::size_t> noteOutputLength{0};
std::atomic<std::size_t> noteErrorLength{0};

void writeEndingNote() {
  const std::size_t outputLength = noteOutputLength.load();
  const std::size_t errorLength = noteErrorLength.load();
  if (outputLength == 0 && errorLength == 0) return;
  writeAll(STDOUT_FILENO, std::string_view(noteOutput, outputLength));
  writeAll(STDERR_FILENO, std::string_view(noteError, errorLength));
}

// What the handlers do: give the terminal back before the run ends or
// stops, and take it again when a stopped run goes on.

void restoreTerminalNow() noexcept {
  // From the background a change of mode would stop the run instead; the
  // shell in the foreground keeps the terminal's mode its own way.
  const int fd = modeFd.load();
  if (fd >= 0 && inForegroundOf(fd)) tcsetattr(fd, TCSANOW, &givenMode);
  const int slot = publishedSequence.load();
  if (slot < 0) return;
  const Sequence& sequence = sequences[slot];
  // From the background the terminal is the shell's, and was given back
  // when the run left the foreground.
  if (!inForegroundOf(sequence.fd)) return;
  writeAll(sequence.fd,
           std::string_view(sequence.giveBack, sequence.giveBackLength));
}

void takeTerminalAgainNow() noexcept {
  // Continued in the background, the run leaves the terminal to the shell;
  // it takes it again when brought to the foreground.
  takeModeAgainNow();
  const int slot = publishedSequence.load();
  if (slot >= 0) {
    const Sequence& sequence = sequences[slot];
    if (inForegroundOf(sequence.fd)) {
      writeAll(sequence.fd,
               std::string_view(sequence.takeAgain, sequence.takeAgainLength));
    }
  }
  disturbed.store(true);
  retakes.fetch_add(1);
}

void handleEndingSignal(int signalNumber) {
  restoreTerminalNow();
  writeEndingNote();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// A handler that blocks no other signal while it runs; with
// `restartCalls`, a system call it interrupts resumes afterwards.
struct sigaction handlerAction(void (*handler)(int), bool restartCalls) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restartCalls ? SA_RESTART : 0;
  return action;
}

void handleStop(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminalNow();
  stopped.store(true);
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
  const struct sigaction again = handlerAction(handleStop, true);
  sigaction(signalNumber, &again, nullptr);
  errno = savedErrno;
}

bool sameMode(const termios& one, const termios& other) {
  return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
         one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
         std::memcmp(one.c_cc, other.c_cc, sizeof one.c_cc) == 0;
}

// Whether the terminal, back in the foreground, no longer has the mode the
// run set: someone else had it meanwhile. So it is after a stop that the
// run could not handle (SIGSTOP, or SIGTTOU and SIGTTIN at their default):
// the shell took the terminal, set its own mode and wrote to it.
bool modeChangedMeanwhile() {
  const int fd = modeFd.load();
  if (fd < 0 || !inForegroundOf(fd)) return false;
  termios now{};
  return tcgetattr(fd, &now) == 0 && !sameMode(now, ourMode);
}

void handleContinue(int /*signalNumber*/) {
  const int savedErrno = errno;
  if (stopped.exchange(false) || modeChangedMeanwhile()) {
    takeTerminalAgainNow();
  } else {
    // Brought to the foreground without a stop of its own (or a second
    // time, after going on in the background): only the mode is set again;
    // the console takes the screen at its next frame.
    takeModeAgainNow();
  }
  errno = savedErrno;
}

void handleResize(int /*signalNumber*/) {
  resized.store(true);
}

}  // namespace

void installTerminalSignalHandlers() {
  auto installUnlessIgnored = [](int signalNumber, void (*handler)(int),
                                 bool restartCalls) {
    struct sigaction previous {};
    sigaction(signalNumber, nullptr, &previous);
    // A signal that the parent set to be ignored stays ignored.
    if (previous.sa_handler == SIG_IGN) return;
    const struct sigaction action = handlerAction(handler, restartCalls);
    sigaction(signalNumber, &action, nullptr);
  };
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    installUnlessIgnored(signalNumber, handleEndingSignal, false);
  }
  installUnlessIgnored(SIGTSTP, handleStop, true);
  installUnlessIgnored(SIGCONT, handleContinue, true);
  installUnlessIgnored(SIGWINCH, handleResize, true);
  signal(SIGPIPE, SIG_IGN);
}

void setEndingNoteForSignals(std::string_view toOutput,
                             std::string_view toError) noexcept {
  noteOutputLength.store(0);
  noteErrorLength.store(0);
  const std::size_t outputLength = std::min(toOutput.size(), kMaxNoteOutput);
  const std::size_t errorLength = std::min(toError.size(), kMaxNoteError);
  if (outputLength > 0) std::memcpy(noteOutput, toOutput.data(), outputLength);
  if (errorLength > 0) std::memcpy(noteError, toError.data(), errorLength);
  noteErrorLength.store(errorLength);
  noteOutputLength.store(outputLength);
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

bool takeTerminalDisturbed() noexcept {
  return disturbed.exchange(false);
}

unsigned terminalRetakes() noexcept {
  return retakes.load();
}

bool takeTerminalResized() noexcept {
  return resized.exchange(false);
}

PublishedModes publishedTerminalModes() noexcept {
  PublishedModes modes;
  modes.fd = modeFd.load();
  if (modes.fd >= 0) {
    modes.given = givenMode;
    modes.ours = ourMode;
  }
  return modes;
}

void republishTerminalModes(const PublishedModes& modes) noexcept {
  if (modes.fd >= 0) {
    setTerminalModes(modes.fd, modes.given, modes.ours);
  } else {
    clearTerminalModes();
  }
}

void takeModeAgainNow() noexcept {
  const int fd = modeFd.load();
  if (fd >= 0 && inForegroundOf(fd)) tcsetattr(fd, TCSANOW, &ourMode);
}

}  // namespace feldor
