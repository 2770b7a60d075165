/*
 * Keeps a terminal mode and a byte sequence prepared in static storage for a signal handler to put
 * back. The setters fill the plain data first and publish it last through an atomic, where -1
 * means nothing to restore. The handler then raises the signal again under its default effect.
 */
#include "runtime/terminal_signals.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "runtime/write_all.h"

namespace feldor {

namespace {

constexpr std::size_t kMaxSequence = 256;

struct Sequence {
  int fd = -1;
  std::size_t length = 0;
  char bytes[kMaxSequence];
};

// Two slots: the handler reads the one published last while the other is
// being filled.
Sequence sequences[2];
std::atomic<int> publishedSequence{-1};

termios savedMode;
std::atomic<int> savedModeFd{-1};

void handleSignal(int signalNumber) {
  restoreTerminalNow();
  signal(signalNumber, SIG_DFL);
  // The signal is blocked while its handler runs, so this one is delivered once the handler
  // returns.
  raise(signalNumber);
}

}  // namespace

void installTerminalSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = handleSignal;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction previous {};
    sigaction(signalNumber, nullptr, &previous);
    // A signal that the parent set to be ignored stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
}

void setTerminalRestoreSequence(int fd, std::string_view bytes) noexcept {
  const int current = publishedSequence.load();
  // From -1 or 1 this fills slot 0, from 0 slot 1, so the published slot is not overwritten.
  Sequence& next = sequences[current == 0 ? 1 : 0];
  next.fd = fd;
  next.length = std::min(bytes.size(), kMaxSequence);
  std::memcpy(next.bytes, bytes.data(), next.length);
  publishedSequence.store(current == 0 ? 1 : 0);
}

void clearTerminalRestoreSequence() noexcept {
  publishedSequence.store(-1);
}

void setTerminalModeToRestore(int fd, const termios& mode) noexcept {
  // With -1 in place, a signal during the copy skips the mode rather than applying a half-written
  // one.
  savedModeFd.store(-1);
  savedMode = mode;
  savedModeFd.store(fd);
}

void clearTerminalModeToRestore() noexcept {
  savedModeFd.store(-1);
}

void restoreTerminalNow() noexcept {
  const int modeFd = savedModeFd.load();
  if (modeFd >= 0) tcsetattr(modeFd, TCSANOW, &savedMode);
  const int slot = publishedSequence.load();
  // Skips only the bytes; a saved mode is handled separately above.
  if (slot < 0) return;
  const Sequence& sequence = sequences[slot];
  writeAll(sequence.fd, std::string_view(sequence.bytes, sequence.length));
}

}  // namespace feldor
