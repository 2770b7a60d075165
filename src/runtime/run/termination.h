// The start and the end of a run: the start-up, the normal end, the fatal
// error report with its key prompt, and the exit status.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "runtime/run/run_failure.h"
#include "runtime/run/runtime.h"

namespace feldor {

// The program's own steps, from its first step to the closing of its files.
using ProgramSteps = std::function<void(Runtime&)>;

// The program's explanation of the error that ended its run, for the user:
// one line of text without its line end, or empty for none.
using FailureHint = std::function<std::string(const RunFailure&)>;

// Starts the run on the host, runs the steps and ends the run: normally,
// with exit status 0, or through the fatal error report of the first
// RunError, with that error's number as the exit status. After a fatal
// error, once the console is given back, the hint (when there is one and
// it has something to say) goes to standard error as a line of its own.
// Returns the exit status.
int runProgram(const Host& host, const ProgramSteps& steps,
               const FailureHint& hint = {});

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
