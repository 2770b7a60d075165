// The program's run, from its command line to its exit status: the only
// place where a RunError of the program's steps is caught.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "convert/program_state.h"
#include "host/host.h"
#include "runtime/run/run.h"

namespace feldor {

// The program's own steps, from its first step to its last; the end of
// the run closes the files.
using RunSteps = std::function<void(Runtime&)>;

// The program's explanation of the error that ended its run, for the user:
// one line of text, or several parted by line ends, without a line end
// after the last; empty for none.
using FailureHint = std::function<std::string(const RunFailure&)>;

// What the program has to say after a run that ended normally: lines of
// text without their line ends, none for nothing.
using EndNotes = std::function<std::vector<std::string>()>;

// Starts the run on the host, runs the steps and ends the run: normally,
// with exit status 0, or through the fatal error report of the first
// RunError (running out of memory is error 7), with that error's number as
// the exit status. After a fatal error, once the console is given back, the
// hint (when there is one and it has something to say) goes to standard
// error as a line of its own; after the normal end, the notes do, each a
// line of its own. Returns the exit status.
int runSteps(const Host& host, const RunSteps& steps,
             const FailureHint& hint = {}, const EndNotes& notes = {});

// The conversion as the program runs it: on `state`, which outlives the
// run so that the hint after a failure can look at the line it stopped on;
// after a normal end, what the run lost is told. Either way, a page written
// without its locks is said so last.
int runConversionWithHint(const Host& host, ProgramState& state);

// The whole program: the arguments (the program's name left out) are
// answered first; unless they asked for help or the version, the
// conversion runs. Returns the exit status.
int runFeldor(const Host& host, std::span<char* const> arguments);

}  // namespace feldor
