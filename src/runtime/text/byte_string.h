// The program's text value: 0 to 32,767 bytes of any value, compared
// exactly. Every non-empty value holds its storage in the StringSpace for as
// long as it lives; the empty value and constant texts hold none.
//
// Values can be moved but not silently copied: a copy takes storage and can
// fail, so it is always spelled out (`assign`, `copyOf`) with a call site.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/assume.h"
#include "runtime/run/run_error.h"
#include "runtime/text/string_space.h"

namespace feldor {

namespace detail {

// Heap buffers of text values come in sizes of a power of two from 64 bytes
// on. A released value leaves its buffer in a small stock of its size, and
// the next value that needs one of that size takes it from there: a run
// holds only a few values at a time, so after its first lines it no longer
// goes to the heap. The stock is plain data that needs no destruction; what
// it holds at the end of the process stays reachable.
inline constexpr int kSmallestBuffer = 64;
// Every size a value can need is stocked: the longest value's is the last
// (checked below ByteString).
inline constexpr int kStockedSizes = 10;  // 64 to 32,768 bytes
inline constexpr int kStockPerSize = 4;

struct BufferStock {
  char* buffers[kStockedSizes][kStockPerSize];
  int count[kStockedSizes];
};

inline constinit BufferStock bufferStock{};

// The index of the buffer size that holds `length` bytes.
constexpr int bufferIndex(int length) {
  const auto needed =
      static_cast<unsigned>(std::max(length, kSmallestBuffer) - 1);
  return std::bit_width(needed) -
         std::bit_width(static_cast<unsigned>(kSmallestBuffer - 1));
}

inline int bufferSize(int index) {
  return kSmallestBuffer << index;
}

char* newBuffer(int index);
void deleteBuffer(char* buffer) noexcept;

inline char* takeBuffer(int index) {
  if (bufferStock.count[index] > 0) {
    return bufferStock.buffers[index][--bufferStock.count[index]];
  }
  return newBuffer(index);
}

inline void giveBuffer(char* buffer, int index) noexcept {
  if (bufferStock.count[index] < kStockPerSize) {
    bufferStock.buffers[index][bufferStock.count[index]++] = buffer;
    return;
  }
  deleteBuffer(buffer);
}

// Copies `count` bytes that do not overlap. The pieces the operations
// mostly add go in without a library call: a tag end or nothing in at most
// one move, a short closing tag in two moves of fixed size, and the cuts of
// a line sixteen bytes at a time, the last sixteen ending where the bytes
// end.
// Where a constant's bytes are copied on a path that the compiler has not
// proved unreachable for a constant of that length, it would warn of reads
// past the constant that no run makes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
inline void copyBytes(char* to, const char* from, std::size_t count) {
  constexpr std::size_t kChunk = 16;
  constexpr std::size_t kLongest = 128;  // longer copies go to the library
  const auto twoMoves = [&](auto piece) {
    constexpr std::size_t kPiece = sizeof piece;
    std::memcpy(&piece, from, kPiece);
    decltype(piece) last;
    std::memcpy(&last, from + count - kPiece, kPiece);
    std::memcpy(to, &piece, kPiece);
    std::memcpy(to + count - kPiece, &last, kPiece);
  };
  const auto chunkAt = [&](std::size_t at) {
    char chunk[kChunk];
    std::memcpy(chunk, from + at, kChunk);
    std::memcpy(to + at, chunk, kChunk);
  };
  if (count > kChunk) {
    if (count > kLongest) {
      std::memcpy(to, from, count);
      return;
    }
    for (std::size_t at = 0; at + kChunk < count; at += kChunk) chunkAt(at);
    chunkAt(count - kChunk);
  } else if (count <= 1) {
    if (count == 1) *to = *from;
  } else if (count >= 8) {
    twoMoves(std::uint64_t{});
  } else if (count >= 4) {
    twoMoves(std::uint32_t{});
  } else {
    twoMoves(std::uint16_t{});
  }
}

// Copies the bytes of `first` and then those of `second` to `into`, where
// neither of them stands; gives the end of the copy.
inline char* copyJoined(char* into, std::string_view first,
                        std::string_view second) {
  copyBytes(into, first.data(), first.size());
  into += first.size();
  copyBytes(into, second.data(), second.size());
  return into + second.size();
}
#pragma GCC diagnostic pop

}  // namespace detail

class PendingText;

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
  static constexpr ByteString literal(const char (&bytes)[N]) {
    return ByteString(std::string_view(bytes, N - 1), kStoredWithProgram);
  }

