// The scans written once over a vector type `V` (bytes.h): the search for
// a pattern and the list of a block's stop bytes; and the search a byte at
// a time, the plain way and the one for texts too short for a vector's
// blocks. Included only by scan.cpp, which takes them for the build's
// vector type (and the plain way) as the calls of scan.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/scan/scan.h"

namespace feldor::scan {

namespace {

// The bytes at `at` taken as one unsigned number of their width.
template <class Word>
[[gnu::always_inline]] inline Word wordAt(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Besides its first byte, a candidate is tested for the third byte of the
// pattern (the second of a pattern of two): markup patterns start with "<"
// and a letter that often follows it.
[[gnu::always_inline]] inline std::size_t pairedPlace(std::size_t length) {
  return length > 2 ? 2 : length - 1;
}

// Whether the candidate at `at`, whose first and paired bytes are the
// pattern's, holds the whole pattern of `length` bytes: words that end
// where the pattern ends and may overlap.
[[gnu::always_inline]] inline bool holdsAt(const char* at, const char* pattern,
                                           std::size_t length) {
  if (length < 4) return length < 3 || at[1] == pattern[1];
  if (length < 8) {
    return wordAt<std::uint32_t>(at) == wordAt<std::uint32_t>(pattern) &&
           wordAt<std::uint32_t>(at + length - 4) ==
               wordAt<std::uint32_t>(pattern + length - 4);
  }
  for (std::size_t i = 0; i + 8 < length; i += 8) {
    if (wordAt<std::uint64_t>(at + i) != wordAt<std::uint64_t>(pattern + i)) {
      return false;
    }
  }
  return wordAt<std::uint64_t>(at + length - 8) ==
         wordAt<std::uint64_t>(pattern + length - 8);
}

// scan::find a byte at a time, for a pattern of `kLength` bytes (any
// length where that is 0).
template <std::size_t kLength>
std::int16_t findBytes(std::size_t from, const char* text, std::size_t length,
                       const char* pattern, std::size_t patternLength) {
  if constexpr (kLength != 0) patternLength = kLength;
  if (patternLength == 0) {
    return from < length ? static_cast<std::int16_t>(from + 1) : 0;
  }
  if (from + patternLength > length) return 0;
  const std::size_t paired = pairedPlace(patternLength);
  for (std::size_t at = from; at + patternLength <= length; ++at) {
    if (text[at] == pattern[0] && text[at + paired] == pattern[paired] &&
        holdsAt(text + at, pattern, patternLength)) {
      return static_cast<std::int16_t>(at + 1);
    }
  }
  return 0;
}

// A way of searching is a type with
//   find<kLength, kFromStart>(from, text, length, pattern, patternLength)
// which gives what scan::find gives, for a pattern of `kLength` bytes (of
// `patternLength` where kLength is 0), from the place 0 with `kFromStart`.

// The way a byte at a time.
struct ByBytes {
  template <std::size_t kLength, bool kFromStart>
  static std::int16_t find(std::size_t from, const char* text,
                           std::size_t length, const char* pattern,
                           std::size_t patternLength) {
    return findBytes<kLength>(from, text, length, pattern, patternLength);
  }
};

// The way over V, with `Shorter` for texts too short for V's blocks.
template <class V, class Shorter>
struct ByVector;

// The position of the first candidate among the set bits of `mask`, bit i
// standing for the place `low + i`, that holds the pattern; when none
// does, the search goes on from `next` (no further when `next` is 0).
// Apart from the search, so that its loop keeps to few registers; the
// search's own arguments come first, in the registers it has them in, with
// `next` in the place of `from`.
template <class V, class Shorter, std::size_t kLength>
[[gnu::noinline]] std::int16_t holdingOrOnwards(
    std::size_t next, const char* text, std::size_t length, const char* pattern,
    std::size_t patternLength, std::size_t low, std::uint64_t mask) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t at = low + static_cast<unsigned>(__builtin_ctzll(mask));
    if (holdsAt(text + at, pattern, patternLength)) {
      return static_cast<std::int16_t>(at + 1);
    }
  }
  if (next == 0) return 0;
  return ByVector<V, Shorter>::template find<kLength, false>(
      next, text, length, pattern, patternLength);
}

// The same, with the first candidate of `mask` (which has one) looked at
// here for a pattern of fewer than eight bytes: a pattern of one or two
// bytes the candidates hold whole.
template <class V, class Shorter, std::size_t kLength>
[[gnu::always_inline]] inline std::int16_t firstHolding(
    std::size_t low, std::uint64_t mask, std::size_t next, const char* text,
    std::size_t length, const char* pattern, std::size_t patternLength) {
  const std::size_t at = low + static_cast<unsigned>(__builtin_ctzll(mask));
  if (patternLength <= 2 ||
      (patternLength < 8 && holdsAt(text + at, pattern, patternLength))) {
    return static_cast<std::int16_t>(at + 1);
  }
  return holdingOrOnwards<V, Shorter, kLength>(next, text, length, pattern,
                                               patternLength, low, mask);
}

// scan::find over blocks of V::kWidth candidates, two blocks to a test
// while more than two are left, then the last two blocks, which end with
// the last candidate (where they overlap the places already looked at,
// those are left out), so that no byte outside the text is read. A text
// with fewer candidates than a block goes to `Shorter`. With `kFromStart`
// the search is from the place 0, whatever `from` says: its first stride
// is taken where it stands, and nothing before it is left out.
template <class V, class Shorter, std::size_t kLength, bool kFromStart>
[[gnu::always_inline]] inline std::int16_t findBy(std::size_t from,
                                                  const char* text,
                                                  std::size_t length,
                                                  const char* pattern,
                                                  std::size_t patternLength) {
  constexpr std::size_t kWidth = V::kWidth;
  if constexpr (kLength != 0) patternLength = kLength;
  if constexpr (kFromStart) from = 0;
  if (patternLength == 0 || length < patternLength + kWidth - 1) [[unlikely]] {
    return Shorter::template find<kLength, kFromStart>(from, text, length,
                                                       pattern, patternLength);
  }
  // Candidates are the places 0 to end - 1, at least a block of them.
  const std::size_t end = length - patternLength + 1;
  const std::size_t paired = pairedPlace(patternLength);
  const V first = V::splat(pattern[0]);
  const V second = V::splat(pattern[paired]);
  const auto candidates = [&](std::size_t at) {
    return (V::load(text + at) == first) &
           (V::load(text + at + paired) == second);
  };
  std::size_t at = from;
  std::size_t low = 0;
  if (end > 2 * kWidth) {
    // The place of the last two blocks, where the strides end.
    low = end - 2 * kWidth;
    for (; at < low; at += 2 * kWidth) {
      const V lowBlock = candidates(at);
      const V highBlock = candidates(at + kWidth);
      // The bits, not `any`: the compiler keeps their test in the branch.
      if ((lowBlock | highBlock).bits() == 0) continue;
      const std::uint64_t mask =
          lowBlock.bits() | std::uint64_t{highBlock.bits()} << kWidth;
      return firstHolding<V, Shorter, kLength>(at, mask, at + 2 * kWidth, text,
                                               length, pattern, patternLength);
    }
  } else if (!kFromStart) {
    low = at < end - kWidth ? at : end - kWidth;
  }
  if (!kFromStart && at >= end) return 0;
  const std::size_t high = end - kWidth;
  const V lowBlock = candidates(low);
  const V highBlock = candidates(high);
  if (!(lowBlock | highBlock).any()) return 0;
  const std::uint64_t mask =
      (lowBlock.bits() | std::uint64_t{highBlock.bits()} << (high - low)) &
      (~std::uint64_t{0} << (at - low));
  if (mask == 0) return 0;
  return firstHolding<V, Shorter, kLength>(low, mask, 0, text, length, pattern,
                                           patternLength);
}

// Out of line, so that a search that takes it (for its own short texts, or
// to go on past a candidate) keeps to few registers.
template <class V, class Shorter>
struct ByVector {
  template <std::size_t kLength, bool kFromStart>
  [[gnu::noinline]] static std::int16_t find(std::size_t from, const char* text,
                                             std::size_t length,
                                             const char* pattern,
                                             std::size_t patternLength) {
    return findBy<V, Shorter, kLength, kFromStart>(from, text, length, pattern,
                                                   patternLength);
  }
};

// All ones in the places of `bytes` that hold a stop byte.
template <class V>
[[gnu::always_inline]] inline V stopsIn(V bytes) {
  return (bytes == V::splat(0)) |
         (bytes == V::splat(static_cast<char>(kStopCarriageReturn))) |
         (bytes == V::splat(static_cast<char>(kStopEndOfText)));
}

// Bit i set for the stop bytes among the 64 bytes at `at`. No stop byte
// is above 26, and in most words no byte is, which their least value
// tells; those give 0 at once.
template <class V>
[[gnu::always_inline]] inline std::uint64_t stopBits(const char* at) {
  constexpr int kParts = kStopWordBytes / V::kWidth;
  V parts[kParts];
  parts[0] = V::load(at);
  V least = parts[0];
  for (int part = 1; part < kParts; ++part) {
    parts[part] = V::load(at + part * V::kWidth);
    least = lesser(least, parts[part]);
  }
  const V highestStop = V::splat(static_cast<char>(kStopEndOfText));
  if (!(lesser(least, highestStop) == least).any()) return 0;
  std::uint64_t bits = 0;
  for (int part = 0; part < kParts; ++part) {
    bits |= std::uint64_t{stopsIn(parts[part]).bits()} << (part * V::kWidth);
  }
  return bits;
}

// The places of the set bits of `bits`, each plus `base`, in ascending
// order from `positions`; returns what follows them. The first is written
// whether or not there is one, where the next place or the end mark will
// stand otherwise, so that a word with no stop or one, as nearly all are,
// takes no branch that depends on the bytes.
[[gnu::always_inline]] inline std::uint16_t* listBits(
    std::uint64_t bits, int base, std::uint16_t* positions) {
  *positions = static_cast<std::uint16_t>(base + std::countr_zero(bits));
  positions += bits != 0;
  for (bits &= bits - 1; bits != 0; bits &= bits - 1) {
    *positions++ = static_cast<std::uint16_t>(base + std::countr_zero(bits));
  }
  return positions;
}

// The stops of the first `words` words of 64 bytes at `bytes`.
template <class V>
[[gnu::always_inline]] inline std::uint16_t* findStopsInWords(
    const char* bytes, int words, std::uint16_t* positions, int base) {
#pragma GCC unroll 8
  for (int word = 0; word < words; ++word) {
    positions = listBits(stopBits<V>(bytes + word * kStopWordBytes),
                         base + word * kStopWordBytes, positions);
  }
  return positions;
}

// The stops of a block cut short, a word at a time: the whole words, then
// the part of one that ends the count.
template <class V>
[[gnu::noinline]] void findStopsInPart(const char* bytes, int count,
                                       std::uint16_t* positions, int base) {
  const int wholeWords = count / kStopWordBytes;
  positions = findStopsInWords<V>(bytes, wholeWords, positions, base);
  if (const int rest = count % kStopWordBytes; rest != 0) {
    const int at = wholeWords * kStopWordBytes;
    positions =
        listBits(stopBits<V>(bytes + at) & ((std::uint64_t{1} << rest) - 1),
                 base + at, positions);
  }
  *positions = static_cast<std::uint16_t>(base + count);
}

// scan::findStops a word of 64 bytes at a time. A whole block, as
// most are, is taken in one piece without a loop.
template <class V>
void findStopsBy(const char* bytes, int count, std::uint16_t* positions,
                 int base) {
  constexpr int kBlockWords = kStopBlockBytes / kStopWordBytes;
  if (count != kStopBlockBytes) [[unlikely]] {
    findStopsInPart<V>(bytes, count, positions, base);
    return;
  }
  positions = findStopsInWords<V>(bytes, kBlockWords, positions, base);
  *positions = static_cast<std::uint16_t>(base + count);
}

}  // namespace

}  // namespace feldor::scan
