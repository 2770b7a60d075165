// Search, cut, build and compare operations on text values. Positions are
// 1-based and 0 means nothing found; positions, counts and lengths are
// signed 16-bit integers. Each operation checks its arguments (5 "Illegal
// function call") before it asks for storage (14 "Out of string space"),
// and releases an intermediate operand once it is done with it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/scan/scan.h"
#include "runtime/text/byte_string.h"

namespace feldor {

namespace detail {

// The bytes `midText` cuts from `text`.
inline std::string_view midCut(std::string_view text, std::int16_t start,
                               std::int16_t count, CallSite where) {
  if (count < 0 || start <= 0) [[unlikely]]
    raiseRunError(kIllegalFunctionCall, where);
  const auto from = static_cast<std::size_t>(start - 1);
  if (count == 0 || from >= text.size()) return std::string_view();
  return std::string_view(
      text.data() + from,
      std::min(static_cast<std::size_t>(count), text.size() - from));
}

// The bytes `rightText` cuts from `text`.
inline std::string_view rightCut(std::string_view text, std::int16_t count,
                                 CallSite where) {
  if (count < 0) [[unlikely]]
    raiseRunError(kIllegalFunctionCall, where);
  const auto kept = std::min(static_cast<std::size_t>(count), text.size());
  return text.substr(text.size() - kept);
}

// A cut of `text`: pending when `text` is a variable or constant, else a
// value made before the intermediate is released.
template <TextOperand Text>
[[gnu::always_inline]] inline auto cutOf(Text&& text, std::string_view cut,
                                         CallSite where) {
  if constexpr (std::is_lvalue_reference_v<Text>) {
    return PendingText(cut, std::string_view(), where);
  } else {
    ByteString result = ByteString::make(cut, where);
    consumeOperand(std::forward<Text>(text));
    return result;
  }
}

// All bytes of every text, each at the place of its own value.
inline constexpr auto kEveryByte = [] {
  std::array<char, 256> all{};
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<char>(i);
  }
  return all;
}();

// As many blanks as the longest text holds, stored with the program.
inline constexpr auto kBlanks = [] {
  std::array<char, ByteString::kMaxLength> all{};
  all.fill(' ');
  return all;
}();

}  // namespace detail

// Position of the first occurrence of `pattern` at or after `start`, 0 if
// none. A start of 0 or less raises 5.
template <TextOperand Text, TextOperand Pattern>
[[gnu::always_inline]] inline std::int16_t findFrom(
    std::int16_t start, Text&& text, Pattern&& pattern,
    CallSite where = CallSite::current()) {
  if (start <= 0) [[unlikely]]
    raiseRunError(kIllegalFunctionCall, where);
  const std::int16_t position = scan::find(static_cast<std::size_t>(start - 1),
                                           text.bytes(), pattern.bytes());
  consumeOperand(std::forward<Text>(text));
  consumeOperand(std::forward<Pattern>(pattern));
  return position;
}

// `findFrom` with start 1.
template <TextOperand Text, TextOperand Pattern>
[[gnu::always_inline]] inline std::int16_t find(Text&& text,
                                                Pattern&& pattern) {
  const std::int16_t position = scan::findFirst(text.bytes(), pattern.bytes());
  consumeOperand(std::forward<Text>(text));
  consumeOperand(std::forward<Pattern>(pattern));
  return position;
}

// The bytes from position `start` on, at most `count` of them.
template <TextOperand Text>
[[gnu::always_inline]] inline auto midText(
    Text&& text, std::int16_t start, std::int16_t count,
    CallSite where = CallSite::current()) {
  return detail::cutOf(std::forward<Text>(text),
                       detail::midCut(text.bytes(), start, count, where),
                       where);
}

// The last `count` bytes.
template <TextOperand Text>
[[gnu::always_inline]] inline auto rightText(
    Text&& text, std::int16_t count, CallSite where = CallSite::current()) {
  return detail::cutOf(std::forward<Text>(text),
                       detail::rightCut(text.bytes(), count, where), where);
}

template <TextOperand Text>
std::int16_t textLength(Text&& text) {
  const std::int16_t length = text.length();
  consumeOperand(std::forward<Text>(text));
  return length;
}

// `count` blanks.
inline ByteString spaces(std::int16_t count,
                         CallSite where = CallSite::current()) {
  if (count < 0) [[unlikely]]
    raiseRunError(kIllegalFunctionCall, where);
  return ByteString::makeOfConstant(
      std::string_view(detail::kBlanks.data(), static_cast<std::size_t>(count)),
      where);
}

// A one-byte text holding the byte `code`, 0 to 255.
inline ByteString charText(std::int16_t code,
                           CallSite where = CallSite::current()) {
  if (code < 0 || code > 255) [[unlikely]]
    raiseRunError(kIllegalFunctionCall, where);
  return ByteString::makeOfConstant(
      std::string_view(detail::kEveryByte.data() + code, 1), where);
}

