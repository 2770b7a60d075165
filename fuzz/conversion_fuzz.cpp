// Runs the whole conversion over the fuzz input as BOOKMARK.HTM, with the
// files in memory, once with standard output redirected to nowhere and once
// on a terminal whose window changes size during the run. Every input must
// end the run normally or with a RunError, give back all of its string
// space, and close every file it opened; the window changes neither the
// outcome nor the page.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "convert/conversion_run.h"
#include "runtime/console/console.h"
#include "runtime/files/channel_table.h"
#include "runtime/run/run.h"
#include "runtime/text/string_space.h"
#include "support/fake_console_host.h"
#include "support/fake_file_services.h"

using feldor::testing_support::FakeConsoleHost;
using feldor::testing_support::FakeFileServices;

namespace {

struct Outcome {
  int error = 0;  // the RunError's number, or 0
  std::optional<std::string> page;
};

// One conversion of `input` with the console on `host`.
Outcome convert(const std::string& input, FakeConsoleHost& host) {
  using namespace feldor;
  FakeFileServices files;
  files.addFile("BOOKMARK.HTM", input);
  Outcome outcome;
  {
    ScopedStringSpace space;
    {
      ChannelTable channels(files);
      Console console(host);
      console.start();
      Runtime runtime{channels, console};
      try {
        ProgramState state;
        runConversion(runtime, state);
        channels.closeAll();
      } catch (const RunError& error) {
        outcome.error = error.number();
        channels.closeAll();
      }
      console.flushOutput();
      console.restore();
    }
    if (space.space().used() != 0) std::abort();
  }
  if (files.openHandles() != 0) std::abort();
  if (files.exists("FELDOR.HTM")) outcome.page = files.contents("FELDOR.HTM");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Standard output redirected, its bytes dropped.
  FakeConsoleHost redirected;
  redirected.outputFails = true;
  redirected.tick = std::chrono::nanoseconds(1000);
  const Outcome piped = convert(input, redirected);

  // On a terminal whose window starts with one row and then changes size,
  // through tiny and tall ones, while the run goes to the background and
  // back: the same outcome and the same page.
  FakeConsoleHost terminal = FakeConsoleHost::terminal(80, 1, 1);
  terminal.countOnly = true;
  terminal.tick = std::chrono::milliseconds(20);
  terminal.windowChanges = {{1, 1}, {80, 2}, {300, 300}, {3, 3}, {80, 25}};
  terminal.changeEvery = 2;
  terminal.toggleForegroundEvery = 5;
  const Outcome drawn = convert(input, terminal);
  if (drawn.error != piped.error || drawn.page != piped.page) std::abort();
  return 0;
}
