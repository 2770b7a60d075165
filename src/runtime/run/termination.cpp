#include "runtime/run/termination.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "runtime/run/memory_reserve.h"

namespace feldor {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kModuleName = "FELDOR  ";
constexpr std::string_view kPrompt = "Hit any key to return to system";
constexpr int kNormalStatus = 0;
constexpr int kMaxCloseAttempts = 256;

// Gives the screen back; out of memory on the way, it gives back what it
// can, for the run is ending anyway.
void restoreConsole(Console& console) noexcept {
  try {
    console.consoleRestore();
  } catch (const std::bad_alloc&) {
  }
}

// Everything the end of a run touches.
class RunEnd {
 public:
  RunEnd(Process& process, FileServices& files, Console& console,
         ChannelTable& channels, bool promptAllowed, const FailureHint& hint)
      : process_(process),
        files_(files),
        console_(console),
        channels_(channels),
        promptAllowed_(promptAllowed),
        hint_(hint) {}

  // The normal end: the files are closed, the console is given back.
  int endProgram() {
    channels_.closeAll();
    console_.consoleRestore();
    return kNormalStatus;
  }

  // The fatal error report of `error`, then the end of the run. A failure
  // while the files are closed is reported the same way; the channel that
  // failed is already released, so the closing goes on with the others.
  int reportFatalError(const RunError& error) {
    try {
      console_.flushOutput();
    } catch (const std::bad_alloc&) {
      // What the console still held is lost; the report still comes.
    }
    writeReport(error);
    // Each failure releases one channel, so this ends; the bound only
    // guards against a channel that would fail for ever.
    for (int attempt = 0; attempt < kMaxCloseAttempts; ++attempt) {
      try {
        channels_.closeAll();
        break;
      } catch (const RunError& closeError) {
        writeReport(closeError);
      } catch (const std::bad_alloc&) {
        writeReport(
            RunError(kOutOfMemory, ErrorAddress::of(CallSite::current())));
      }
    }
    if (promptAllowed_) {
      // The prompt reads the key its own way, from the user's mode.
      process_.showTypedKeys();
      promptForKey();
    }
    restoreConsole(console_);
    writeHint(error);
    return error.number();
  }

 private:
  // The program's explanation of the error, as one line on standard error.
  // It only adds to the report: when it cannot be made, nothing is written.
  void writeHint(const RunError& error) {
    if (!hint_) return;
    try {
      std::string line =
          hint_(RunFailure(error, channels_, files_.currentDirectory()));
      if (line.empty()) return;
      line += '\n';
      process_.writeStandardError(line);
    } catch (const std::bad_alloc&) {
    } catch (const RunError&) {
    }
  }

  void writeReport(const RunError& error) {
    const FatalReport report(error);
    // The report starts and ends with a line end; each one moves the
    // console's cursor a line, as it moves the terminal's.
    const std::string_view line = report.text().substr(
        kLineEnd.size(), report.text().size() - 2 * kLineEnd.size());
    lineEnd();
    text(line);
    lineEnd();
  }

  // Each text written straight to standard output moves the console's
  // cursor as it moves the terminal's.
  void text(std::string_view bytes) {
    process_.writeStandardOutput(bytes);
    console_.reportText(bytes);
  }
  void lineEnd() {
    process_.writeStandardOutput(kLineEnd);
    console_.reportLineStep();
  }

  void promptForKey() {
    lineEnd();
    text(kPrompt);
    process_.pauseBeforePrompt();
    process_.discardPendingKeys();
    process_.waitForKey();
    lineEnd();
  }

  Process& process_;
  FileServices& files_;
  Console& console_;
  ChannelTable& channels_;
  bool promptAllowed_;
  const FailureHint& hint_;
};

// The end of a run that failed before the program's first step.
int reportStartupFailure(Process& process, int number) {
  process.writeStandardOutput(kLineEnd);
  process.writeStandardOutput(errorMessage(number));
  process.writeStandardOutput(kLineEnd);
  return number;
}

}  // namespace

FatalReport::FatalReport(const RunError& error) {
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", error.address().segment,
                error.address().offset);
  for (const std::string_view part :
       {kLineEnd, errorMessage(error.number()), std::string_view(" in "),
        std::string_view("module "), kModuleName,
        std::string_view(" at address "), std::string_view(address),
        kLineEnd}) {
    const std::size_t taken = std::min(part.size(), kMaxLength - length_);
    std::memcpy(bytes_ + length_, part.data(), taken);
    length_ += taken;
  }
}

std::string fatalErrorReport(const RunError& error) {
  return std::string(FatalReport(error).text());
}

int runProgram(const Host& host, const ProgramSteps& steps,
               const FailureHint& hint) {
  Process& process = host.process;
  process.start();
  process.prepareSignals();
  const MemoryReserve reserve;
  if (!reserve.held()) return reportStartupFailure(process, kOutOfMemory);

  // Start-up: the console's start step, the console flags and the pool for
  // texts and channel buffers. Running out of memory here ends the run
  // before the program's first step.
  std::optional<Console> console;
  std::optional<ChannelTable> channels;
  bool promptAllowed = false;
  try {
    console.emplace(host.console);
    console->consoleStart();
    promptAllowed =
        process.standardOutputIsConsole() && process.standardInputIsConsole();
    StringSpace::current();
    channels.emplace(host.files);
  } catch (const std::bad_alloc&) {
    if (console) restoreConsole(*console);
    return reportStartupFailure(process, kOutOfMemory);
  }

  // While the program reads, what the console holds is shown once it has
  // been held long enough, whether the input keeps the run waiting or not.
  struct WaitHook {
    FileServices& files;
    ~WaitHook() { files.whileWaiting({}); }
  } waitHook{host.files};
  host.files.whileWaiting([&console] { console->flushIfDue(); });

  // Keys typed while the run draws on the terminal stay unseen; the
  // terminal's mode is given back at every end, after the console.
  struct TypedKeys {
    Process& process;
    ~TypedKeys() { process.showTypedKeys(); }
  } typedKeys{process};
  if (console->route() == ConsoleRoute::Screen) process.hideTypedKeys();

  RunEnd end(process, host.files, *console, *channels, promptAllowed, hint);
  Runtime runtime{*channels, *console};
  try {
    steps(runtime);
    return end.endProgram();
  } catch (const RunError& error) {
    return end.reportFatalError(error);
  } catch (const std::bad_alloc&) {
    return end.reportFatalError(
        RunError(kOutOfMemory, ErrorAddress::of(CallSite::current())));
  }
}

}  // namespace feldor
