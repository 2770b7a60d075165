// The rules that turn bookmark lines into the lines of the output page: a
// folder heading becomes a centred heading, a bookmark a plain link with a
// line break (and its description, when the next line holds one), a
// separator a horizontal rule. Everything else is dropped.
#pragma once

#include "convert/program_state.h"
#include "runtime/run/run.h"

namespace feldor {

// Runs the heading, link and separator rules, in that order, on the line in
// `state.currentLine`. The rules may read further lines from channel 1 and
// write to channel 2; their operations' errors pass through unchanged.
void applyLineRules(Runtime& runtime, ProgramState& state);

}  // namespace feldor
