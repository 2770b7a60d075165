// Runs the whole conversion in the test process, the way the program runs
// it (see support/whole_run.h), and gives back what a test of the
// conversion looks at: the RunError that ended it, the page, what reached
// standard output through the console, and the string space left in use.
#pragma once

#include <optional>
#include <string>

#include "runtime/text/string_space.h"
#include "support/whole_run.h"

namespace feldor::conversion_cases {

struct InProcessRun : testing_support::WholeRun {
  int error = 0;                    // the RunError that ended it, or 0
  std::optional<std::string> page;  // FELDOR.HTM, when it exists
  std::string console;              // what the console wrote
  int stringSpaceLeftInUse = -1;    // after the run and the closing
};

// `input` is BOOKMARK.HTM, if any; `existingOutput` FELDOR.HTM before the
// run, if any.
inline void convertInProcess(
    InProcessRun& run, const std::optional<std::string>& input,
    const std::optional<std::string>& existingOutput = std::nullopt,
    int stringSpace = StringSpace::kFullCapacity) {
  if (input) run.files.addFile("BOOKMARK.HTM", *input);
  if (existingOutput) run.files.addFile("FELDOR.HTM", *existingOutput);
  run.stringSpaceCapacity = stringSpace;
  testing_support::runWholeConversion(run);
  run.error = run.status;
  run.page = run.WholeRun::page();
  run.console = run.WholeRun::console.outputBytes;
  run.stringSpaceLeftInUse = run.stringSpaceInUse;
}

}  // namespace feldor::conversion_cases
