// The conversion run: converts BOOKMARK.HTM in the current directory into
// FELDOR.HTM there, showing one progress line redrawn in place.
#pragma once

#include "convert/program_state.h"
#include "runtime/run/run.h"

namespace feldor {

// The whole conversion, from the two empty console lines to the pass of the
// last line, on a state that outlives it, so that what it held when an
// error ended the run can still be looked at; `state` starts as a fresh
// ProgramState. The first RunError raised by any operation ends it; the
// end of the run, which closes both files, is the caller's.
void runConversion(Runtime& runtime, ProgramState& state);

// The start of the run on the console: two empty lines, and the progress
// row fixed on the row above the one the cursor then stands on.
void startProgress(Console& console, ProgramState& state);

// Blanks the progress row and writes the count on it; the line end leaves
// the cursor at column 1 of the row below.
void showProgress(Console& console, const ProgramState& state);

// One counting step of the main loop: a single that stops growing at
// 16,777,216, where adding 1 no longer changes it.
void countLine(ProgramState& state);

}  // namespace feldor
