#include "runtime/text/byte_string.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace feldor {

namespace {

// Heap buffers come in sizes of a power of two from 64 bytes on. A released
// value leaves its buffer in a small stock of its size, and the next value
// that needs one of that size takes it from there: a run holds only a few
// values at a time, so after its first lines it no longer goes to the heap.
// The stock is plain data that needs no destruction; what it holds at the
// end of the process stays reachable.
constexpr int kSmallestBuffer = 64;
constexpr int kStockedSizes = 10;  // 64 to 32,768 bytes
constexpr int kStockPerSize = 4;

struct Stock {
  char* buffers[kStockPerSize];
  int count;
};

Stock stock[kStockedSizes];

// The index of the buffer size that holds `length` bytes.
int sizeIndex(int length) {
  const auto needed =
      static_cast<unsigned>(std::max(length, kSmallestBuffer) - 1);
  return std::bit_width(needed) -
         std::bit_width(static_cast<unsigned>(kSmallestBuffer - 1));
}

int bufferSize(int index) {
  return kSmallestBuffer << index;
}

char* takeBuffer(int index) {
  if (index < kStockedSizes && stock[index].count > 0) {
    return stock[index].buffers[--stock[index].count];
  }
  return static_cast<char*>(
      ::operator new(static_cast<std::size_t>(bufferSize(index))));
}

void giveBuffer(char* buffer, int capacity) noexcept {
  const int index = sizeIndex(capacity);
  if (index < kStockedSizes && stock[index].count < kStockPerSize) {
    stock[index].buffers[stock[index].count++] = buffer;
    return;
  }
  ::operator delete(buffer);
}

}  // namespace

void ByteString::reserve(int length) {
  if (buffer_ != nullptr) {
    if (length <= capacity_) return;
  } else if (length <= kInlineLength) {
    if (view_ != inline_) {
      if (size_ > 0)
        std::memmove(inline_, view_, static_cast<std::size_t>(size_));
      view_ = inline_;
    }
    return;
  }
  const int index = sizeIndex(length);
  char* grown = takeBuffer(index);
  if (size_ > 0) std::memcpy(grown, view_, static_cast<std::size_t>(size_));
  if (buffer_ != nullptr) giveBuffer(buffer_, capacity_);
  buffer_ = grown;
  capacity_ = bufferSize(index);
  view_ = buffer_;
}

ByteString ByteString::literal(std::string_view bytes) {
  ByteString value;
  if (bytes.empty()) return value;
  value.reserve(static_cast<int>(bytes.size()));
  std::memcpy(value.storage(), bytes.data(), bytes.size());
  value.size_ = static_cast<int>(bytes.size());
  return value;
}

ByteString ByteString::make(std::string_view bytes, CallSite where) {
  return make(bytes, std::string_view(), where);
}

ByteString ByteString::make(std::string_view first, std::string_view second,
                            CallSite where) {
  ByteString value;
  const auto length = static_cast<int>(first.size() + second.size());
  if (length == 0) return value;
  // The bytes are in place before the storage is asked for.
  value.reserve(length);
  char* const into = value.storage();
  if (!first.empty()) std::memcpy(into, first.data(), first.size());
  if (!second.empty()) {
    std::memcpy(into + first.size(), second.data(), second.size());
  }
  value.size_ = length;
  StringSpace& space = StringSpace::current();
  const int charge = StringSpace::occupancy(length);
  space.take(charge, where);
  value.space_ = &space;
  value.charge_ = charge;
  return value;
}

ByteString ByteString::makeOfConstant(std::string_view bytes, CallSite where) {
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

void ByteString::appendJoined(std::string_view piece, CallSite where) {
  if (piece.empty()) return;
  StringSpace& space = space_ != nullptr ? *space_ : StringSpace::current();
  const int charge =
      StringSpace::occupancy(size_ + static_cast<int>(piece.size()));
  space.take(charge, where);
  try {
    appendUnsettled(piece);
  } catch (...) {
    space.give(charge);
    throw;
  }
  if (space_ != nullptr) space_->give(charge_);
  space_ = &space;
  charge_ = charge;
}

void ByteString::appendUnsettled(std::string_view bytes) {
  if (bytes.empty()) return;
  const int length = size_ + static_cast<int>(bytes.size());
  reserve(length);
  std::memcpy(storage() + size_, bytes.data(), bytes.size());
  size_ = length;
}

void ByteString::settleJoin(CallSite where) {
  StringSpace& space = space_ != nullptr ? *space_ : StringSpace::current();
  const int charge = StringSpace::occupancy(size_);
  space.take(charge, where);
  if (space_ != nullptr) space_->give(charge_);
  space_ = &space;
  charge_ = charge;
}

void ByteString::giveBack() noexcept {
  if (space_ != nullptr) space_->give(charge_);
  space_ = nullptr;
  charge_ = 0;
  if (buffer_ != nullptr) giveBuffer(buffer_, capacity_);
  buffer_ = nullptr;
  capacity_ = 0;
}

void assign(ByteString& target, const ByteString& source, CallSite where) {
  if (&target == &source) return;
  ByteString copy = copyOf(source, where);
  target = std::move(copy);
}

ByteString copyOf(const ByteString& source, CallSite where) {
  return ByteString::make(source.bytes(), where);
}

}  // namespace feldor
