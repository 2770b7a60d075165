// Search, cut, build and compare operations on text values. Positions are
// 1-based and 0 means nothing found; positions, counts and lengths are
// signed 16-bit integers. Each operation checks its arguments (5 "Illegal
// function call") before it asks for storage (14 "Out of string space"),
// and releases an intermediate operand once it is done with it.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

#include "runtime/text/byte_string.h"

namespace feldor {

namespace detail {
// `findFrom` once its start is known to be 1 or more.
std::int16_t findFrom(std::int16_t start, std::string_view text,
                      std::string_view pattern);
ByteString midText(std::string_view text, std::int16_t start,
                   std::int16_t count, CallSite where);
ByteString rightText(std::string_view text, std::int16_t count, CallSite where);
ByteString concatenate(std::string_view left, std::string_view right,
                       CallSite where);
}  // namespace detail

// Position of the first occurrence of `pattern` at or after `start`, 0 if
// none. A start of 0 or less raises 5.
template <TextOperand Text, TextOperand Pattern>
std::int16_t findFrom(std::int16_t start, Text&& text, Pattern&& pattern,
                      CallSite where = CallSite::current()) {
  if (start <= 0) [[unlikely]]
    raiseRunError(kIllegalFunctionCall, where);
  const std::int16_t position =
      detail::findFrom(start, text.bytes(), pattern.bytes());
  consumeOperand(std::forward<Text>(text));
  consumeOperand(std::forward<Pattern>(pattern));
  return position;
}

// `findFrom` with start 1.
template <TextOperand Text, TextOperand Pattern>
std::int16_t find(Text&& text, Pattern&& pattern) {
  return findFrom(1, std::forward<Text>(text), std::forward<Pattern>(pattern));
}

// The bytes from position `start` on, at most `count` of them.
template <TextOperand Text>
ByteString midText(Text&& text, std::int16_t start, std::int16_t count,
                   CallSite where = CallSite::current()) {
  ByteString result = detail::midText(text.bytes(), start, count, where);
  consumeOperand(std::forward<Text>(text));
  return result;
}

// The last `count` bytes.
template <TextOperand Text>
ByteString rightText(Text&& text, std::int16_t count,
                     CallSite where = CallSite::current()) {
  ByteString result = detail::rightText(text.bytes(), count, where);
  consumeOperand(std::forward<Text>(text));
  return result;
}

template <TextOperand Text>
std::int16_t textLength(Text&& text) {
  const std::int16_t length = text.length();
  consumeOperand(std::forward<Text>(text));
  return length;
}

// `count` blanks.
ByteString spaces(std::int16_t count, CallSite where = CallSite::current());

// A one-byte text holding the byte `code`, 0 to 255.
ByteString charText(std::int16_t code, CallSite where = CallSite::current());

// The bytes of `left` followed by those of `right`; 5 when the result would
// be longer than 32,767 bytes.
template <TextOperand Left, TextOperand Right>
ByteString concatenate(Left&& left, Right&& right,
                       CallSite where = CallSite::current()) {
  ByteString result = detail::concatenate(left.bytes(), right.bytes(), where);
  consumeOperand(std::forward<Left>(left));
  consumeOperand(std::forward<Right>(right));
  return result;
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
