// Starts a built program the way a user's shell would: in a given
// directory, with the arguments given (none by default), standard input
// from /dev/null, standard output and error sent to pipes, no other
// descriptor open and every signal at its default disposition; then gives
// back what it wrote there and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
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
  // Standard output a pipe whose reader has gone before the program
  // starts, as in `feldor | true`.
  bool outputReaderGone = false;
  // Names taken out of the environment the program inherits.
  std::vector<std::string> unsetEnvironment;
  // The program is looked up on PATH when its name has no slash.
  bool searchPath = false;
  // Started with an empty argument list, without even its own name, as
  // execve allows.
  bool noArguments = false;
  // System calls that fail, as FELDOR_SYSTEM_FAULTS plans them
  // (support/posix/system_faults.h), or empty for none.
  std::string systemFaults;
};

// The environment entries that start a child with the system-call faults
// of `plan` (as FELDOR_SYSTEM_FAULTS reads it), applied in the program
// called `program` alone when that is given: the library preloaded, the
// plan, and the sanitizer's link-order check off (it would refuse a
// library loaded ahead of its run-time).
std::vector<std::string> systemFaultsEnvironment(
    const std::string& plan, const std::string& program = {});

// A program started as above, still running: the test reads its standard
// output as it comes, or ends it, before it finishes. The destructor kills
// and reaps a program not yet finished.
class StartedProgram {
 public:
  StartedProgram(const std::filesystem::path& program,
                 const std::filesystem::path& directory,
                 const ProgramOptions& options = {});
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram();

  pid_t pid() const { return pid_; }
  // The reading end of its standard output, or -1 when its reader is gone.
  int standardOutput() const { return out_; }

  // What it writes to standard output until `bytes` have come, it closes
  // its output or `within` has passed.
  std::string readOutput(std::size_t bytes, std::chrono::milliseconds within);

  // Reads both pipes to their end, then waits for the program; what was
  // read from standard output before is not in the result.
  BinaryResult finish();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

BinaryResult runBinary(const std::filesystem::path& program,
                       const std::filesystem::path& directory,
                       const ProgramOptions& options = {});

// The built feldor executable.
std::filesystem::path feldorBinary();

}  // namespace feldor::testing_support
