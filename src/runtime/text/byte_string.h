// The program's text value: 0 to 32,767 bytes of any value, compared
// exactly. Every non-empty value holds its storage in the StringSpace for as
// long as it lives; the empty value and constant texts hold none.
//
// Values can be moved but not silently copied: a copy takes storage and can
// fail, so it is always spelled out (`assign`, `copyOf`) with a call site.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/run/run_error.h"
#include "runtime/text/string_space.h"

namespace feldor {

class ByteString {
 public:
  static constexpr int kMaxLength = 32767;

  // The empty value.
  ByteString() = default;

  // A constant text stored with the program: it takes no storage, and
  // holds no heap memory either, so that constants made before the run
  // starts cannot run out of memory. Only for string literals, which
  // outlive every value.
  template <std::size_t N>
  static ByteString literal(const char (&bytes)[N]) {
    ByteString value;
    value.view_ = bytes;
    value.size_ = static_cast<int>(N - 1);
    return value;
  }

  // A text that takes no storage, with its own copy of the bytes.
  static ByteString literal(std::string_view bytes);

  // A new value holding these bytes; takes its storage (14 when it does not
  // fit). The caller keeps the length within kMaxLength.
  static ByteString make(std::string_view bytes, CallSite where);

  // A new value holding the bytes of `first` followed by those of
  // `second`, made in one step.
  static ByteString make(std::string_view first, std::string_view second,
                         CallSite where);

  // A new value that takes its storage (14 when it does not fit) but
  // keeps its bytes where they stand: only for texts stored with the
  // program, which outlive every value.
  static ByteString makeOfConstant(std::string_view bytes, CallSite where);

  ByteString(ByteString&& other) noexcept { takeFrom(other); }
  ByteString& operator=(ByteString&& other) noexcept {
    if (this != &other) {
      release();
      takeFrom(other);
    }
    return *this;
  }
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  ~ByteString() { release(); }

  std::string_view bytes() const {
    return std::string_view(view_, static_cast<std::size_t>(size_));
  }
  std::int16_t length() const { return static_cast<std::int16_t>(size_); }
  bool empty() const { return size_ == 0; }

  // Replaces the value by itself followed by `piece`, as a join that needs
  // room for the new value while the old one is still held.
  void appendJoined(std::string_view piece, CallSite where);

  // A value built in steps, as a line is gathered: `appendUnsettled` adds
  // bytes whose storage is not taken yet, and `settleJoin` then takes the
  // storage of the value as it has grown so far while the storage of what
  // was settled before is still held, as `appendJoined` does.
  void appendUnsettled(std::string_view bytes);
  void settleJoin(CallSite where);

  // Gives the storage back and becomes the empty value.
  void release() noexcept {
    if (space_ != nullptr || buffer_ != nullptr) giveBack();
    view_ = nullptr;
    size_ = 0;
  }

 private:
  // Makes room for `length` bytes in a heap buffer of the value's own,
  // keeping the bytes it holds.
  void reserve(int length);
  // Where the value's own bytes go, once `reserve` has made room.
  char* storage() { return buffer_ != nullptr ? buffer_ : inline_; }

  // Gives back the storage and the heap buffer the value holds.
  void giveBack() noexcept;

  // Takes over the bytes and the storage of `other`, which becomes empty.
  void takeFrom(ByteString& other) noexcept {
    size_ = std::exchange(other.size_, 0);
    if (other.view_ == other.inline_) {
      std::memcpy(inline_, other.inline_, static_cast<std::size_t>(size_));
      view_ = inline_;
      other.view_ = nullptr;
    } else {
      view_ = std::exchange(other.view_, nullptr);
    }
    buffer_ = std::exchange(other.buffer_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    space_ = std::exchange(other.space_, nullptr);
    charge_ = std::exchange(other.charge_, 0);
  }

  // A value this short keeps its bytes in itself, without a heap buffer.
  static constexpr int kInlineLength = 15;

  // The bytes: in `inline_` or `buffer_` when the value holds them itself,
  // else a constant text where it stands in the program (or nothing).
  const char* view_ = nullptr;
  int size_ = 0;
  char inline_[kInlineLength];
  // A heap buffer of `capacity_` bytes, taken from and given back to a
  // small stock of buffers that released values leave behind, so that text
  // operations do not go to the heap once a run is under way.
  char* buffer_ = nullptr;
  int capacity_ = 0;
  StringSpace* space_ = nullptr;  // where the storage was taken, if any
  int charge_ = 0;
};

// Assignment from a variable or a constant: the copy takes storage first,
// then the old value of `target` is released. (Assignment from an
// intermediate result is a plain move: `target = midText(...)`.)
void assign(ByteString& target, const ByteString& source,
            CallSite where = CallSite::current());

// A copy of a value, taking storage for it.
ByteString copyOf(const ByteString& source,
                  CallSite where = CallSite::current());

// An operand of a text operation: a variable or constant (an lvalue, left
// as it is) or an intermediate result (an rvalue, released by the
// operation that consumes it once it is done with it).
template <class T>
concept TextOperand = std::same_as<std::remove_cvref_t<T>, ByteString>;

// Called by an operation after it has used an operand: releases an
// intermediate result, leaves a variable alone.
inline void consumeOperand(ByteString&& intermediate) noexcept {
  intermediate.release();
}
inline void consumeOperand(const ByteString&) noexcept {}

}  // namespace feldor
