#include "runtime/text/string_operations.h"

#include <bit>
#include <cstring>

#include "runtime/text/byte_scan.h"

namespace feldor {

namespace {

// The searches look only at candidates: places holding the pattern's
// first byte and, where it belongs, its paired byte, the third where there
// is one (else the last). Markup patterns start with "<" and a letter that
// often follows it, and bytes next to each other go together more often
// than bytes one apart.
[[gnu::always_inline]] inline std::size_t pairedPlace(std::size_t length) {
  return length > 2 ? 2 : length - 1;
}

// The place of the lowest set bit of `mask`, which has one.
[[gnu::always_inline]] inline std::size_t lowestSet(std::uint64_t mask) {
  return static_cast<unsigned>(__builtin_ctzll(mask));
}

// `findFrom` for an empty pattern, or one longer than the text.
std::int16_t findUnfitting(std::size_t from, std::size_t textLength,
                           std::size_t patternLength) {
  return patternLength == 0 && from < textLength
             ? static_cast<std::int16_t>(from + 1)
             : 0;
}

// The bytes at `at` taken as one unsigned number of their width.
template <class Word>
[[gnu::always_inline]] inline Word wordAt(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether the candidate at `candidate` holds the whole `pattern`, of fewer
// than eight bytes: two words that end where the pattern ends and may
// overlap, or the one byte a candidate of three bytes is not tested for.
[[gnu::always_inline]] inline bool holdsShortAt(const char* candidate,
                                                std::string_view pattern) {
  const char* const wanted = pattern.data();
  const std::size_t length = pattern.size();
  if (length >= 4) {
    return wordAt<std::uint32_t>(candidate) == wordAt<std::uint32_t>(wanted) &&
           wordAt<std::uint32_t>(candidate + length - 4) ==
               wordAt<std::uint32_t>(wanted + length - 4);
  }
  return length < 3 || candidate[1] == wanted[1];
}

// The same for any pattern, eight bytes at a time from eight on.
[[gnu::always_inline]] inline bool holdsAt(const char* candidate,
                                           std::string_view pattern) {
  const char* const wanted = pattern.data();
  const std::size_t length = pattern.size();
  if (length < 8) return holdsShortAt(candidate, pattern);
  for (std::size_t i = 0; i + 8 < length; i += 8) {
    if (wordAt<std::uint64_t>(candidate + i) !=
        wordAt<std::uint64_t>(wanted + i)) {
      return false;
    }
  }
  return wordAt<std::uint64_t>(candidate + length - 8) ==
         wordAt<std::uint64_t>(wanted + length - 8);
}

// The position of the first candidate among the set bits of `mask`, each
// standing for the place `at` plus its own, that holds the pattern; when
// none does, the search `kSearch` that found them goes on `kStride` places
// on, where it would have gone next.
template <std::size_t kStride, detail::FindFunction kSearch>
[[gnu::noinline]] std::int16_t heldOrOnwards(std::size_t at, std::uint64_t mask,
                                             std::string_view text,
                                             std::string_view pattern) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t index = at + lowestSet(mask);
    if (holdsAt(text.data() + index, pattern)) {
      return static_cast<std::int16_t>(index + 1);
    }
  }
  at += kStride;
  if (at > text.size() - pattern.size()) return 0;
  return kSearch(at, text, pattern);
}

// `heldOrOnwards` for candidates of which there is at least one: the first
// is looked at here where that is quick, and the search goes on only when
// it fails.
template <std::size_t kStride, detail::FindFunction kSearch>
[[gnu::always_inline]] inline std::int16_t firstHeld(std::size_t at,
                                                     std::uint64_t mask,
                                                     std::string_view text,
                                                     std::string_view pattern) {
  const std::size_t index = at + lowestSet(mask);
  if (pattern.size() < 8 && holdsShortAt(text.data() + index, pattern)) {
    return static_cast<std::int16_t>(index + 1);
  }
  return heldOrOnwards<kStride, kSearch>(at, mask, text, pattern);
}

#if defined(__SSE2__)
// All ones in each place of the sixteen candidates at `at` that holds the
// first byte and, `paired` on, the paired byte.
[[gnu::always_inline]] inline __m128i narrowCandidates(const char* at,
                                                       std::size_t paired,
                                                       __m128i first,
                                                       __m128i second) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i there =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + paired));
  return _mm_and_si128(_mm_cmpeq_epi8(here, first),
                       _mm_cmpeq_epi8(there, second));
}

