// Gives the terminal back when a signal ends the run. The program adds no
// break handling of its own: SIGINT, SIGTERM, SIGHUP and SIGQUIT keep their
// default effect, but first the terminal is put right (cursor shown,
// scrolling region reset, terminal mode restored). Everything the handler
// needs is prepared ahead, so it uses only async-signal-safe calls.
#pragma once

#include <termios.h>

#include <string_view>

namespace feldor {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT, and ignores
// SIGPIPE so that a failed write to standard output is only a failed write.
void installTerminalSignalHandlers();

// The bytes to send to `fd` should a signal end the run now (at most 256).
// Called whenever they change; an empty text means nothing to send.
void setTerminalRestoreSequence(int fd, std::string_view bytes) noexcept;
void clearTerminalRestoreSequence() noexcept;

// A terminal mode to put back on `fd` should a signal end the run while the
// program has the terminal in another mode.
void setTerminalModeToRestore(int fd, const termios& mode) noexcept;
void clearTerminalModeToRestore() noexcept;

// What the handler does, callable directly so that it can be tested.
void restoreTerminalNow() noexcept;

}  // namespace feldor
