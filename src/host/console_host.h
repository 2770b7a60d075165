// The console's seam to the operating system: what standard output is, the
// size of the terminal window, where the terminal's cursor stands at start,
// writing bytes to the terminal or to standard output, and the clock that
// paces the output.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace feldor {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// 1-based, as the terminal reports it.
struct TerminalPosition {
  int row = 0;
  int column = 0;
};

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // True when standard output is an interactive terminal that understands
  // cursor control (TERM is set and is not "dumb").
  virtual bool outputIsTerminal() = 0;

  // The window size of the terminal of standard output, if it tells.
  virtual std::optional<TerminalSize> terminalSize() = 0;

  // Asks the terminal where its cursor stands; nothing when it does not
  // answer in time.
  virtual std::optional<TerminalPosition> queryCursorPosition() = 0;

  // Sends bytes to the terminal, all of them unless the terminal is gone.
  virtual void writeTerminal(std::string_view bytes) = 0;

  // Writes bytes to redirected standard output; a failure is ignored.
  virtual void writeOutput(std::string_view bytes) = 0;

  // The bytes that put the terminal right should a signal end or stop the
  // run now; empty when nothing needs putting right.
  virtual void setTerminalRestore(std::string_view bytes) = 0;

  // The bytes that take the terminal again when a stopped run goes on;
  // empty when there is nothing to take.
  virtual void setTerminalRetake(std::string_view /*bytes*/) {}

  // True once after the terminal was given away and taken again (the run
  // was stopped and went on): what it shows is no longer known.
  virtual bool terminalDisturbed() { return false; }

  // A monotonic clock.
  virtual std::chrono::nanoseconds now() = 0;
};

}  // namespace feldor
