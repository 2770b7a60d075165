/*
 * Takes file locks in forked children, because a process does not conflict with its own fcntl and
 * lockf locks. A single try reports through the child's exit status. A lasting hold uses two
 * pipes: the child sends one byte saying whether it has the lock, then waits until the other pipe
 * is closed.
 */
#include "support/posix/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace feldor::testing_support {

namespace {

// Takes the lock without waiting; only async-signal-safe calls, as it runs
// in a forked child. True when it is taken.
bool takeLock(int fd, LockKind kind) {
  // Start and length stay zero, which covers the file to its end however far it grows; F_OFD_SETLK
  // also needs the zero l_pid.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  switch (kind) {
    case LockKind::Flock:
      return flock(fd, LOCK_EX | LOCK_NB) == 0;
    case LockKind::Fcntl:
      return fcntl(fd, F_SETLK, &whole) == 0;
    case LockKind::Lockf:
      return lockf(fd, F_TLOCK, 0) == 0;
    case LockKind::OpenFile:
      return fcntl(fd, F_OFD_SETLK, &whole) == 0;
  }
  return false;
}

int waitFor(pid_t child) {
  int status = 0;
  // Without the retry, an interrupted wait would return status 0, which reads as success.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::string_view lockKindName(LockKind kind) {
  switch (kind) {
    case LockKind::Flock:
      return "Flock";
    case LockKind::Fcntl:
      return "Fcntl";
    case LockKind::Lockf:
      return "Lockf";
    case LockKind::OpenFile:
      return "OpenFile";
  }
  return "Unknown";
}

// False also when the fork or the open fails, not only when the lock is taken.
bool lockableElsewhere(const std::filesystem::path& file, LockKind kind) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    _exit(fd >= 0 && takeLock(fd, kind) ? 0 : 1);
  }
  const int status = waitFor(child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

LockHolder::LockHolder(const std::filesystem::path& file, LockKind kind) {
  int ready[2];
  int letGo[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  // Close-on-exec keeps programs started later from inheriting letGo[1], which would leave the
  // child waiting after release().
  if (pipe2(letGo, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    ::close(ready[0]);
    ::close(letGo[1]);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const char taken = fd >= 0 && takeLock(fd, kind) ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    // Holds the lock until the test closes its end of the pipe.
    char ignored;
    while (read(letGo[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  ::close(ready[1]);
  ::close(letGo[0]);
  if (child_ < 0) {
    ::close(ready[0]);
    ::close(letGo[1]);
    return;
  }
  releaseFd_ = letGo[1];
  char taken = 'n';
  ssize_t got;
  do {
    // A child that ends without writing gives 0 here, as the parent has closed its own ready[1];
    // held_ is then false.
    got = read(ready[0], &taken, 1);
  } while (got < 0 && errno == EINTR);
  ::close(ready[0]);
  held_ = got == 1 && taken == 'y';
}

void LockHolder::release() {
  if (releaseFd_ >= 0) ::close(releaseFd_);
  releaseFd_ = -1;
  // The close has to come first, as the child ends only when its read does. Waiting for a child_
  // of -1 would take any child of the test.
  if (child_ > 0) waitFor(child_);
  child_ = -1;
  held_ = false;
}

}  // namespace feldor::testing_support
