#include "support/fake_console_host.h"

namespace feldor::testing_support {

FakeConsoleHost FakeConsoleHost::terminal(int columns, int rows, int row,
                                          int column) {
  FakeConsoleHost host;
  host.isTerminal = true;
  host.size = TerminalSize{columns, rows};
  if (row != 0) host.startCursor = TerminalPosition{row, column};
  return host;
}

std::optional<TerminalPosition> FakeConsoleHost::queryCursorPosition() {
  ++cursorQuestions;
  return startCursor;
}

void FakeConsoleHost::writeTerminal(std::string_view bytes) {
  ++terminalWrites;
  if (!terminalFails) terminalBytes += bytes;
}

void FakeConsoleHost::writeOutput(std::string_view bytes) {
  ++outputWrites;
  if (!outputFails) outputBytes += bytes;
}

std::chrono::nanoseconds FakeConsoleHost::now() {
  clock += tick;
  return clock;
}

}  // namespace feldor::testing_support
