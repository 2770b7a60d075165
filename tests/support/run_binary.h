// Runs a built program the way a user would: in a given directory, with the
// arguments given (none by default), standard input from /dev/null and
// standard output sent to a pipe, and gives back what it wrote there and
// how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace feldor::testing_support {

struct BinaryResult {
  int exitStatus = -1;  // the status passed to exit, or -1
  int termSignal = 0;   // the signal that ended it, or 0
  std::string standardOutput;
  std::string standardError;
};

struct ProgramOptions {
  std::vector<std::string> environment;  // "NAME=value" pairs to add
  long fileSizeLimit = -1;               // RLIMIT_FSIZE in bytes, or -1
  std::vector<std::string> arguments;    // after the program's name
  long addressSpaceLimit = -1;           // RLIMIT_AS in bytes, or -1
  // Standard descriptors left closed, as `<&-` or `>&-` leaves them; what
  // goes to a closed standard output or error is not seen.
  std::vector<int> closedDescriptors;
};

BinaryResult runBinary(const std::filesystem::path& program,
                       const std::filesystem::path& directory,
                       const ProgramOptions& options = {});

// The built feldor executable.
std::filesystem::path feldorBinary();

}  // namespace feldor::testing_support
