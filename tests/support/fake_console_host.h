// A ConsoleHost for tests, benchmarks and fuzz targets: the route, the
// window size and the start cursor are chosen by its user, the bytes sent to
// standard output and to the terminal are kept (or only counted), and the
// clock moves only when its user moves it, unless the real clock is asked
// for. It can also run out of memory where the user says.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"

namespace feldor::testing_support {

class FakeConsoleHost final : public feldor::ConsoleHost {
 public:
  // Standard output redirected: the Stream route.
  FakeConsoleHost() = default;

  // Standard output a terminal of this size whose cursor stands at (row,
  // column); a row of 0 leaves the cursor question unanswered.
  static FakeConsoleHost terminal(int columns, int rows, int row,
                                  int column = 1);

  bool outputIsTerminal() override;
  std::optional<TerminalSize> terminalSize() override { return size; }
  // Gives `startCursor` as it stands, inside the window or not: the
  // question and the CursorAnswer are not looked at.
  std::optional<TerminalPosition> queryCursorPosition(
      std::string_view question, CursorAnswer& answer) override;
  void writeTerminal(std::string_view bytes) override;
  void writeOutput(std::string_view bytes) override;
  bool outputIsConsole() override { return isConsole; }
  void writeStandardOutput(std::string_view bytes) override;
  void setTerminalRestore(std::string_view bytes) override {
    restoreSequence.assign(bytes);
  }
  void setTerminalRetake(std::string_view bytes) override {
    retakeSequence.assign(bytes);
  }
  bool terminalDisturbed() override { return std::exchange(disturbed, false); }
  bool terminalResized() override;
  bool terminalInForeground() override;
  void awaitLateAnswer() override { ++lateAnswerWaits; }
  void lookForLateAnswer() override { ++lateAnswerLooks; }
  std::chrono::nanoseconds now() override;

  void advance(std::chrono::nanoseconds step) { clock += step; }

  // Chosen by the test.
  bool isTerminal = false;
  // Standard output is a terminal device (set with isTerminal by terminal()).
  bool isConsole = false;
  std::optional<TerminalSize> size;
  std::optional<TerminalPosition> startCursor;
  // Added to the clock each time it is read.
  std::chrono::nanoseconds tick{0};
  // Standard output takes nothing when set; the bytes are lost.
  bool outputFails = false;
  // The terminal takes nothing when set, as when it has gone away.
  bool terminalFails = false;
  // The first question, whether standard output is a terminal, runs out of
  // memory (std::bad_alloc) when set.
  bool questionRunsOutOfMemory = false;
  // Every write to redirected standard output runs out of memory when set.
  bool outputRunsOutOfMemory = false;
  // The bytes are only counted, not kept, when set.
  bool countOnly = false;
  // The steady clock of the system, instead of the one the user moves.
  bool realClock = false;
  // When set, what reaches redirected standard output is also handed to
  // it (for a benchmark, a write to /dev/null).
  std::function<void(std::string_view)> outputSink;

  // When set, each write to standard output at once is also logged here as
  // "out:<bytes>" (a process's events, so that one log has them in order).
  std::vector<std::string>* events = nullptr;
  // Called before each write to standard output at once, to look at the
  // run at that moment.
  std::function<void()> beforeStandardOutput;

  // Seen by the test.
  std::chrono::nanoseconds clock{0};
  // What was written to standard output at once: the report, the prompt,
  // the usage and the version.
  std::string standardOutput;
  std::string outputBytes;    // what reached redirected standard output
  int outputWrites = 0;       // in how many writes
  std::string terminalBytes;  // everything sent to the terminal
  int terminalWrites = 0;
  long long outputByteCount = 0;  // bytes offered to each, kept or not
  long long terminalByteCount = 0;
  std::string restoreSequence;  // what a signal would send now
  std::string retakeSequence;   // what going on after a stop would send
  // Set by the test: the run was stopped and went on.
  bool disturbed = false;
  // Set by the test with a new `size` (and `startCursor`, the cursor the
  // next question finds): the window changed size.
  bool resized = false;
  // Cleared by the test while the run is in the background.
  bool inForeground = true;
  // A window that changes by itself during the run: at every
  // `changeEvery`-th look at whether it changed, the next size of
  // `windowChanges` (in turn, from the first again after the last) takes
  // effect, and the cursor the next question finds is on its last row.
  std::vector<TerminalSize> windowChanges;
  int changeEvery = 0;
  // At every `toggleForegroundEvery`-th look at the foreground, the run
  // goes to the background or comes back from it.
  int toggleForegroundEvery = 0;
  int cursorQuestions = 0;
  // How often the run waited for a late answer of the terminal, and looked
  // for one.
  int lateAnswerWaits = 0;
  int lateAnswerLooks = 0;
  int windowChangesMade = 0;

 private:
  long resizeLooks_ = 0;
  long foregroundLooks_ = 0;
};

}  // namespace feldor::testing_support