// The bytes of `left` followed by those of `right`; 5 when the result would
// be longer than 32,767 bytes.
template <TextOperand Left, TextOperand Right>
[[gnu::always_inline]] inline ByteString concatenate(
    Left&& left, Right&& right, CallSite where = CallSite::current()) {
  const std::string_view leftBytes = left.bytes();
  const std::string_view rightBytes = right.bytes();
  if (leftBytes.size() + rightBytes.size() > ByteString::kMaxLength)
      [[unlikely]]
    raiseRunError(kIllegalFunctionCall, where);
  if constexpr (std::is_lvalue_reference_v<Left>) {
    ByteString result = ByteString::make(leftBytes, rightBytes, where);
    consumeOperand(std::forward<Right>(right));
    return result;
  } else {
    // An intermediate left operand becomes the result where it stands; the
    // storage is charged as for a new value made beside it.
    left.joinAfter(rightBytes, where);
    consumeOperand(std::forward<Right>(right));
    return std::move(left);
  }
}

// A join with a pending cut: pending too while the other operand is a
// variable or constant, else made into a value first. The storage is taken
// as for a value made of the two.
template <TextOperand Right>
auto concatenate(PendingText&& left, Right&& right,
                 CallSite where = CallSite::current()) {
  if constexpr (std::is_lvalue_reference_v<Right>) {
    const std::string_view rightBytes = right.bytes();
    if (left.length() + rightBytes.size() > ByteString::kMaxLength) [[unlikely]]
      raiseRunError(kIllegalFunctionCall, where);
    return PendingText(std::move(left), rightBytes, false, where);
  } else {
    return concatenate(ByteString(std::move(left)), std::forward<Right>(right),
                       where);
  }
}

template <TextOperand Left>
auto concatenate(Left&& left, PendingText&& right,
                 CallSite where = CallSite::current()) {
  if constexpr (std::is_lvalue_reference_v<Left>) {
    const std::string_view leftBytes = left.bytes();
    if (leftBytes.size() + right.length() > ByteString::kMaxLength) [[unlikely]]
      raiseRunError(kIllegalFunctionCall, where);
    return PendingText(std::move(right), leftBytes, true, where);
  } else {
    return concatenate(std::forward<Left>(left), ByteString(std::move(right)),
                       where);
  }
}

inline ByteString concatenate(PendingText&& left, PendingText&& right,
                              CallSite where = CallSite::current()) {
  return concatenate(ByteString(std::move(left)), ByteString(std::move(right)),
                     where);
}

// The storage that the join of two texts held as variables or constants
// takes, held for as long as this lives: the join is checked and charged as
// `concatenate` does (5 when it would be longer than 32,767 bytes, then 14
// when it does not fit), for using the two texts as their join, one after
// the other, without making it.
class JoinHold {
 public:
  JoinHold(const ByteString& left, const ByteString& right,
           CallSite where = CallSite::current()) {
    const std::size_t length = left.bytes().size() + right.bytes().size();
    if (length > ByteString::kMaxLength) [[unlikely]]
      raiseRunError(kIllegalFunctionCall, where);
    const int charge = StringSpace::occupancy(static_cast<int>(length));
    if (charge == 0) return;
    StringSpace& space = StringSpace::current();
    space.take(charge, where);
    space_ = &space;
    charge_ = charge;
  }
  JoinHold(const JoinHold&) = delete;
  JoinHold& operator=(const JoinHold&) = delete;
  ~JoinHold() {
    if (space_ != nullptr) space_->give(charge_);
  }

 private:
  StringSpace* space_ = nullptr;
  int charge_ = 0;
};

// Whether every byte of `bytes` is a blank (32), looked at eight at a
// time: lines are mostly indented by blanks.
inline bool allBlanks(std::string_view bytes) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  const std::size_t count = bytes.size();
  if (count < sizeof kBlanks) {
    return bytes.find_first_not_of(' ') == std::string_view::npos;
  }
  const auto differs = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word ^ kBlanks;
  };
  // Words that may overlap, the last one ending with the last byte.
  std::uint64_t other = differs(count - sizeof kBlanks);
  for (std::size_t at = 0; at + sizeof kBlanks < count; at += sizeof kBlanks) {
    other |= differs(at);
  }
  return other == 0;
}

// The bytes of `text` from its first byte that is not a blank (32) on,
// looked at eight at a time.
inline std::string_view afterLeadingBlanks(std::string_view text) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t at = 0;
  for (; at + sizeof kBlanks <= text.size(); at += sizeof kBlanks) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (const std::uint64_t other = word ^ kBlanks; other != 0) {
      const int first = std::endian::native == std::endian::little
                            ? std::countr_zero(other)
                            : std::countl_zero(other);
      return text.substr(at + static_cast<std::size_t>(first) / 8);
    }
  }
  while (at < text.size() && text[at] == ' ') ++at;
  return text.substr(at);
}

// Byte-wise comparison as unsigned values; a proper prefix is less.
template <TextOperand Left, TextOperand Right>
std::strong_ordering compareText(Left&& left, Right&& right) {
  const int order = left.bytes().compare(right.bytes());
  consumeOperand(std::forward<Left>(left));
  consumeOperand(std::forward<Right>(right));
  return order <=> 0;
}

}  // namespace feldor
