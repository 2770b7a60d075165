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

// Whether the candidate at `candidate` holds the whole `pattern`, compared
// a word at a time: the last word ends where the pattern ends, and may go
// over bytes compared before. A pattern of two bytes or less is held by
// every candidate.
[[gnu::always_inline]] inline bool holdsAt(const char* candidate,
                                           std::string_view pattern) {
  const char* const wanted = pattern.data();
  const std::size_t length = pattern.size();
  if (length >= 8) {
    for (std::size_t i = 0; i + 8 < length; i += 8) {
      if (wordAt<std::uint64_t>(candidate + i) !=
          wordAt<std::uint64_t>(wanted + i)) {
        return false;
      }
    }
    return wordAt<std::uint64_t>(candidate + length - 8) ==
           wordAt<std::uint64_t>(wanted + length - 8);
  }
  if (length >= 4) {
    return wordAt<std::uint32_t>(candidate) == wordAt<std::uint32_t>(wanted) &&
           wordAt<std::uint32_t>(candidate + length - 4) ==
               wordAt<std::uint32_t>(wanted + length - 4);
  }
  return length < 3 || candidate[1] == wanted[1];
}

// The position of the first of the places that the set bits of `mask`
// stand for, each the place `at` plus its own, or 0 for none: the first
// candidate, for patterns that a candidate holds whole.
[[gnu::always_inline]] inline std::int16_t firstOf(std::size_t at,
                                                   std::uint64_t mask) {
  return mask == 0
             ? 0
             : static_cast<std::int16_t>(
                   at + static_cast<std::size_t>(std::countr_zero(mask)) + 1);
}

// The position of the first candidate among the set bits of `mask`, each
// standing for the place `at` plus its own, that holds the pattern; when
// none does, the search `Search` that found them goes on `kStride` places
// on, where it would have gone next.
template <std::size_t kStride, detail::FindFunction kSearch>
[[gnu::noinline]] std::int16_t heldOrOnwards(std::size_t at, std::uint64_t mask,
                                             std::string_view text,
                                             std::string_view pattern) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t index =
        at + static_cast<std::size_t>(std::countr_zero(mask));
    if (holdsAt(text.data() + index, pattern)) {
      return static_cast<std::int16_t>(index + 1);
    }
  }
  at += kStride;
  if (at > text.size() - pattern.size()) return 0;
  return kSearch(at, text, pattern);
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
#endif

}  // namespace

namespace detail {

// Sixteen candidates at a time, and while there are more than thirty-two
// to look at, two blocks with one test. The last two blocks end where the
// run ends, and where they overlap their candidates are the same; those
// already looked at are left out, and no byte outside the text is read.
// Texts too short for a block go eight at a time where eight fit, else one
// at a time.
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
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(pattern[0]);
  const __m128i second = _mm_set1_epi8(pattern[paired]);
  if (end >= 16) {
    std::size_t at = from;
    for (; end - at > 32; at += 32) {
      const __m128i low = narrowCandidates(base + at, paired, first, second);
      const __m128i high =
          narrowCandidates(base + at + 16, paired, first, second);
      if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
      return heldOrOnwards<32, findFromNarrow>(
          at, narrowBits(low) | narrowBits(high) << 16, text, pattern);
    }
    const std::size_t high = end - 16;
    const std::size_t low = std::min(at, high);
    const __m128i lowBlock =
        narrowCandidates(base + low, paired, first, second);
    const __m128i highBlock =
        narrowCandidates(base + high, paired, first, second);
    if (_mm_movemask_epi8(_mm_or_si128(lowBlock, highBlock)) == 0) return 0;
    return heldOrOnwards<32, findFromNarrow>(
        low,
        (narrowBits(lowBlock) | narrowBits(highBlock) << (high - low)) &
            (~std::uint64_t{0} << (at - low)),
        text, pattern);
  }
  if (end >= 8) {
    const std::size_t high = end - 8;
    const std::size_t low = std::min(from, high);
    const std::uint64_t lowBits =
        narrowBits(shortCandidates(base + low, paired, first, second)) & 0xff;
    const std::uint64_t highBits =
        narrowBits(shortCandidates(base + high, paired, first, second)) & 0xff;
    const std::uint64_t mask = (lowBits | highBits << (high - low)) &
                               (~std::uint64_t{0} << (from - low));
    if (mask == 0) return 0;
    return heldOrOnwards<32, findFromNarrow>(low, mask, text, pattern);
  }
#endif
  std::uint64_t mask = 0;
  for (std::size_t at = from; at < end; ++at) {
    if (base[at] == pattern[0] && base[at + paired] == pattern[paired]) {
      mask |= std::uint64_t{1} << (at - from);
    }
  }
  if (mask == 0) return 0;
  return heldOrOnwards<32, findFromNarrow>(from, mask, text, pattern);
}

}  // namespace detail

