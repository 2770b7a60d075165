// Makes the console calls of a conversion run, with no files, through the
// run's own progress steps: two empty lines, then COUNT redraws of the
// progress line one row above the cursor, then the restore step. With
// HOLD_MS it shows the last redraw and waits that long before the restore
// step, so that a test can look at the screen mid-run or end the run with
// a signal.
//
//   console_driver COUNT [HOLD_MS]
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "convert/conversion_run.h"
#include "host/posix/posix_host.h"
#include "runtime/console/console.h"

int main(int argc, char** argv) {
  using namespace feldor;
  const long count = argc > 1 ? std::atol(argv[1]) : 3;
  const long holdMilliseconds = argc > 2 ? std::atol(argv[2]) : 0;

  PosixProcess().prepareSignals();
  PosixConsoleHost host;
  Console console(host);
  console.start();
  try {
    ProgramState state;
    startProgress(console, state);
    for (long line = 0; line < count; ++line) {
      countLine(state);
      showProgress(console, state);
    }
  } catch (const RunError& error) {
    console.flushOutput();
    console.writeReportLineEnd();
    console.writeReportText("error " + std::to_string(error.number()));
    console.writeReportLineEnd();
  }
  if (holdMilliseconds > 0) {
    console.flushOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMilliseconds));
  }
  console.restore();
  return 0;
}
