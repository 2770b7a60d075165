// feldor-prepare: rewrites a bookmark export into the form feldor converts
// whole, from a file or standard input to standard output.
#include <unistd.h>

#include <span>
#include <string>
#include <vector>

#include "host/posix/posix_host.h"
#include "prepare/prepare_command.h"

namespace {

// The command's files and streams over POSIX.
class PosixPrepareIo final : public feldor::prepare::PrepareIo {
 public:
  std::optional<std::string> readAll(std::string_view name,
                                     std::string& error) override {
    return feldor::readWhole(name, error);
  }

  bool writeOutput(std::string_view bytes, std::string& error) override {
    return feldor::writeWhole(STDOUT_FILENO, bytes, error);
  }

  void writeError(std::string_view bytes) override {
    std::string ignored;
    feldor::writeWhole(STDERR_FILENO, bytes, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> given(argv, static_cast<std::size_t>(argc));
  std::vector<std::string_view> arguments;
  // Linux gives a program started with no arguments at all an empty name
  // (argc 1) since 5.18; argc is 0 only on older kernels.
  for (char* const argument : given.subspan(argc > 0 ? 1 : 0)) {
    arguments.emplace_back(argument);
  }
  PosixPrepareIo io;
  return feldor::prepare::runPrepareCommand(arguments, io);
}
