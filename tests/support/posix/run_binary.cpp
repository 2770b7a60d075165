/*
 * Starts a program with its output on two pipes and collects what it writes and how it ends. The
 * StartedProgram constructor prepares arguments, environment and pipes, then forks; becomeProgram
 * sets up the child and execs. The parent may read part of the output with readOutput, and finish
 * drains both pipes before it reaps the process. runBinary does all of this in one call.
 * Descriptors and pid_ are -1 once given up, which tells the destructor what is left to close or
 * kill.
 */
#include "support/posix/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace feldor::testing_support {

namespace {

// Reads both pipes together, because a program blocked on a full error pipe would never close the
// output pipe if that were read first. Takes over the descriptors and closes each at its end; -1
// stands for a pipe that is not there.
void drain(int outFd, int errFd, BinaryResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.standardOutput, &result.standardError};
  int open = 0;
  for (const pollfd& fd : fds) open += fd.fd >= 0 ? 1 : 0;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, so a closed pipe stays in its place. Any event leads to a
      // read, as a hang-up without data shows up only as a read of 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Sets the soft and the hard limit alike, so that an unprivileged program cannot raise it again. A
// negative value leaves the inherited limit; 0 is a real limit.
void setLimit(int resource, long bytes) {
  if (bytes < 0) return;
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &limit);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeProgram(const char* program, char* const* argv,
                                char* const* envp,
                                const std::filesystem::path& directory,
                                const ProgramOptions& options, int out,
                                int err) {
  const int devNull = open("/dev/null", O_RDONLY);
  dup2(devNull, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // The program gets standard input, output and error only, as from a
  // shell, and the signal dispositions a shell gives it.
  close_range(STDERR_FILENO + 1, ~0U, 0);
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Comes after the dup2 calls, which would open these again. With 1 in the list, the child holds
  // no writing end of the output pipe, so the test reads its end at once.
  for (const int fd : options.closedDescriptors) close(fd);
  // From here a relative program path is resolved against the new directory.
  if (chdir(directory.c_str()) != 0) _exit(126);
  setLimit(RLIMIT_FSIZE, options.fileSizeLimit);
  setLimit(RLIMIT_AS, options.addressSpaceLimit);
  if (options.searchPath) {
    // The C library searches the PATH of the calling process, here the one inherited from the
    // test, not the one in envp.
    execvpe(program, argv, envp);
  } else {
    execve(program, argv, envp);
  }
  _exit(127);
}

// The test's own environment without the names taken out or given anew,
// then the entries added.
std::vector<std::string> environmentFor(const ProgramOptions& options) {
  const auto nameOf = [](std::string_view entry) {
    return entry.substr(0, entry.find('='));
  };
  std::vector<std::string> added = options.environment;
  if (!options.systemFaults.empty()) {
    for (std::string& entry : systemFaultsEnvironment(options.systemFaults)) {
      added.push_back(std::move(entry));
    }
  }
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = nameOf(*entry);
    bool dropped = false;
    // Only inherited entries are dropped, so a name both unset and added reaches the program with
    // its added value.
    for (const std::string& unset : options.unsetEnvironment) {
      dropped = dropped || name == unset;
    }
    for (const std::string& given : added) {
      dropped = dropped || name == nameOf(given);
    }
    if (!dropped) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

}  // namespace

std::vector<std::string> systemFaultsEnvironment(const std::string& plan,
                                                 const std::string& program) {
  std::string sanitizer = "verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS")) {
    // Put last, since a later option overrides an earlier one: "a=1" becomes
    // "a=1:verify_asan_link_order=0".
    sanitizer = std::string(given) + ":" + sanitizer;
  }
  std::vector<std::string> entries = {
      "LD_PRELOAD=" FELDOR_SYSTEM_FAULTS_LIBRARY,
      "FELDOR_SYSTEM_FAULTS=" + plan, "ASAN_OPTIONS=" + sanitizer};
  if (!program.empty()) {
    entries.push_back("FELDOR_SYSTEM_FAULTS_PROGRAM=" + program);
  }
  return entries;
}

StartedProgram::StartedProgram(const std::filesystem::path& program,
                               const std::filesystem::path& directory,
                               const ProgramOptions& options) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // With the reader closed before the fork, the program's first write to standard output raises
  // SIGPIPE, which is at its default by then.
  if (options.outputReaderGone) {
    close(out[0]);
    out[0] = -1;
  }

  std::vector<char*> argv;
  // Without arguments argv holds just the closing null, and options.arguments is not used.
  if (!options.noArguments) {
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : options.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
  }
  argv.push_back(nullptr);
  // This vector owns the strings envp points to, so it must stay unchanged until the child has
  // been forked.
  std::vector<std::string> environment = environmentFor(options);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    becomeProgram(program.c_str(), argv.data(), envp.data(), directory, options,
                  out[1], err[1]);
  }
  // The parent's writing ends must go, or its reads would never see the end of the pipes.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

StartedProgram::~StartedProgram() {
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string StartedProgram::readOutput(std::size_t bytes,
                                       std::chrono::milliseconds within) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (got.size() < bytes && out_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{out_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[4096];
    const ssize_t n =
        read(out_, buffer, std::min(sizeof buffer, bytes - got.size()));
    // Reads no more than is still missing, so later output stays in the pipe for the next call or
    // finish: with 10 bytes wanted and 4 here, at most 6 are read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

BinaryResult StartedProgram::finish() {
  BinaryResult result;
  // Reading comes before waiting, as a program blocked on a full pipe would never exit. The pipes
  // end only when every process holding a writing end has closed it, including any the program
  // left running.
  drain(out_, err_, result);
  out_ = err_ = -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // Just one of the two applies: after a signal exitStatus keeps its -1, after a normal exit
  // termSignal keeps its 0.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

BinaryResult runBinary(const std::filesystem::path& program,
                       const std::filesystem::path& directory,
                       const ProgramOptions& options) {
  return StartedProgram(program, directory, options).finish();
}

std::filesystem::path feldorBinary() {
  // The environment variable is read at run time and goes before the path built in.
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
