// The byte scans of the hot path: finding a pattern in a text, and listing
// the bytes of an input block that a line stops at. Each is one algorithm
// over vectors of sixteen bytes (kernels.h over bytes.h), which the calls
// without a suffix take where the build has vectors, and a plain way a byte
// at a time (the calls ending in Plain), which every build has, which the
// tests hold the other to, and which the calls without a suffix take in a
// build without vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The position (1-based) of the first `pattern` in `text` that starts at or
// after the place `from` (0-based), 0 if none; an empty pattern is found at
// `from` when that lies inside the text.
std::int16_t find(std::size_t from, std::string_view text,
                  std::string_view pattern);

// `find` from the place 0.
std::int16_t findFirst(std::string_view text, std::string_view pattern);

// Writes where the stop bytes among the first `count` of `bytes` stand,
// each plus `base`, in ascending order, then `base + count`, so that a scan
// for the next stop always finds one. REQUIRES: 0 <= count <=
// kStopBlockBytes; `bytes` holds `count` rounded up to a multiple of
// kStopWordBytes; `positions` has room for `count + 1` entries.
void findStops(const char* bytes, int count, std::uint16_t* positions,
               int base);

// The same, a byte at a time.
std::int16_t findPlain(std::size_t from, std::string_view text,
                       std::string_view pattern);
std::int16_t findFirstPlain(std::string_view text, std::string_view pattern);
void findStopsPlain(const char* bytes, int count, std::uint16_t* positions,
                    int base);

}  // namespace feldor::scan
