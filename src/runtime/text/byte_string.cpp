#include "runtime/text/byte_string.h"

#include <cstring>
#include <new>

namespace feldor {

namespace detail {

char* newBuffer(int index) {
  return static_cast<char*>(
      ::operator new(static_cast<std::size_t>(bufferSize(index))));
}

void deleteBuffer(char* buffer) noexcept {
  ::operator delete(buffer);
}

}  // namespace detail

char* ByteString::grow(int length) {
  if (length <= kInlineLength && buffer_ == nullptr) {
    if (view_ != inline_) {
      if (size_ > 0) {
        std::memmove(inline_, view_, static_cast<std::size_t>(size_));
      }
      view_ = inline_;
    }
    room_ = kInlineLength;
    return inline_;
  }
  const int index = detail::bufferIndex(length);
  char* const grown = detail::takeBuffer(index);
  if (size_ > 0) std::memcpy(grown, view_, static_cast<std::size_t>(size_));
  if (buffer_ != nullptr) detail::giveBuffer(buffer_, bufferIndex_);
  buffer_ = grown;
  bufferIndex_ = index;
  room_ = detail::bufferSize(index);
  view_ = buffer_;
  return buffer_;
}

ByteString ByteString::literal(std::string_view bytes) {
  ByteString value;
  if (bytes.empty()) return value;
  std::memcpy(value.grow(static_cast<int>(bytes.size())), bytes.data(),
              bytes.size());
  value.size_ = static_cast<int>(bytes.size());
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

ByteString& ByteString::assignMade(PendingText&& pending) {
  ByteString made(std::move(pending));
  return *this = std::move(made);
}

std::string_view PendingText::copyAside(const PendingText& earlier) {
  auto aside = std::make_unique<ByteString>();
  aside->appendUnsettled(earlier.first_);
  aside->appendUnsettled(earlier.second_);
  aside_ = std::move(aside);
  return aside_->bytes();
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
