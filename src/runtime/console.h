// The console: a logical cursor on a text screen, and one progress line
// redrawn in place. Output takes one of two routes, chosen once at start:
// drawn on the screen when standard output is the console, or written as
// bytes to standard output when it is redirected.
#pragma once

#include <cstdint>

#include "runtime/byte_string.h"
#include "runtime/console_host.h"
#include "runtime/numbers.h"
#include "runtime/run_error.h"

namespace feldor {

enum class ConsoleRoute { Screen, Stream };

class Console {
 public:
  explicit Console(ConsoleHost& host);

  // Start step: chooses the route, adopts the geometry, reads the cursor.
  void consoleStart();

  template <TextOperand Text>
  void consoleWriteLine(Text&& text);
  template <TextOperand Text>
  void consoleWrite(Text&& text);
  void consoleWriteNumberLine(Single value);

  // The row on which the next printable character would appear.
  std::int16_t cursorRow() const;

  // Raises 5 "Illegal function call" for a position outside the screen.
  void moveCursor(std::int16_t row, std::int16_t column,
                  CallSite where = CallSite::current());

  // Restore step: gives the screen cursor back.
  void consoleRestore();

  // Everything the console holds reaches the screen or standard output now:
  // called before anything else writes to standard output and before the
  // program waits for a key.
  void flushOutput();

  // The error report wrote a line end straight to the terminal: the logical
  // cursor makes the same line step.
  void reportLineStep();

  ConsoleRoute route() const;
};

// The console number text of a single: sign position and number.
ByteString formatSingle(Single value);

}  // namespace feldor
