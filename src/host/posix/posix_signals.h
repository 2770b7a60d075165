// The signals that give the terminal back, and what their handlers share
// with the rest of the POSIX host: the sequences and terminal modes
// published for them, the flags they raise, and the note a signal that
// ends the run writes. Internal to src/host/posix/ (posix_terminal.cpp and
// posix_process.cpp publish and read it, posix_prepare_io.cpp writes with
// writeAll; its tests include it on purpose): nothing above the host layer
// includes it.
//
// The program adds no break handling of its own: SIGINT, SIGTERM, SIGHUP
// and SIGQUIT keep their default effect and SIGTSTP still stops the run,
// but first the terminal is put right (cursor shown, scrolling region
// reset, terminal mode restored). On SIGCONT the program's own mode and the
// sequence that takes the screen again are sent, and what the terminal
// shows counts as lost until the program draws it again; so too after a
// stop the program could not see (SIGSTOP), which it tells by the
// terminal's mode: the shell set its own meanwhile. Everything the handlers
// need is prepared ahead, so they use only async-signal-safe calls.
#pragma once

#include <termios.h>

#include <string_view>

namespace feldor {

// Writes every byte of a text to a descriptor unless the descriptor fails;
// interrupted writes resume. A failure is not reported: what could not be
// written is lost. Only write() is called, so the signal handlers use it too.
void writeAll(int fd, std::string_view bytes) noexcept;

// Whether this process is in the foreground process group of the terminal
// on `fd`: only then may it change the terminal's mode without being
// stopped for it.
bool inForegroundOf(int fd) noexcept;

// Installs the handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP,
// SIGCONT and SIGWINCH (which only notes that the window changed), and ignores
// SIGPIPE so that a failed write to standard output is only a failed write.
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

// The modes published for the handlers, to be put back after a while of
// others.
struct PublishedModes {
  int fd = -1;
  termios given{};
  termios ours{};
};
PublishedModes publishedTerminalModes() noexcept;
void republishTerminalModes(const PublishedModes& modes) noexcept;

// True once after the terminal was given away and taken again: what it
// shows is no longer known.
bool takeTerminalDisturbed() noexcept;

// How many times the terminal has been taken again after a stop of the run.
unsigned terminalRetakes() noexcept;

// True once after the terminal's window changed size (SIGWINCH).
bool takeTerminalResized() noexcept;

// Sets the program's own mode again, when in the foreground: what SIGCONT
// does for a run brought to the foreground without a stop of its own.
void takeModeAgainNow() noexcept;

// What a signal that ends the run writes first, after giving the terminal
// back: bytes to standard output, then to standard error (cut to at most
// 16 bytes and 16 KiB). Empty texts write nothing.
void setEndingNoteForSignals(std::string_view toOutput,
                             std::string_view toError) noexcept;

}  // namespace feldor
