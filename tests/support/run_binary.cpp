/*
 * Starts a program in a child process with its output on two pipes, gathers both streams, then
 * collects the child's exit status or signal. Reading comes before waiting, because a child
 * blocked on a full pipe would never exit. The child's directory, limits and environment are set
 * after the fork, so the calling process keeps its own.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace feldor::testing_support {

namespace {

// Waits on both pipes at once, so that a child filling one of them is not stuck while the other is
// being read.
void drain(int outFd, int errFd, BinaryResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.standardOutput, &result.standardError};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll() skips negative descriptors, so a finished stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

BinaryResult runBinary(const std::filesystem::path& program,
                       const std::filesystem::path& directory,
                       const ProgramOptions& options) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    // The program gets standard input, output and error only, as from a
    // shell.
    for (const int extra : {devNull, out[1], err[1]}) {
      if (extra > STDERR_FILENO) close(extra);
    }
    for (const int fd : options.closedDescriptors) close(fd);
    // This precedes execv, so a relative program path is looked up from the new directory. _exit
    // leaves without running the exit handlers or flushing the buffers inherited from the parent.
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                         static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    for (const std::string& entry : options.environment) {
      // putenv keeps the pointer itself, which stays valid here until execv replaces the process
      // image.
      putenv(const_cast<char*>(entry.c_str()));
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent's write ends must go before drain, or the pipes would never reach end of file.
  close(out[1]);
  close(err[1]);
  BinaryResult result;
  drain(out[0], err[0], result);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

std::filesystem::path feldorBinary() {
  // The variable set at run time wins over the path compiled in.
  if (const char* fromEnvironment = std::getenv("FELDOR_BINARY")) {
    return fromEnvironment;
  }
#ifdef FELDOR_BINARY
  return FELDOR_BINARY;
#else
  throw std::runtime_error("FELDOR_BINARY is not set");
#endif
}

}  // namespace feldor::testing_support
