// One whole run of the program in the test process, through the real start
// and end of a run: the conversion on the fake file services, a fake
// console host (standard output redirected unless the test makes it a
// terminal) and a fake process, with a string space of its own. The test
// arranges the fakes (files, faults), runs, then looks at them.
//
//   WholeRun run;
//   run.files.addFile("BOOKMARK.HTM", input);
//   run.files.plan({.index = 7, .error = EIO});
//   runWholeConversion(run);
//   EXPECT_EQ(run.status, 57);
#pragma once

#include <optional>
#include <string>

#include "runtime/text/string_space.h"
#include "support/fake_console_host.h"
#include "support/fake_file_services.h"
#include "support/fake_process.h"

namespace feldor::testing_support {

struct WholeRun {
  FakeFileServices files;
  FakeConsoleHost console;
  FakeProcess process;
  // The bytes the run's string space holds.
  int stringSpaceCapacity = StringSpace::kFullCapacity;

  // Seen after the run.
  int status = -1;            // the exit status
  int stringSpaceInUse = -1;  // once everything of the run is gone

  // FELDOR.HTM, when it exists.
  std::optional<std::string> page() const;
};

void runWholeConversion(WholeRun& run);

}  // namespace feldor::testing_support
