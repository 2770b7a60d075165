/*
 * Answers a console's questions from public fields that a test sets, and records what is written
 * in others that the test reads afterwards. Window size and foreground can also change by
 * themselves, driven by how often they are asked about, so the number of calls matters.
 */
#include "support/fake_console_host.h"

#include <new>
#include <utility>

namespace feldor::testing_support {

FakeConsoleHost FakeConsoleHost::terminal(int columns, int rows, int row,
                                          int column) {
  FakeConsoleHost host;
  host.isTerminal = true;
  host.isConsole = true;
  host.size = TerminalSize{columns, rows};
  if (row != 0) host.startCursor = TerminalPosition{row, column};
  return host;
}

std::optional<TerminalPosition> FakeConsoleHost::queryCursorPosition(
    std::string_view /*question*/, CursorAnswer& /*answer*/) {
  ++cursorQuestions;
  return startCursor;
}

bool FakeConsoleHost::outputIsTerminal() {
  // Thrown before anything is answered, as is the failure in writeOutput, which therefore leaves
  // the counts untouched.
  if (questionRunsOutOfMemory) throw std::bad_alloc();
  return isTerminal;
}

bool FakeConsoleHost::terminalResized() {
  // Reported once, then cleared; such a look does not advance `resizeLooks_`.
  if (std::exchange(resized, false)) return true;
  if (windowChanges.empty() || changeEvery <= 0) return false;
  // With `changeEvery` 3 and two sizes, looks 3, 6 and 9 take sizes 0, 1 and 0.
  if (++resizeLooks_ % changeEvery != 0) return false;
  size = windowChanges[static_cast<std::size_t>(windowChangesMade) %
                       windowChanges.size()];
  ++windowChangesMade;
  startCursor = TerminalPosition{size->rows, 1};
  return true;
}

bool FakeConsoleHost::terminalInForeground() {
  if (toggleForegroundEvery > 0 &&
      ++foregroundLooks_ % toggleForegroundEvery == 0) {
    inForeground = !inForeground;
  }
  return inForeground;
}

void FakeConsoleHost::writeTerminal(std::string_view bytes) {
  ++terminalWrites;
  terminalByteCount += static_cast<long long>(bytes.size());
  // The counts above include bytes that are lost or not kept.
  if (!terminalFails && !countOnly) terminalBytes += bytes;
}

void FakeConsoleHost::writeOutput(std::string_view bytes) {
  if (outputRunsOutOfMemory) throw std::bad_alloc();
  ++outputWrites;
  outputByteCount += static_cast<long long>(bytes.size());
  if (outputSink) outputSink(bytes);
  if (!outputFails && !countOnly) outputBytes += bytes;
}

void FakeConsoleHost::writeStandardOutput(std::string_view bytes) {
  if (beforeStandardOutput) beforeStandardOutput();
  if (events != nullptr) events->push_back("out:" + std::string(bytes));
  if (!outputFails) standardOutput += bytes;
}

std::chrono::nanoseconds FakeConsoleHost::now() {
  if (realClock) return std::chrono::steady_clock::now().time_since_epoch();
  // Steps before answering: from 0 with a tick of 5, the first reading is 5.
  clock += tick;
  return clock;
}

}  // namespace feldor::testing_support
