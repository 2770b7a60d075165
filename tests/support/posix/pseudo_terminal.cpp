/*
 * Runs a shell command on a pseudo terminal and keeps the master side, so that a test can act as
 * the person sitting at it. The constructor opens the pair and forks; the child makes the slave
 * its controlling terminal and becomes sh. What the program writes is read through readSome into
 * output_, which waitFor searches, and finish collects the last of it with the exit status.
 * master_ and pid_ go back to -1 once closed or reaped, and the destructor relies on that to leave
 * them alone.
 */
#include "support/posix/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace feldor::testing_support {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  // Part milliseconds are dropped, so 0.9 ms left counts as none. A passed deadline gives 0,
  // because poll takes a negative timeout as no limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PseudoTerminal::PseudoTerminal(const std::string& commandLine,
                               const std::filesystem::path& directory,
                               const std::vector<std::string>& environment,
                               int columns, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("posix_openpt");
  }
  // ptsname returns a static buffer that a later call may overwrite, so the name is copied.
  const std::string slave = ptsname(master_);
  const winsize size{static_cast<unsigned short>(rows),
                     static_cast<unsigned short>(columns), 0, 0};
  // Set before the fork, so that the program finds this size from its first look.
  ioctl(master_, TIOCSWINSZ, &size);

  // The test's own environment, less the names given anew.
  const auto nameOf = [](std::string_view entry) {
    return entry.substr(0, entry.find('='));
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool given = false;
    for (const std::string& added : environment) {
      given = given || nameOf(added) == nameOf(*entry);
    }
    if (!given) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), environment.begin(), environment.end());
  // The pointers are taken once entries is complete, since growing it could move the strings, and
  // before the fork, since the child must not allocate.
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* argv[] = {"sh", "-c", commandLine.c_str(), nullptr};

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A session of its own, whose controlling terminal is the one opened
    // first; only async-signal-safe calls until exec.
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR);
    if (terminal < 0) _exit(126);
    ioctl(terminal, TIOCSCTTY, 0);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      dup2(terminal, fd);
    }
    close_range(STDERR_FILENO + 1, ~0U, 0);
    // Ignored signals and the signal mask both survive exec, so each is reset here. For SIGKILL
    // and SIGSTOP the call merely fails.
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
    _exit(127);
  }
}

PseudoTerminal::~PseudoTerminal() {
  hangUp();
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// True when bytes came or a signal interrupted the call, so that the caller simply tries again;
// false on a timeout, at the end, on an error or after hangUp.
bool PseudoTerminal::readSome(std::chrono::milliseconds within) {
  if (master_ < 0) return false;
  pollfd ready{master_, POLLIN, 0};
  const int polled = poll(&ready, 1, static_cast<int>(within.count()));
  if (polled <= 0) return polled < 0 && errno == EINTR;
  char bytes[4096];
  const ssize_t got = read(master_, bytes, sizeof bytes);
  if (got <= 0) return got < 0 && errno == EINTR;
  output_.append(bytes, static_cast<std::size_t>(got));
  return true;
}

bool PseudoTerminal::waitFor(std::string_view text,
                             std::chrono::milliseconds within,
                             std::size_t from) {
  const auto deadline = Clock::now() + within;
  for (;;) {
    if (output_.size() > from &&
        output_.find(text, from) != std::string::npos) {
      return true;
    }
    const int left = millisecondsLeft(deadline);
    if (left == 0) return false;
    if (!readSome(std::chrono::milliseconds(left)) &&
        millisecondsLeft(deadline) > 0) {
      // The program's side is closed: nothing more comes.
      if (output_.find(text, from) == std::string::npos) {
        // On a closed terminal poll returns at once, so without this pause the loop would spin
        // until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
}

void PseudoTerminal::readFor(std::chrono::milliseconds span) {
  const auto deadline = Clock::now() + span;
  while (millisecondsLeft(deadline) > 0) {
    if (!readSome(std::chrono::milliseconds(millisecondsLeft(deadline)))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

void PseudoTerminal::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    // The terminal may take only part of the bytes; the rest goes in the next round.
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("write to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PseudoTerminal::echoes() const {
  // Stays zero if tcgetattr fails, so after hangUp the answer is false.
  termios mode{};
  tcgetattr(master_, &mode);
  return (mode.c_lflag & ECHO) != 0;
}

bool PseudoTerminal::readsLines() const {
  termios mode{};
  tcgetattr(master_, &mode);
  return (mode.c_lflag & ICANON) != 0;
}

void PseudoTerminal::hangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::optional<int> PseudoTerminal::finish(std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      // The process is reaped and its number may be used again, so the destructor must not kill
      // it.
      pid_ = -1;
      // What the program wrote last is still in the terminal's queue.
      while (readSome(std::chrono::milliseconds(0))) {
      }
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    const int left = millisecondsLeft(deadline);
    if (left == 0) return std::nullopt;
    // Reading while waiting keeps the program from blocking on a full terminal queue. The wait is
    // cut into 20 ms slices so that the exit of a silent program is noticed soon.
    if (!readSome(std::chrono::milliseconds(std::min(left, 20)))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace feldor::testing_support
