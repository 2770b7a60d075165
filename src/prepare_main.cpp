// feldor-prepare: rewrites a bookmark export into the form feldor converts
// whole, from a file or standard input to a file or standard output.
#include <span>
#include <string_view>
#include <vector>

#include "host/posix/posix_prepare_io.h"
#include "prepare/prepare_command.h"

int main(int argc, char** argv) {
  feldor::endPrepareWhenMemoryRunsOut();
  const std::span<char* const> given(argv, static_cast<std::size_t>(argc));
  std::vector<std::string_view> arguments;
  // Linux gives a program started with no arguments at all an empty name
  // (argc 1) since 5.18; argc is 0 only on older kernels.
  for (char* const argument : given.subspan(argc > 0 ? 1 : 0)) {
    arguments.emplace_back(argument);
  }
  feldor::PosixPrepareIo io;
  return feldor::prepare::runPrepareCommand(arguments, io);
}