  // The same for a view of bytes stored with the program, such as a
  // constant view of a string literal. Made at compile time, a constant's
  // length and bytes are known wherever it is used.
  static constexpr ByteString constant(std::string_view bytes) {
    return ByteString(bytes, kStoredWithProgram);
  }

  // A text that takes no storage, with its own copy of the bytes.
  // REQUIRES: bytes.size() <= kMaxLength.
  static ByteString literal(std::string_view bytes);

  // A new value holding these bytes; takes its storage (14 when it does not
  // fit).
  // REQUIRES: bytes.size() <= kMaxLength.
  static ByteString make(std::string_view bytes, CallSite where) {
    return make(bytes, std::string_view(), where);
  }

  // A new value holding the bytes of `first` followed by those of
  // `second`, made in one step.
  // REQUIRES: first.size() + second.size() <= kMaxLength.
  static ByteString make(std::string_view first, std::string_view second,
                         CallSite where) {
    FELDOR_ASSUME(first.size() + second.size() <=
                  static_cast<std::size_t>(kMaxLength));
    ByteString value;
    const auto length = static_cast<int>(first.size() + second.size());
    if (length == 0) return value;
    // The bytes are in place before the storage is asked for.
    detail::copyJoined(value.ownStorage(length), first, second);
    value.size_ = length;
    StringSpace& space = StringSpace::current();
    const int charge = StringSpace::occupancy(length);
    space.take(charge, where);
    value.space_ = &space;
    value.charge_ = charge;
    return value;
  }

  // A new value that takes its storage (14 when it does not fit) but
  // keeps its bytes where they stand: only for texts stored with the
  // program, which outlive every value.
  static ByteString makeOfConstant(std::string_view bytes, CallSite where) {
    ByteString value;
    if (bytes.empty()) return value;
    StringSpace& space = StringSpace::current();
    const int charge = StringSpace::occupancy(static_cast<int>(bytes.size()));
    space.take(charge, where);
    value.view_ = bytes.data();
    value.size_ = static_cast<int>(bytes.size());
    value.space_ = &space;
    value.charge_ = charge;
    return value;
  }

  // The value a pending result becomes, with the storage it took.
  ByteString(PendingText&& pending);  // NOLINT: a result is used as a value
  // Assignment of a pending result: its bytes go into the value's own
  // storage when it has room for them and they do not stand in it; then the
  // old value's storage is given back.
  ByteString& operator=(PendingText&& pending);

  ByteString(ByteString&& other) noexcept { takeFrom(other); }
  ByteString& operator=(ByteString&& other) noexcept {
    // No step of the program moves a value into itself; the check keeps
    // such a move harmless.
    if (this != &other) {
      release();
      takeFrom(other);
    }
    return *this;
  }
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  constexpr ~ByteString() { release(); }

  constexpr std::string_view bytes() const {
    return std::string_view(view_, static_cast<std::size_t>(size_));
  }
  constexpr std::int16_t length() const {
    return static_cast<std::int16_t>(size_);
  }
  constexpr bool empty() const { return size_ == 0; }

  // Replaces the value by itself followed by `piece`, as the result of a
  // concatenation that consumes it: the storage of the result is taken
  // while the value still holds its own, then its own is given back. The
  // bytes stay where they are when the value's storage has room for the
  // piece.
  void joinAfter(std::string_view piece, CallSite where) {
    const int length = size_ + static_cast<int>(piece.size());
    if (length == 0) return;
    char* const into = length <= roomHeld() ? ownBytes() : grow(length);
    detail::copyBytes(into + size_, piece.data(), piece.size());
    StringSpace& space = StringSpace::current();
    const int charge = StringSpace::occupancy(length);
    space.take(charge, where);
    size_ = length;
    if (space_ != nullptr) space_->give(charge_);
    space_ = &space;
    charge_ = charge;
  }

  // Becomes the bytes of `first` followed by those of `second`, as the
  // assignment of a new value made of them: the storage of the new value is
  // taken while the old one still holds its own (14 when it does not fit,
  // and then the value is left as it was), then the old value's is given
  // back. The bytes go into the value's own storage when it has room for
  // them and neither piece stands in it.
  // Either piece may stand in the value itself.
  void assignJoin(std::string_view first, std::string_view second,
                  CallSite where) {
    const int length = static_cast<int>(first.size() + second.size());
    const int room = roomHeld();
    if (length > room || length == 0 || standsIn(first, room) ||
        standsIn(second, room)) [[unlikely]] {
      *this = make(first, second, where);
      return;
    }
    StringSpace& space = StringSpace::current();
    const int charge = StringSpace::occupancy(length);
    space.take(charge, where);
    char* const into = ownBytes();
    detail::copyJoined(into, first, second);
    view_ = into;
    size_ = length;
    settle(&space, charge);
  }