// The same for eight candidates.
[[gnu::always_inline]] inline __m128i shortCandidates(const char* at,
                                                      std::size_t paired,
                                                      __m128i first,
                                                      __m128i second) {
  const __m128i here = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  const __m128i there =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + paired));
  return _mm_and_si128(_mm_cmpeq_epi8(here, first),
                       _mm_cmpeq_epi8(there, second));
}

[[gnu::always_inline]] inline std::uint64_t narrowBits(__m128i block) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(block));
}

// The candidates from `at` up to `end`, at most thirty-two of them and
// sixteen or more in the whole text, as bits from the place `low`: the last
// two blocks of sixteen end where the run ends, and where they overlap their
// candidates are the same; those before `at` are left out.
struct Candidates {
  std::size_t low;
  std::uint64_t mask;
};
[[gnu::always_inline]] inline Candidates lastTwoNarrow(
    const char* base, std::size_t at, std::size_t end, std::size_t paired,
    __m128i first, __m128i second) {
  const std::size_t high = end - 16;
  const std::size_t low = std::min(at, high);
  const std::uint64_t lowBits =
      narrowBits(narrowCandidates(base + low, paired, first, second));
  const std::uint64_t highBits =
      narrowBits(narrowCandidates(base + high, paired, first, second));
  return {low, (lowBits | highBits << (high - low)) &
                   (~std::uint64_t{0} << (at - low))};
}

// The same with blocks of eight, for at most sixteen candidates and eight
// or more in the whole text.
[[gnu::always_inline]] inline Candidates lastTwoShort(
    const char* base, std::size_t at, std::size_t end, std::size_t paired,
    __m128i first, __m128i second) {
  const std::size_t high = end - 8;
  const std::size_t low = std::min(at, high);
  const std::uint64_t lowBits =
      narrowBits(shortCandidates(base + low, paired, first, second)) & 0xff;
  const std::uint64_t highBits =
      narrowBits(shortCandidates(base + high, paired, first, second)) & 0xff;
  return {low, (lowBits | highBits << (high - low)) &
                   (~std::uint64_t{0} << (at - low))};
}
#endif

}  // namespace

namespace detail {

// Sixteen candidates at a time, and while there are more than thirty-two
// to look at, two blocks with one test; then the last two blocks, which
// end where the run ends, so that no byte outside the text is read. Texts
// too short for a block go eight at a time where eight fit, else one at a
// time.
std::int16_t findFromNarrow(std::size_t from, std::string_view text,
                            std::string_view pattern) {
  const std::size_t textLength = text.size();
  const std::size_t patternLength = pattern.size();
  // An empty pattern wraps round to the largest size here.
  if (patternLength - 1 >= textLength) [[unlikely]]
    return findUnfitting(from, textLength, patternLength);
  const std::size_t lastCandidate = textLength - patternLength;
  if (from > lastCandidate) return 0;
  const std::size_t end = lastCandidate + 1;
  const char* const base = text.data();
  const std::size_t paired = pairedPlace(patternLength);
  Candidates found{from, 0};
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(pattern[0]);
  const __m128i second = _mm_set1_epi8(pattern[paired]);
  if (end >= 16) {
    std::size_t at = from;
    for (; at + 32 < end; at += 32) {
      const __m128i low = narrowCandidates(base + at, paired, first, second);
      const __m128i high =
          narrowCandidates(base + at + 16, paired, first, second);
      if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
      return firstHeld<32, findFromNarrow>(
          at, narrowBits(low) | narrowBits(high) << 16, text, pattern);
    }
    found = lastTwoNarrow(base, at, end, paired, first, second);
  } else if (end >= 8) {
    found = lastTwoShort(base, from, end, paired, first, second);
  } else
#endif
  {
    for (std::size_t at = from; at < end; ++at) {
      if (base[at] == pattern[0] && base[at + paired] == pattern[paired]) {
        found.mask |= std::uint64_t{1} << (at - from);
      }
    }
  }
  if (found.mask == 0) return 0;
  return firstHeld<32, findFromNarrow>(found.low, found.mask, text, pattern);
}

}  // namespace detail

#if defined(FELDOR_WIDE_SCAN)
namespace {

// All ones in each place of the 32 candidates at `at` that holds the
// first byte and, `paired` on, the paired byte.
[[gnu::target(FELDOR_WIDE_TARGET), gnu::always_inline]] inline __m256i
wideCandidates(const char* at, std::size_t paired, __m256i first,
               __m256i second) {
  return _mm256_and_si256(
      _mm256_cmpeq_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), first),
      _mm256_cmpeq_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + paired)),
          second));
}

