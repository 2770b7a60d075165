// Gives the terminal back when a signal ends or stops the run, and takes it
// again when the run goes on. The program adds no break handling of its own:
// SIGINT, SIGTERM, SIGHUP and SIGQUIT keep their default effect and SIGTSTP
// still stops the run, but first the terminal is put right (cursor shown,
// scrolling region reset, terminal mode restored). On SIGCONT the program's
// own mode and the sequence that takes the screen again are sent, and what
// the terminal shows counts as lost until the program draws it again.
// Everything the handlers need is prepared ahead, so they use only
// async-signal-safe calls.
#pragma once

#include <termios.h>

#include <string_view>

namespace feldor {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP and
// SIGCONT, and ignores SIGPIPE so that a failed write to standard output is
// only a failed write.
void installTerminalSignalHandlers();

// The bytes to send to `fd` should a signal end or stop the run now, and
// those that take the terminal again when a stopped run goes on (at most 256
// each). Called whenever they change.
void setTerminalRestoreSequence(int fd, std::string_view giveBack,
                                std::string_view takeAgain) noexcept;
void clearTerminalRestoreSequence() noexcept;

// The mode of the terminal on `fd` as the user had it, to put back should a
// signal end or stop the run, and the program's own, to set again when a
// stopped run goes on.
void setTerminalModes(int fd, const termios& given,
                      const termios& ours) noexcept;
void clearTerminalModes() noexcept;

// Whether this process is in the foreground process group of the terminal
// on `fd`: only then may it change the terminal's mode without being
// stopped for it.
bool inForegroundOf(int fd) noexcept;

// True once after the terminal was given away and taken again: what it
// shows is no longer known.
bool takeTerminalDisturbed() noexcept;

// What the handlers do, callable directly so that they can be tested.
void restoreTerminalNow() noexcept;
void takeTerminalAgainNow() noexcept;

}  // namespace feldor
