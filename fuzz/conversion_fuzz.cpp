// Runs the whole conversion over the fuzz input as BOOKMARK.HTM, with the
// files in memory and standard output redirected to nowhere. Every input
// must end the run normally or with a RunError, give back all of its string
// space, and close every file it opened.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace feldor;
  FakeFileServices files;
  files.addFile("BOOKMARK.HTM",
                std::string(reinterpret_cast<const char*>(data), size));
  // Standard output redirected, its bytes dropped.
  FakeConsoleHost host;
  host.outputFails = true;
  host.tick = std::chrono::nanoseconds(1000);
  {
    ScopedStringSpace space;
    {
      ChannelTable channels(files);
      Console console(host);
      console.start();
      Runtime runtime{channels, console};
      try {
        runConversion(runtime);
        channels.closeAll();
      } catch (const RunError&) {
        channels.closeAll();
      }
      console.flushOutput();
    }
    if (space.space().used() != 0) std::abort();
  }
  if (files.openHandles() != 0) std::abort();
  return 0;
}