[[gnu::target(FELDOR_WIDE_TARGET), gnu::always_inline]] inline std::uint64_t
wideBits(__m256i block) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(block));
}

// Whether no place of either block is set.
[[gnu::target(FELDOR_WIDE_TARGET), gnu::always_inline]] inline bool noneSet(
    __m256i low, __m256i high) {
  const __m256i either = _mm256_or_si256(low, high);
  return _mm256_testz_si256(either, either) != 0;
}

// `findFromWide` for texts with fewer than thirty-two candidates: sixteen
// at a time where sixteen fit, else eight where eight fit, else the narrow
// way. Kept apart so that the search of longer texts needs no more
// registers than the processor has for free.
[[gnu::target(FELDOR_WIDE_TARGET), gnu::noinline]] std::int16_t findInShort(
    std::size_t from, std::string_view text, std::string_view pattern) {
  const std::size_t lastCandidate = text.size() - pattern.size();
  if (lastCandidate < 7) return detail::findFromNarrow(from, text, pattern);
  const std::size_t paired = pairedPlace(pattern.size());
  const __m128i first = _mm_set1_epi8(pattern[0]);
  const __m128i second = _mm_set1_epi8(pattern[paired]);
  const Candidates found =
      lastCandidate < 15 ? lastTwoShort(text.data(), from, lastCandidate + 1,
                                        paired, first, second)
                         : lastTwoNarrow(text.data(), from, lastCandidate + 1,
                                         paired, first, second);
  if (found.mask == 0) return 0;
  return firstHeld<64, detail::findFromWide>(found.low, found.mask, text,
                                             pattern);
}

}  // namespace

namespace detail {

// `findFromNarrow` with thirty-two candidates at a time, and sixty-four
// with one test while there are more than that; texts with too few
// candidates for a block of them go the narrow way.
[[gnu::target(FELDOR_WIDE_TARGET)]] std::int16_t findFromWide(
    std::size_t from, std::string_view text, std::string_view pattern) {
  const std::size_t textLength = text.size();
  const std::size_t patternLength = pattern.size();
  if (patternLength - 1 >= textLength) [[unlikely]]
    return findUnfitting(from, textLength, patternLength);
  const std::size_t lastCandidate = textLength - patternLength;
  if (from > lastCandidate) return 0;
  const char* const base = text.data();
  const std::size_t paired = pairedPlace(patternLength);
  const std::size_t end = lastCandidate + 1;
  if (lastCandidate < 31) return findInShort(from, text, pattern);
  const __m256i first = _mm256_set1_epi8(pattern[0]);
  const __m256i second = _mm256_set1_epi8(pattern[paired]);
  // While more than sixty-four candidates are left, two blocks at a time.
  const auto strideEnd = static_cast<std::ptrdiff_t>(end) - 64;
  auto at = static_cast<std::ptrdiff_t>(from);
  for (; at < strideEnd; at += 64) {
    const __m256i low = wideCandidates(base + at, paired, first, second);
    const __m256i high = wideCandidates(base + at + 32, paired, first, second);
    if (noneSet(low, high)) continue;
    const std::uint64_t mask = wideBits(low) | wideBits(high) << 32;
    if (patternLength <= 2) {
      return static_cast<std::int16_t>(at + lowestSet(mask) + 1);
    }
    return firstHeld<64, findFromWide>(static_cast<std::size_t>(at), mask, text,
                                       pattern);
  }
  // The last two blocks end where the run ends, and where they overlap their
  // candidates are the same; those already looked at are left out.
  const std::size_t high = end - 32;
  const std::size_t low = std::min(static_cast<std::size_t>(at), high);
  const __m256i lowBlock = wideCandidates(base + low, paired, first, second);
  const __m256i highBlock = wideCandidates(base + high, paired, first, second);
  if (noneSet(lowBlock, highBlock)) return 0;
  const std::uint64_t mask =
      (wideBits(lowBlock) | wideBits(highBlock) << (high - low)) &
      (~std::uint64_t{0} << (static_cast<std::size_t>(at) - low));
  if (mask == 0) return 0;
  if (patternLength <= 2) {
    return static_cast<std::int16_t>(low + lowestSet(mask) + 1);
  }
  return firstHeld<64, findFromWide>(low, mask, text, pattern);
}

}  // namespace detail

namespace {

// Where the processor can, searches take thirty-two candidates at a time.
const bool searchesScanWide = [] {
  if (canScanWide()) detail::findFrom = detail::findFromWide;
  return true;
}();

}  // namespace
#endif

}  // namespace feldor
