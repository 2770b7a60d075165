// The single pool that every non-empty text value and every open channel
// takes its storage from. Only the accounting is kept here: the bytes
// themselves live on the heap, but a value may exist only while the pool
// has room for it, so the program runs out of string space exactly where
// the fixed-size pool would.
#pragma once

#include "runtime/run/run_error.h"

namespace feldor {

class StringSpace {
 public:
  // The room left for texts and channels in a full 64 KB data area.
  static constexpr int kFullCapacity = 61370;

  explicit constexpr StringSpace(int capacity = kFullCapacity)
      : capacity_(capacity), available_(capacity) {}
  StringSpace(const StringSpace&) = delete;
  StringSpace& operator=(const StringSpace&) = delete;

  // Bytes a value of this length occupies: nothing when empty, else the
  // length rounded up to even plus a 2-byte back link.
  static constexpr int occupancy(int length) {
    return length == 0 ? 0 : ((length + 1) & ~1) + 2;
  }

  bool fits(int bytes) const { return bytes <= available_; }

  // Takes the bytes, or raises `error` (14 "Out of string space" for texts,
  // 7 "Out of memory" for channels) when they do not fit. Storage that no
  // live value holds is given back the moment it is released, so there is
  // nothing further to reclaim before giving up.
  void take(int bytes, CallSite where, int error = kOutOfStringSpace) {
    if (!fits(bytes)) [[unlikely]]
      refuse(bytes, where, error);
    available_ -= bytes;
  }

  // Raises `error` for `bytes` that do not fit, saying how many were asked
  // for and how many were left.
  [[noreturn]] void refuse(int bytes, CallSite where,
                           int error = kOutOfStringSpace) const;
  constexpr void give(int bytes) { available_ += bytes; }

  int capacity() const { return capacity_; }
  int used() const { return capacity_ - available_; }

  // The pool in use: the process-wide one unless a ScopedStringSpace has
  // put its own in place.
  static StringSpace& current() { return *current_; }

 private:
  friend class ScopedStringSpace;

  int capacity_;
  // What is left: taking and giving touch only this.
  int available_;

  static StringSpace* current_;
};

// Puts a pool of its own in place of the process-wide one for as long as it
// lives. Every value made meanwhile must be gone before it ends.
class ScopedStringSpace {
 public:
  explicit ScopedStringSpace(int capacity = StringSpace::kFullCapacity);
  ~ScopedStringSpace();
  ScopedStringSpace(const ScopedStringSpace&) = delete;
  ScopedStringSpace& operator=(const ScopedStringSpace&) = delete;

  StringSpace& space() { return space_; }

 private:
  StringSpace space_;
  StringSpace* previous_;
};

}  // namespace feldor
