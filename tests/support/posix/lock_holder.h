// A lock on a file held by another process, as another program holds one:
// a child process opens the file, takes the lock and keeps it until the
// test lets it go.
//
//   LockHolder other(dir / "FELDOR.HTM", LockKind::Lockf);
//   ASSERT_TRUE(other.held());
//   ... the file is locked by another process ...
//   other.release();
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string_view>

namespace feldor::testing_support {

// The ways a program locks a whole file for writing.
enum class LockKind {
  Flock,     // flock(LOCK_EX)
  Fcntl,     // fcntl(F_SETLK), a record lock owned by the process
  Lockf,     // lockf(F_TLOCK), the same kind of lock
  OpenFile,  // fcntl(F_OFD_SETLK), a record lock owned by the open file
};

std::string_view lockKindName(LockKind kind);
inline void PrintTo(LockKind kind, std::ostream* out) {
  *out << lockKindName(kind);
}

// Whether a new open file in another process can take a lock of that kind
// on `file` now, without waiting.
bool lockableElsewhere(const std::filesystem::path& file, LockKind kind);

class LockHolder {
 public:
  // Starts the child and waits until it has the lock or has failed to get
  // it.
  LockHolder(const std::filesystem::path& file, LockKind kind);
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }

  // Lets the lock go: the child ends, and its lock with it.
  void release();

 private:
  pid_t child_ = -1;
  int releaseFd_ = -1;
  bool held_ = false;
};

}  // namespace feldor::testing_support
