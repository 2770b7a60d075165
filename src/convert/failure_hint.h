// The line that tells the user, after a failed run, what went wrong in the
// terms of the files and lines they know, and what to do about it.
#pragma once

#include <string>
#include <string_view>

#include "convert/program_state.h"
#include "runtime/run/run.h"

namespace feldor {

// "feldor: " and the explanation of the failure, without a line end: the
// file and, for the input, the line it happened on; for an input with LF
// line ends or with lines too long to hold, the command that mends it.
std::string failureHint(const RunFailure& failure, const ProgramState& state);

// The same, with the input known by `input`: what the channel table keeps
// of the input channel, or of an input never opened.
std::string failureHint(const RunFailure& failure, const ProgramState& state,
                        const ChannelRecord& input);

// "feldor: " and the note that the page was written without the locks
// that keep another run out, and why, without a line end; empty when it
// had them (or needed none).
std::string pageLockNote(const ChannelRecord& page);

// `name` as one word of a POSIX shell command line: as it stands when it
// holds only letters, digits, ".", "_", "-" and "/", else in single quotes.
std::string shellWord(std::string_view name);

}  // namespace feldor