  // Gives the storage back and becomes the empty value.
  constexpr void release() noexcept {
    if (space_ != nullptr) {
      space_->give(charge_);
      space_ = nullptr;
      charge_ = 0;
    }
    if (buffer_ != nullptr) {
      detail::giveBuffer(buffer_, bufferIndex_);
      buffer_ = nullptr;
    }
    view_ = nullptr;
    size_ = 0;
    room_ = 0;
  }

 private:
  friend class PendingText;

  enum StoredWithProgram { kStoredWithProgram };
  constexpr ByteString(std::string_view bytes, StoredWithProgram)
      : view_(bytes.data()), size_(static_cast<int>(bytes.size())), inline_{} {}

  // Adds bytes to the value without taking storage for them: for a value
  // whose storage is settled apart, or one that holds none.
  void appendUnsettled(std::string_view bytes) {
    if (bytes.empty()) return;
    const int length = size_ + static_cast<int>(bytes.size());
    char* into;
    if (length <= roomHeld()) {
      into = ownBytes();
    } else if (size_ == 0) {
      // Nothing to keep, and no storage yet: an empty value holds none.
      into = ownStorage(length);
    } else {
      into = grow(length);
    }
    std::memcpy(into + size_, bytes.data(), bytes.size());
    size_ = length;
  }

  // A value this short keeps its bytes in itself, without a heap buffer.
  static constexpr int kInlineLength = 16;

  // Where the bytes of a new value of `length` bytes go, in the empty value:
  // in itself or in a heap buffer of its own.
  char* ownStorage(int length) {
    if (length <= kInlineLength) {
      view_ = inline_;
      room_ = kInlineLength;
      return inline_;
    }
    bufferIndex_ = detail::bufferIndex(length);
    buffer_ = detail::takeBuffer(bufferIndex_);
    room_ = detail::bufferSize(bufferIndex_);
    view_ = buffer_;
    return buffer_;
  }

  // How many bytes the value's own storage holds; 0 while its bytes are
  // not its own (a constant, or nothing).
  int roomHeld() const { return room_; }

  // Assignment of a pending result made into a value of its own first: the
  // bytes of `first` and `second`, with the storage `charge` taken in
  // `space`. It takes the pieces rather than the pending result itself, so
  // that the result can live in registers on the usual path.
  [[gnu::noinline]] void assignMade(std::string_view first,
                                    std::string_view second, StringSpace* space,
                                    int charge);

  // Gives back the storage the value held and holds `charge` in `space`
  // instead.
  void settle(StringSpace* space, int charge) noexcept {
    if (space_ != nullptr) space_->give(charge_);
    space_ = space;
    charge_ = charge;
  }

  // Whether any of `piece` stands in the `room` bytes of the value's own
  // storage. A piece is of one text, so one that reaches into that storage
  // starts in it.
  bool standsIn(std::string_view piece, int room) const {
    if (piece.empty()) return false;
    const auto own = reinterpret_cast<std::uintptr_t>(
        buffer_ != nullptr ? buffer_ : inline_);
    return reinterpret_cast<std::uintptr_t>(piece.data()) - own <
           static_cast<std::uintptr_t>(room);
  }

  // The value's own storage, once it has some.
  char* ownBytes() { return buffer_ != nullptr ? buffer_ : inline_; }

  // Makes room for `length` bytes in storage of the value's own, keeping
  // the bytes it holds, and returns where they now stand.
  char* grow(int length);

  // Takes over the bytes and the storage of `other`, which becomes empty.
  void takeFrom(ByteString& other) noexcept {
    size_ = std::exchange(other.size_, 0);
    if (other.view_ == other.inline_) {
      std::memcpy(inline_, other.inline_, kInlineLength);
      view_ = inline_;
      other.view_ = nullptr;
    } else {
      view_ = std::exchange(other.view_, nullptr);
    }
    buffer_ = std::exchange(other.buffer_, nullptr);
    bufferIndex_ = other.bufferIndex_;
    room_ = std::exchange(other.room_, 0);
    space_ = std::exchange(other.space_, nullptr);
    charge_ = std::exchange(other.charge_, 0);
  }

