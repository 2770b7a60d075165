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

// The first index from `from` up to `end` where `text` holds `byte` and
// `accept(index)` agrees, or `end`: thirty-two bytes at a time when `kWide`.
template <bool kWide, class Accept>
[[gnu::always_inline]] inline std::size_t scan(const char* text,
                                               std::size_t from,
                                               std::size_t end, char byte,
                                               Accept accept) {
#if defined(FELDOR_WIDE_SCAN)
  if constexpr (kWide) return scanForWide(text, from, end, byte, accept);
#endif
  return scanFor(text, from, end, byte, accept);
}

// The search of `findFrom`.
template <bool kWide>
[[gnu::always_inline]] inline std::int16_t findWith(std::int16_t start,
                                                    std::string_view text,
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
    found = scan<kWide>(base, from, end, pattern.front(),
                        [](std::size_t) { return true; });
  } else {
    // Scan for the pattern's first byte; compare the rest only where it
    // matches, its second byte first.
    const char* const rest = pattern.data() + 1;
    const auto restLength = static_cast<std::size_t>(patternLength - 1);
    found = scan<kWide>(base, from, end, pattern.front(), [&](std::size_t at) {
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

#if defined(FELDOR_WIDE_SCAN)
[[gnu::target("avx2")]] std::int16_t findFromWide(std::int16_t start,
                                                  std::string_view text,
                                                  std::string_view pattern) {
  return findWith<true>(start, text, pattern);
}

// Where the processor can, searches scan thirty-two bytes at a time from
// the start of the run on.
const bool searchesScanWide = [] {
  if (canScanWide()) detail::findFrom = findFromWide;
  return true;
}();
#endif

}  // namespace

namespace detail {

std::int16_t findFromNarrow(std::int16_t start, std::string_view text,
                            std::string_view pattern) {
  return findWith<false>(start, text, pattern);
}

}  // namespace detail

ByteString spaces(std::int16_t count, CallSite where) {
  if (count < 0) raiseRunError(kIllegalFunctionCall, where);
  return ByteString::makeOfConstant(
      blanks().substr(0, static_cast<std::size_t>(count)), where);
}

}  // namespace feldor
