// Runs the whole conversion in the test process: the channel table over an
// in-memory file system, the console on a fake host with standard output
// redirected, and a string space of its own.
#pragma once

#include <optional>
#include <string>

#include "convert/conversion_run.h"
#include "runtime/console/console.h"
#include "runtime/files/channel_table.h"
#include "runtime/run/run.h"
#include "runtime/text/string_space.h"
#include "support/fake_console_host.h"
#include "support/fake_file_services.h"

namespace feldor::conversion_cases {

struct InProcessRun {
  int error = 0;                    // the RunError that ended it, or 0
  std::optional<std::string> page;  // FELDOR.HTM, when it exists
  std::string console;              // what reached standard output
  int stringSpaceLeftInUse = -1;    // after the run and the closing
  testing_support::FakeFileServices files;
};

// As the program ends a run: the channels are closed at the end, after a
// RunError too, so that what was written stays.
// `input` is BOOKMARK.HTM, if any; `existingOutput` FELDOR.HTM before the
// run, if any.
inline void convertInProcess(
    InProcessRun& run, const std::optional<std::string>& input,
    const std::optional<std::string>& existingOutput = std::nullopt,
    int stringSpace = StringSpace::kFullCapacity) {
  if (input) run.files.addFile("BOOKMARK.HTM", *input);
  if (existingOutput) run.files.addFile("FELDOR.HTM", *existingOutput);
  testing_support::FakeConsoleHost host;
  {
    ScopedStringSpace space(stringSpace);
    {
      ChannelTable channels(run.files);
      Console console(host);
      console.start();
      Runtime runtime{channels, console};
      try {
        runConversion(runtime);
        channels.closeAll();
      } catch (const RunError& error) {
        run.error = error.number();
        channels.closeAll();
      }
      console.flushOutput();
    }
    run.stringSpaceLeftInUse = space.space().used();
  }
  run.console = host.outputBytes;
  if (run.files.exists("FELDOR.HTM")) {
    run.page = run.files.contents("FELDOR.HTM");
  }
}

}  // namespace feldor::conversion_cases
