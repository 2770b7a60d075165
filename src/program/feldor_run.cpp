#include "program/feldor_run.h"

#include <new>
#include <string_view>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/failure_hint.h"
#include "convert/loss_tally.h"
#include "program/command_line.h"

namespace feldor {

namespace {

// The hint, as one line for standard error. It only adds to the report:
// when it cannot be made, it is empty.
std::string hintLine(const Run& run, const RunError& error,
                     const FailureHint& hint) {
  if (!hint) return {};
  try {
    std::string line = hint(run.failure(error));
    if (!line.empty()) line += '\n';
    return line;
  } catch (const std::bad_alloc&) {
  } catch (const RunError&) {
  }
  return {};
}

// The notes, each a line on standard error. Like the hint, they only add
// to the run: when they cannot be made, nothing is written.
void writeNotes(const Host& host, const EndNotes& notes) {
  if (!notes) return;
  try {
    std::string text;
    for (const std::string& line : notes()) text.append(line).append("\n");
    if (!text.empty()) host.process.writeStandardError(text);
  } catch (const std::bad_alloc&) {
  }
}

int endAfter(const Host& host, Run& run, const RunError& error,
             const FailureHint& hint) {
  // The hint is made once the files are closed, before the key prompt, so
  // that a signal at the prompt still writes it.
  std::string line;
  const int status = run.reportFatalError(error, [&] {
    line = hintLine(run, error, hint);
    return line;
  });
  if (!line.empty()) host.process.writeStandardError(line);
  return status;
}

}  // namespace

int runSteps(const Host& host, const RunSteps& steps, const FailureHint& hint,
             const EndNotes& notes) {
  Run run(host);
  if (const auto status = run.start()) return *status;
  try {
    steps(run.runtime());
    const int status = run.endProgram();
    writeNotes(host, notes);
    return status;
  } catch (const RunError& error) {
    return endAfter(host, run, error, hint);
  } catch (const std::bad_alloc&) {
    return endAfter(
        host, run,
        RunError(kOutOfMemory, ErrorAddress::of(CallSite::current())), hint);
  }
}

int runConversionWithHint(const Host& host, ProgramState& state) {
  return runSteps(
      host, [&state](Runtime& runtime) { runConversion(runtime, state); },
      [&state](const RunFailure& failure) {
        std::string lines = failureHint(failure, state);
        if (const ChannelRecord* page = failure.channel(kOutputChannel)) {
          if (const std::string note = pageLockNote(*page); !note.empty()) {
            lines.append("\n").append(note);
          }
        }
        return lines;
      },
      [&state] {
        std::vector<std::string> lines = lossLines(state.losses);
        if (state.page != nullptr) {
          if (std::string note = pageLockNote(*state.page); !note.empty()) {
            lines.push_back(std::move(note));
          }
        }
        return lines;
      });
}

int runFeldor(const Host& host, std::span<char* const> arguments) {
  try {
    const std::vector<std::string_view> words(arguments.begin(),
                                              arguments.end());
    if (const auto status = answerCommandLine(words, host)) {
      return *status;
    }
  } catch (const std::bad_alloc&) {
    // With no memory to look at its arguments the program runs as without
    // them; the run's own start-up then reports the lack of memory.
  }
  // The program's variables outlive the run, so that the hint after a
  // failure can look at the line the run stopped on.
  ProgramState state;
  return runConversionWithHint(host, state);
}

}  // namespace feldor
