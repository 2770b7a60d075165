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
  // Storage of the value's own has room for at least kInlineLength bytes,
  // so a value grown to no more than that holds none yet: a constant, or
  // nothing.
  if (length <= kInlineLength) {
    if (size_ > 0) {
      std::memmove(inline_, view_, static_cast<std::size_t>(size_));
    }
    view_ = inline_;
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
  FELDOR_ASSUME(bytes.size() <= static_cast<std::size_t>(kMaxLength));
  ByteString value;
  if (bytes.empty()) return value;
  std::memcpy(value.grow(static_cast<int>(bytes.size())), bytes.data(),
              bytes.size());
  value.size_ = static_cast<int>(bytes.size());
  return value;
}

void ByteString::assignMade(std::string_view first, std::string_view second,
                            StringSpace* space, int charge) {
  // The storage is the new value's before its bytes are copied, so that it
  // is given back if the copy cannot get memory.
  ByteString made;
  made.space_ = space;
  made.charge_ = charge;
  made.appendUnsettled(first);
  made.appendUnsettled(second);
  *this = std::move(made);
}

ByteString* PendingText::copyAside(std::string_view first,
                                   std::string_view second) {
  auto aside = std::make_unique<ByteString>();
  aside->appendUnsettled(first);
  aside->appendUnsettled(second);
  return aside.release();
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
