#include "runtime/text/string_operations.h"

#include <array>
#include <cstring>

#include "runtime/text/byte_scan.h"

namespace feldor {

namespace {

// As many blanks as the longest text holds, stored with the program.
constexpr auto kBlanks = [] {
  std::array<char, ByteString::kMaxLength> all{};
  all.fill(' ');
  return all;
}();

std::string_view blanks() {
  return std::string_view(kBlanks.data(), kBlanks.size());
}

}  // namespace

namespace detail {

std::int16_t findFrom(std::int16_t start, std::string_view text,
                      std::string_view pattern) {
  const auto textLength = static_cast<std::int32_t>(text.size());
  const auto patternLength = static_cast<std::int32_t>(pattern.size());
  if (textLength == 0) return 0;
  if (patternLength == 0) return start <= textLength ? start : 0;
  const std::int32_t lastCandidate = textLength - patternLength + 1;
  if (start > lastCandidate) return 0;

  const char* const base = text.data();
  const auto from = static_cast<std::size_t>(start - 1);
  const auto end = static_cast<std::size_t>(lastCandidate);  // past the last
  std::size_t found;
  if (patternLength == 1) {
    found = findByte(base, from, end, pattern.front());
  } else {
    // Scan for the pattern's first byte; compare the rest only where it
    // matches, its second byte first.
    const char* const rest = pattern.data() + 1;
    const auto restLength = static_cast<std::size_t>(patternLength - 1);
    found = scanFor(base, from, end, pattern.front(), [&](std::size_t at) {
      const char* const candidate = base + at + 1;
      if (candidate[0] != rest[0]) return false;
      for (std::size_t i = 1; i < restLength; ++i) {
        if (candidate[i] != rest[i]) return false;
      }
      return true;
    });
  }
  return found == end ? 0 : static_cast<std::int16_t>(found + 1);
}

}  // namespace detail

ByteString spaces(std::int16_t count, CallSite where) {
  if (count < 0) raiseRunError(kIllegalFunctionCall, where);
  return ByteString::makeOfConstant(
      blanks().substr(0, static_cast<std::size_t>(count)), where);
}

}  // namespace feldor