#if defined(FELDOR_WIDE_SCAN)
namespace {

// All ones in each place of the 32 candidates at `at` that holds the
// first byte and, `paired` on, the paired byte.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i wideCandidates(
    const char* at, std::size_t paired, __m256i first, __m256i second) {
  return _mm256_and_si256(
      _mm256_cmpeq_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), first),
      _mm256_cmpeq_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + paired)),
          second));
}

[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t wideBits(
    __m256i block) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(block));
}

// Whether no place of either block is set.
[[gnu::target("avx2"), gnu::always_inline]] inline bool noneSet(__m256i low,
                                                                __m256i high) {
  const __m256i either = _mm256_or_si256(low, high);
  return _mm256_testz_si256(either, either) != 0;
}

}  // namespace

namespace detail {

// `findFromNarrow` with thirty-two candidates at a time, and sixty-four
// with one test while there are more than that; texts too short for a
// block go the narrow way.
[[gnu::target("avx2")]] std::int16_t findFromWide(std::size_t from,
                                                  std::string_view text,
                                                  std::string_view pattern) {
  const std::size_t textLength = text.size();
  const std::size_t patternLength = pattern.size();
  if (patternLength - 1 >= textLength) [[unlikely]]
    return findUnfitting(from, textLength, patternLength);
  const std::size_t lastCandidate = textLength - patternLength;
  if (from > lastCandidate) return 0;
  if (lastCandidate < 31) return findFromNarrow(from, text, pattern);
  const std::size_t end = lastCandidate + 1;
  const char* const base = text.data();
  const std::size_t paired = pairedPlace(patternLength);
  const __m256i first = _mm256_set1_epi8(pattern[0]);
  const __m256i second = _mm256_set1_epi8(pattern[paired]);
  // Below this place there are more than sixty-four candidates to go.
  const std::size_t strideEnd = end > 64 ? end - 64 : 0;
  std::size_t at = from;
  for (; at < strideEnd; at += 64) {
    const __m256i low = wideCandidates(base + at, paired, first, second);
    const __m256i high = wideCandidates(base + at + 32, paired, first, second);
    if (noneSet(low, high)) continue;
    const std::uint64_t mask = wideBits(low) | wideBits(high) << 32;
    if (patternLength <= 2) return firstOf(at, mask);
    return heldOrOnwards<64, findFromWide>(at, mask, text, pattern);
  }
  const std::size_t high = end - 32;
  const std::size_t low = std::min(at, high);
  const __m256i lowBlock = wideCandidates(base + low, paired, first, second);
  const __m256i highBlock = wideCandidates(base + high, paired, first, second);
  if (noneSet(lowBlock, highBlock)) return 0;
  const std::uint64_t mask =
      (wideBits(lowBlock) | wideBits(highBlock) << (high - low)) &
      (~std::uint64_t{0} << (at - low));
  if (patternLength <= 2) return firstOf(low, mask);
  return heldOrOnwards<64, findFromWide>(low, mask, text, pattern);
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