  // The bytes: in `inline_` or `buffer_` when the value holds them itself,
  // else a constant text where it stands in the program (or nothing).
  const char* view_ = nullptr;
  int size_ = 0;
  int charge_ = 0;
  StringSpace* space_ = nullptr;  // where the storage was taken, if any
  // A heap buffer of size `detail::bufferSize(bufferIndex_)`, from the
  // stock, so that text operations do not go to the heap once a run is
  // under way.
  char* buffer_ = nullptr;
  int bufferIndex_ = 0;
  // How many bytes the value's own storage holds: kInlineLength in itself,
  // the size of its heap buffer, or 0 while it holds none.
  int room_ = 0;
  char inline_[kInlineLength];
};

static_assert(detail::bufferIndex(ByteString::kMaxLength) ==
              detail::kStockedSizes - 1);

// The result of a cut of a variable or constant, or of its join with
// another, before it is a value of its own: its storage is taken as for a
// new value, but its bytes stay where they stand in those texts, in at most
// two pieces, until it is assigned or used as a value. It lives only within
// the statement that makes it, so those texts do not change meanwhile.
class PendingText {
 public:
  // The bytes of `first` followed by those of `second`; takes their
  // storage (14 when it does not fit).
  PendingText(std::string_view first, std::string_view second, CallSite where)
      : first_(first), second_(second) {
    take(where);
  }

  // `earlier` followed by `piece`, or `piece` followed by `earlier` when
  // `pieceFirst`: the storage is taken while `earlier` still holds its own,
  // which is then given back. Bytes that would make a third piece are
  // copied aside first.
  PendingText(PendingText&& earlier, std::string_view piece, bool pieceFirst,
              CallSite where) {
    std::string_view kept = earlier.first_;
    if (!earlier.second_.empty() || earlier.aside_ != nullptr) [[unlikely]] {
      aside_.reset(copyAside(earlier.first_, earlier.second_));
      kept = aside_->bytes();
    }
    first_ = pieceFirst ? piece : kept;
    second_ = pieceFirst ? kept : piece;
    take(where);
    earlier.giveBack();
  }

  PendingText(const PendingText&) = delete;
  PendingText& operator=(const PendingText&) = delete;
  ~PendingText() { giveBack(); }

  std::size_t length() const { return first_.size() + second_.size(); }

 private:
  friend class ByteString;

  void take(CallSite where) {
    const int charge = StringSpace::occupancy(static_cast<int>(length()));
    if (charge == 0) return;
    StringSpace::current().take(charge, where);
    charge_ = charge;
  }

  // A copy of the bytes of `first` followed by those of `second`, holding
  // no storage.
  [[gnu::noinline]] static ByteString* copyAside(std::string_view first,
                                                 std::string_view second);

  void giveBack() noexcept {
    if (charge_ != 0) StringSpace::current().give(std::exchange(charge_, 0));
  }

  // Hands the storage over to the value it becomes: the pool it was taken
  // from (the pool in use, which does not change within a statement) or
  // none, and the charge.
  StringSpace* spaceHandedOver() const {
    return charge_ != 0 ? &StringSpace::current() : nullptr;
  }

  std::string_view first_;
  std::string_view second_;
  // The storage taken, from the pool in use, or 0.
  int charge_ = 0;
  // Bytes copied aside, holding no storage: only for a result that would
  // have more than two pieces.
  std::unique_ptr<ByteString> aside_;
};

inline ByteString::ByteString(PendingText&& pending) {
  const auto length = static_cast<int>(pending.length());
  if (length == 0) return;
  detail::copyJoined(ownStorage(length), pending.first_, pending.second_);
  size_ = length;
  space_ = pending.spaceHandedOver();
  charge_ = std::exchange(pending.charge_, 0);
}

[[gnu::always_inline]] inline ByteString& ByteString::operator=(
    PendingText&& pending) {
  const auto length = static_cast<int>(pending.length());
  const int room = roomHeld();
  if (length > room || length == 0 || standsIn(pending.first_, room) ||
      standsIn(pending.second_, room)) [[unlikely]] {
    StringSpace* const space = pending.spaceHandedOver();
    assignMade(pending.first_, pending.second_, space,
               std::exchange(pending.charge_, 0));
    return *this;
  }
  char* const into = ownBytes();
  detail::copyJoined(into, pending.first_, pending.second_);
  view_ = into;
  size_ = length;
  StringSpace* const space = pending.spaceHandedOver();
  settle(space, std::exchange(pending.charge_, 0));
  return *this;
}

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
