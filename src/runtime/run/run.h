// The run: what the program's steps work with, and the start and the end
// around them.
//
// A run goes through these operations of `Run`, in this order, each once:
//
//   Run run(host);
//   if (const auto status = run.start()) return *status;   // the start-up
//   try {
//     steps(run.runtime());                // the program's own steps
//     return run.endProgram();             // the normal end
//   } catch (const RunError& error) {
//     return run.reportFatalError(error);  // the end after a failure
//   }
//
// The caller owns the steps and the one place that catches their RunError;
// the Run owns everything the steps work with and every end: the files are
// closed and the console is given back by the end, never by the steps.
// Nothing of a Run is thread-safe: one run at a time, on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "runtime/console/console.h"
#include "runtime/files/channel_table.h"
#include "runtime/run/run_error.h"
#include "runtime/text/string_space.h"

namespace feldor {

// What the program's own steps work with: the channel table and the
// console, both owned by the Run for its whole length.
struct Runtime {
  ChannelTable& channels;
  Console& console;
};

// What the run-time knows of the error that ended a run, gathered for the
// hint that explains it to the user: the error and its cause, the system's
// own words for a failed host call, what the channels went through, and
// the directory the files were looked for in. It refers to the error and
// the channel table; it lives no longer than they do.
class RunFailure {
 public:
  RunFailure(const RunError& error, const ChannelTable& channels,
             std::string directory)
      : error_(error), channels_(channels), directory_(std::move(directory)) {}

  int number() const { return error_.number(); }
  const ErrorCause& cause() const { return error_.cause(); }

  // The system's own words for the failed host call behind the error;
  // empty when no host call reported a failure.
  std::string systemReason() const;
  // Whether the failed host call found no such file or directory.
  bool fileMissing() const;
  // Whether the failed host call found the file held by another program
  // (locked, or busy).
  bool fileHeld() const;

  // What the channel table knows of a channel; null when no file was ever
  // opened on it.
  const ChannelRecord* channel(std::int16_t number) const {
    return channels_.record(number);
  }
  // The channel whose operation failed, or null.
  const ChannelRecord* failedChannel() const {
    return cause().channel == 0 ? nullptr : channel(cause().channel);
  }

  // The current directory's path, or empty when it is not known.
  const std::string& directory() const { return directory_; }

 private:
  const RunError& error_;
  const ChannelTable& channels_;
  std::string directory_;
};

class Run {
 public:
  // Takes nothing yet: the host is asked nothing before `start`.
  explicit Run(const Host& host) noexcept;
  // Gives the typed keys back, after whichever end the run took.
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The start-up, before anything opens a file: the closed standard
  // streams are opened on the null device, the signal handlers installed,
  // a memory reserve for the end taken, the console's start step made, the
  // string space and the channel table set up, typed keys hidden while the
  // screen is drawn. Nothing when the steps may run; otherwise the run has
  // already ended with the short report of running out of memory, and the
  // exit status (7) is given.
  std::optional<int> start();

  // What the steps work with; only after a `start` that gave nothing.
  Runtime& runtime() { return *runtime_; }

  // The normal end: the files are closed (what is still buffered reaches
  // them), the console is given back. Returns the exit status 0. A failure
  // while the files are closed raises its RunError like any step; the
  // caller then ends the run with `reportFatalError`.
  int endProgram();

  // The end after `error`: what the console holds is shown, the fatal
  // error report is written to standard output, the files are closed (each
  // failure on the way reported the same way, the closing going on with
  // the other channels), the key prompt given when standard input and
  // output are both the console and the run is in its foreground (shown
  // again should the run be stopped there and brought back), and the
  // console given back. Never raises.
  // Returns the exit status: the error's number. `note`, when given, is
  // asked once the files are closed, before the key prompt, for the text
  // that a signal ending the run at the prompt writes to standard error.
  int reportFatalError(const RunError& error,
                       const std::function<std::string()>& note = {});

  // What the hint needs to know of `error`, which ended this run.
  RunFailure failure(const RunError& error) const;

 private:
  // A little memory kept back from the start of a run for its end. When
  // the heap runs out, the reserve is given back before std::bad_alloc is
  // thrown, so that throwing it, reporting it and closing the files still
  // find room.
  class MemoryReserve {
   public:
    // Takes the reserve and installs the handler that gives it back when an
    // allocation fails. Not held when even the reserve is not there.
    MemoryReserve() noexcept;
    // Gives the reserve back and puts the previous handler back.
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    bool held() const { return held_; }

   private:
    bool held_ = false;
    bool owner_ = false;
    std::new_handler previous_ = nullptr;
  };

  // Every report goes to standard output through these: the short one of
  // a start-up that failed, the fatal error report and the key prompt.
  int reportStartupFailure(int number);
  void writeReport(const RunError& error);
  void writeReportLine(std::string_view line);
  void writeText(std::string_view bytes);
  void writeLineEnd();
  void promptForKey();

  const Host host_;
  bool promptAllowed_ = false;
  std::optional<MemoryReserve> reserve_;
  std::optional<Console> console_;
  std::optional<ChannelTable> channels_;
  std::optional<Runtime> runtime_;
};

// The text of the fatal error report of one error, from its first line end
// to its last.
std::string fatalErrorReport(const RunError& error);

// The same text laid out in a buffer of its own, so that a report can be
// written when no memory is left.
class FatalReport {
 public:
  explicit FatalReport(const RunError& error);
  std::string_view text() const { return {bytes_, length_}; }

 private:
  static constexpr std::size_t kMaxLength = 128;
  char bytes_[kMaxLength];
  std::size_t length_ = 0;
};

}  // namespace feldor
