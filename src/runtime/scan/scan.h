// The byte scans of the hot path, and the one choice of how to run them:
// finding a pattern in a text, and listing the bytes of an input block that
// a line stops at. Each has a plain byte-by-byte way, which every build has
// and which the others must agree with, and ways over vectors of bytes
// (bytes.h), written once as one algorithm for any width (kernels.h).
// `chooseForProcessor` picks the widest way the processor runs, once, at
// the start of a run; until then the narrowest vector way (or the plain
// one, in a build without vectors) is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/assume.h"

namespace feldor::scan {

// Bytes to a word of stop marks, and the bytes of a block that is read.
inline constexpr int kStopWordBytes = 64;
inline constexpr int kStopBlockBytes = 512;

inline constexpr unsigned char kStopCarriageReturn = 13;
inline constexpr unsigned char kStopEndOfText = 26;

// Whether `byte` stops a line's run: CR, byte 0 and byte 26.
constexpr bool isStopByte(unsigned char byte) {
  return byte == kStopCarriageReturn || byte == 0 || byte == kStopEndOfText;
}

// One way of scanning.
struct Kernels {
  const char* name;
  // The position (1-based) of the first `pattern` in `text` that starts at
  // or after the place `from` (0-based), 0 if none; an empty pattern is
  // found at `from` when that lies inside the text.
  using Find = std::int16_t (*)(std::size_t from, const char* text,
                                std::size_t length, const char* pattern,
                                std::size_t patternLength);
  Find find;
  // The same for a pattern of 1 to kFixedLengths bytes, one for each
  // length.
  static constexpr std::size_t kFixedLengths = 7;
  using FindOfLength = std::int16_t (*)(std::size_t from, const char* text,
                                        std::size_t length,
                                        const char* pattern);
  FindOfLength findOfLength[kFixedLengths];
  // The same from the place 0, as a search from a text's start is made.
  using FindFirstOfLength = std::int16_t (*)(const char* text,
                                             std::size_t length,
                                             const char* pattern);
  FindFirstOfLength findFirstOfLength[kFixedLengths];
  // Writes where the stop bytes among the first `count` of `bytes` stand,
  // each plus `base`, in ascending order, then `base + count`, so that a
  // scan for the next stop always finds one. REQUIRES: 0 <= count <=
  // kStopBlockBytes; `bytes` holds `count` rounded up to a multiple of
  // kStopWordBytes; `positions` has room for `count + 1` entries.
  void (*findStops)(const char* bytes, int count, std::uint16_t* positions,
                    int base);
};

// The ways this build has that this processor runs, the plain one first.
std::span<const Kernels* const> kernelsThisProcessorRuns();

// Picks the widest way in kernelsThisProcessorRuns() for the calls below.
void chooseForProcessor();

// The way in use.
const Kernels& chosen();

namespace detail {
extern Kernels inUse;
}  // namespace detail

[[gnu::always_inline]] inline std::int16_t find(std::size_t from,
                                                std::string_view text,
                                                std::string_view pattern) {
  const std::size_t length = pattern.size();
  if (length - 1 < Kernels::kFixedLengths) {
    return detail::inUse.findOfLength[length - 1](from, text.data(),
                                                  text.size(), pattern.data());
  }
  return detail::inUse.find(from, text.data(), text.size(), pattern.data(),
                            length);
}

// `find` from the place 0.
[[gnu::always_inline]] inline std::int16_t findFirst(std::string_view text,
                                                     std::string_view pattern) {
  const std::size_t length = pattern.size();
  if (length - 1 < Kernels::kFixedLengths) {
    return detail::inUse.findFirstOfLength[length - 1](text.data(), text.size(),
                                                       pattern.data());
  }
  return detail::inUse.find(0, text.data(), text.size(), pattern.data(),
                            length);
}

inline void findStops(const char* bytes, int count, std::uint16_t* positions,
                      int base) {
  FELDOR_ASSUME(count >= 0 && count <= kStopBlockBytes);
  detail::inUse.findStops(bytes, count, positions, base);
}

}  // namespace feldor::scan
