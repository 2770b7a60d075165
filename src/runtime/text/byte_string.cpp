#include "runtime/text/byte_string.h"

namespace feldor {

ByteString ByteString::literal(std::string_view bytes) {
  ByteString value;
  value.bytes_.assign(bytes);
  return value;
}

ByteString ByteString::make(std::string bytes, CallSite where) {
  ByteString value;
  if (bytes.empty()) return value;
  StringSpace& space = StringSpace::current();
  const int charge = StringSpace::occupancy(static_cast<int>(bytes.size()));
  space.take(charge, where);
  value.bytes_ = std::move(bytes);
  value.space_ = &space;
  value.charge_ = charge;
  return value;
}

ByteString::ByteString(ByteString&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      constant_(std::exchange(other.constant_, {})),
      space_(std::exchange(other.space_, nullptr)),
      charge_(std::exchange(other.charge_, 0)) {
  other.bytes_.clear();
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
    constant_ = std::exchange(other.constant_, {});
    space_ = std::exchange(other.space_, nullptr);
    charge_ = std::exchange(other.charge_, 0);
  }
  return *this;
}

void ByteString::appendJoined(std::string_view piece, CallSite where) {
  if (piece.empty()) return;
  StringSpace& space = space_ != nullptr ? *space_ : StringSpace::current();
  const int charge =
      StringSpace::occupancy(static_cast<int>(length() + piece.size()));
  space.take(charge, where);
  if (space_ != nullptr) space_->give(charge_);
  if (constant_.data() != nullptr) {
    bytes_.assign(std::exchange(constant_, {}));
  }
  bytes_.append(piece);
  space_ = &space;
  charge_ = charge;
}

void ByteString::release() noexcept {
  if (space_ != nullptr) space_->give(charge_);
  space_ = nullptr;
  charge_ = 0;
  bytes_.clear();
  constant_ = {};
}

void assign(ByteString& target, const ByteString& source, CallSite where) {
  if (&target == &source) return;
  ByteString copy = copyOf(source, where);
  target = std::move(copy);
}

ByteString copyOf(const ByteString& source, CallSite where) {
  return ByteString::make(std::string(source.bytes()), where);
}

}  // namespace feldor
