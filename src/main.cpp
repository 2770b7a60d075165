// feldor: converts BOOKMARK.HTM in the current directory into FELDOR.HTM.
#include <new>
#include <string_view>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/failure_hint.h"
#include "host/posix/posix_console_host.h"
#include "host/posix/posix_file_services.h"
#include "host/posix/posix_process.h"
#include "program/command_line.h"
#include "runtime/run/termination.h"

int main(int argc, char** argv) {
  feldor::PosixProcess process;
  try {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0),
                                                  argv + argc);
    if (const auto status = feldor::answerCommandLine(arguments, process)) {
      return *status;
    }
  } catch (const std::bad_alloc&) {
    // With no memory to look at its arguments the program runs as without
    // them; the run's own start-up then reports the lack of memory.
  }

  feldor::PosixFileServices files;
  feldor::PosixConsoleHost console;
  // The program's variables outlive the run, so that the hint after a
  // failure can look at the line the run stopped on.
  feldor::ProgramState state;
  return feldor::runProgram(
      {files, console, process},
      [&state](feldor::Runtime& runtime) {
        feldor::runConversion(runtime, state);
      },
      [&state](const feldor::RunFailure& failure) {
        return feldor::failureHint(failure, state);
      });
}
