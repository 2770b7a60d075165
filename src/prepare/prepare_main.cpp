// feldor-prepare: rewrites a bookmark export into the form feldor converts
// whole, from a file or standard input to standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "prepare/prepare_command.h"

namespace {

// Serves the command from file descriptors 0, 1 and 2 and from files opened by name, holding no
// state between calls.
class PosixPrepareIo final : public feldor::prepare::PrepareIo {
 public:
  std::optional<std::string> readAll(std::string_view name,
                                     std::string& error) override {
    const bool standardInput = name == "-";
    // The name is copied because open needs a terminating zero byte, which a string_view does not
    // promise.
    const int fd =
        standardInput ? 0 : ::open(std::string(name).c_str(), O_RDONLY);
    if (fd < 0) {
      error = std::strerror(errno);
      return std::nullopt;
    }
    std::string bytes;
    std::vector<char> block(1 << 16);
    while (true) {
      const ssize_t count = ::read(fd, block.data(), block.size());
      // A signal can interrupt a read before any byte arrives; that is no failure, so it is tried
      // again.
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        // The reason is taken before close, which may change errno.
        error = std::strerror(errno);
        if (!standardInput) ::close(fd);
        return std::nullopt;
      }
      if (count == 0) break;
      bytes.append(block.data(), static_cast<std::size_t>(count));
    }
    if (!standardInput) ::close(fd);
    return bytes;
  }

  bool writeOutput(std::string_view bytes, std::string& error) override {
    return writeAll(1, bytes, error);
  }

  void writeError(std::string_view bytes) override {
    std::string ignored;
    writeAll(2, bytes, ignored);
  }

 private:
  // One write may take only part of the bytes: if 4 of 10 are taken, the loop goes on with the
  // other 6.
  static bool writeAll(int fd, std::string_view bytes, std::string& error) {
    while (!bytes.empty()) {
      const ssize_t count = ::write(fd, bytes.data(), bytes.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        error = std::strerror(errno);
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> given(argv, static_cast<std::size_t>(argc));
  std::vector<std::string_view> arguments;
  // The program's name is skipped only when there is one, as a subspan from 1 of an empty span is
  // undefined. The views point into argv, which outlives the run.
  for (char* const argument : given.subspan(argc > 0 ? 1 : 0)) {
    arguments.emplace_back(argument);
  }
  PosixPrepareIo io;
  return feldor::prepare::runPrepareCommand(arguments, io);
}
