// feldor: converts BOOKMARK.HTM in the current directory into FELDOR.HTM.
#include <span>

#include "host/posix/posix_host.h"
#include "program/feldor_run.h"

int main(int argc, char** argv) {
  feldor::PosixProcess process;
  feldor::PosixFileServices files;
  feldor::PosixConsoleHost console;
  const std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
  // Linux gives a program started with no arguments at all an empty name
  // (argc 1) since 5.18; argc is 0 only on older kernels.
  return feldor::runFeldor({files, console, process},
                           arguments.subspan(argc > 0 ? 1 : 0));
}
