#include "runtime/text/string_operations.h"

#include <bit>
#include <cstring>

#include "runtime/text/byte_scan.h"

namespace feldor {

namespace {

// A pattern of a length the search is built for, 1 to kFixedLengths bytes.
template <std::size_t kLength>
struct FixedPattern {
  const char* data;
  static constexpr std::size_t size() { return kLength; }
  static constexpr bool kOneByte = kLength == 1;
};

// A pattern of any length.
struct AnyPattern {
  const char* data;
  std::size_t length;
  std::size_t size() const { return length; }
  static constexpr bool kOneByte = false;
};

// The search `kSearch` for `pattern` from the place `at`.
template <detail::FindOfLength kSearch, std::size_t kLength>
std::int16_t searchOn(std::size_t at, std::string_view text,
                      FixedPattern<kLength> pattern) {
  return kSearch(at, text, pattern.data);
}
template <detail::FindOfAnyLength kSearch>
std::int16_t searchOn(std::size_t at, std::string_view text,
                      AnyPattern pattern) {
  return kSearch(at, text, std::string_view(pattern.data, pattern.length));
}

// The searches look only at candidates: places holding the pattern's
// first byte and, where it belongs, its paired byte, the third where there
// is one (else the last). Markup patterns start with "<" and a letter that
// often follows it, and bytes next to each other go together more often
// than bytes one apart. A pattern of one byte is found by that byte alone.
[[gnu::always_inline]] constexpr std::size_t pairedPlace(std::size_t length) {
  return length > 2 ? 2 : length - 1;
}

// The place of the lowest set bit of `mask`, which has one.
[[gnu::always_inline]] inline std::size_t lowestSet(std::uint64_t mask) {
  return static_cast<unsigned>(__builtin_ctzll(mask));
}

// `findFrom` for an empty pattern.
std::int16_t findEmpty(std::size_t from, std::size_t textLength) {
  return from < textLength ? static_cast<std::int16_t>(from + 1) : 0;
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
template <class Pattern>
[[gnu::always_inline]] inline bool holdsShortAt(const char* candidate,
                                                Pattern pattern) {
  const char* const wanted = pattern.data;
  const std::size_t length = pattern.size();
  if (length >= 4) {
    return wordAt<std::uint32_t>(candidate) == wordAt<std::uint32_t>(wanted) &&
           wordAt<std::uint32_t>(candidate + length - 4) ==
               wordAt<std::uint32_t>(wanted + length - 4);
  }
  return length < 3 || candidate[1] == wanted[1];
}

// The same for any pattern, eight bytes at a time from eight on.
template <class Pattern>
[[gnu::always_inline]] inline bool holdsAt(const char* candidate,
                                           Pattern pattern) {
  const char* const wanted = pattern.data;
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
template <std::size_t kStride, auto kSearch, class Pattern>
[[gnu::noinline]] std::int16_t heldOrOnwards(std::size_t at, std::uint64_t mask,
                                             std::string_view text,
                                             Pattern pattern) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t index = at + lowestSet(mask);
    if (holdsAt(text.data() + index, pattern)) {
      return static_cast<std::int16_t>(index + 1);
    }
  }
  at += kStride;
  if (at > text.size() - pattern.size()) return 0;
  return searchOn<kSearch>(at, text, pattern);
}

// `heldOrOnwards` for candidates of which there is at least one: the first
// is taken as it is for patterns of one or two bytes, which the candidates
// hold whole, and looked at here where that is quick for longer ones; the
// search goes on only when it fails.
template <std::size_t kStride, auto kSearch, class Pattern>
[[gnu::always_inline]] inline std::int16_t firstHeld(std::size_t at,
                                                     std::uint64_t mask,
                                                     std::string_view text,
                                                     Pattern pattern) {
  const std::size_t index = at + lowestSet(mask);
  if (pattern.size() <= 2) return static_cast<std::int16_t>(index + 1);
  if (pattern.size() < 8 && holdsShortAt(text.data() + index, pattern)) {
    return static_cast<std::int16_t>(index + 1);
  }
  return heldOrOnwards<kStride, kSearch>(at, mask, text, pattern);
}

#if defined(__SSE2__)
// The byte values a block of candidates is tested for: the first byte and
// the paired one, `paired` places on (unused for a pattern of one byte).
struct NarrowProbe {
  __m128i first;
  __m128i second;
  std::size_t paired;
};

template <class Pattern>
[[gnu::always_inline]] inline NarrowProbe narrowProbe(Pattern pattern) {
  const std::size_t paired = pairedPlace(pattern.size());
  return {_mm_set1_epi8(pattern.data[0]), _mm_set1_epi8(pattern.data[paired]),
          paired};
}

// All ones in each place of the `kBlock` candidates at `at`: sixteen, or
// eight in the low half.
template <bool kOneByte, std::size_t kBlock = 16>
[[gnu::always_inline]] inline __m128i narrowCandidates(
    const char* at, const NarrowProbe& probe) {
  static_assert(kBlock == 16 || kBlock == 8);
  const auto load = [](const char* from) {
    const auto* const block = reinterpret_cast<const __m128i*>(from);
    if constexpr (kBlock == 16) return _mm_loadu_si128(block);
    return _mm_loadl_epi64(block);
  };
  const __m128i here = load(at);
  if constexpr (kOneByte) return _mm_cmpeq_epi8(here, probe.first);
  const __m128i there = load(at + probe.paired);
  return _mm_and_si128(_mm_cmpeq_epi8(here, probe.first),
                       _mm_cmpeq_epi8(there, probe.second));
}

[[gnu::always_inline]] inline std::uint64_t narrowBits(__m128i block) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(block));
}

// The candidates from `at` up to `end`, at most two blocks of `kBlock` of
// them and one block or more in the whole text, as bits from the place
// `low`: the last two blocks end where the run ends, and where they overlap
// their candidates are the same; those before `at` are left out.
struct Candidates {
  std::size_t low;
  std::uint64_t mask;
};
template <bool kOneByte, std::size_t kBlock = 16>
[[gnu::always_inline]] inline Candidates lastTwoNarrow(
    const char* base, std::size_t at, std::size_t end,
    const NarrowProbe& probe) {
  constexpr std::uint64_t kBlockBits = (std::uint64_t{1} << kBlock) - 1;
  const std::size_t high = end - kBlock;
  const std::size_t low = std::min(at, high);
  const std::uint64_t lowBits =
      narrowBits(narrowCandidates<kOneByte, kBlock>(base + low, probe)) &
      kBlockBits;
  const std::uint64_t highBits =
      narrowBits(narrowCandidates<kOneByte, kBlock>(base + high, probe)) &
      kBlockBits;
  return {low, (lowBits | highBits << (high - low)) &
                   (~std::uint64_t{0} << (at - low))};
}
#endif

// Sixteen candidates at a time, and while there are more than thirty-two
// to look at, two blocks with one test; then the last two blocks, which
// end where the run ends, so that no byte outside the text is read. Texts
// too short for a block go eight at a time where eight fit, else one at a
// time. `kSearch` is this search for `pattern`.
template <auto kSearch, class Pattern>
[[gnu::always_inline]] inline std::int16_t searchNarrow(std::size_t from,
                                                        std::string_view text,
                                                        Pattern pattern) {
  const std::size_t textLength = text.size();
  const std::size_t patternLength = pattern.size();
  if (patternLength == 0) [[unlikely]]
    return findEmpty(from, textLength);
  if (from + patternLength > textLength) return 0;
  const std::size_t end = textLength - patternLength + 1;
  const char* const base = text.data();
  constexpr bool kOneByte = Pattern::kOneByte;
  Candidates found{from, 0};
#if defined(__SSE2__)
  const NarrowProbe probe = narrowProbe(pattern);
  if (end >= 16) {
    std::size_t at = from;
    for (; at + 32 < end; at += 32) {
      const __m128i low = narrowCandidates<kOneByte>(base + at, probe);
      const __m128i high = narrowCandidates<kOneByte>(base + at + 16, probe);
      if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
      return firstHeld<32, kSearch>(
          at, narrowBits(low) | narrowBits(high) << 16, text, pattern);
    }
    found = lastTwoNarrow<kOneByte>(base, at, end, probe);
  } else if (end >= 8) {
    found = lastTwoNarrow<kOneByte, 8>(base, from, end, probe);
  } else
#endif
  {
    const std::size_t paired = pairedPlace(patternLength);
    for (std::size_t at = from; at < end; ++at) {
      if (base[at] == pattern.data[0] &&
          base[at + paired] == pattern.data[paired]) {
        found.mask |= std::uint64_t{1} << (at - from);
      }
    }
  }
  if (found.mask == 0) return 0;
  return firstHeld<32, kSearch>(found.low, found.mask, text, pattern);
}

template <std::size_t kLength>
std::int16_t findNarrowOf(std::size_t from, std::string_view text,
                          const char* pattern) {
  return searchNarrow<&findNarrowOf<kLength>>(from, text,
                                              FixedPattern<kLength>{pattern});
}

// `findNarrowOf` from the first place, as the searches that start there
// are called.
template <std::size_t kLength>
std::int16_t findFirstNarrowOf(std::string_view text, const char* pattern) {
  return searchNarrow<&findNarrowOf<kLength>>(0, text,
                                              FixedPattern<kLength>{pattern});
}

std::int16_t findNarrowOfAnyLength(std::size_t from, std::string_view text,
                                   std::string_view pattern) {
  return searchNarrow<&findNarrowOfAnyLength>(
      from, text, AnyPattern{pattern.data(), pattern.size()});
}

}  // namespace

namespace detail {

constexpr Searches kNarrowSearches = {
    {&findNarrowOf<1>, &findNarrowOf<2>, &findNarrowOf<3>, &findNarrowOf<4>,
     &findNarrowOf<5>, &findNarrowOf<6>, &findNarrowOf<7>},
    {&findFirstNarrowOf<1>, &findFirstNarrowOf<2>, &findFirstNarrowOf<3>,
     &findFirstNarrowOf<4>, &findFirstNarrowOf<5>, &findFirstNarrowOf<6>,
     &findFirstNarrowOf<7>},
    &findNarrowOfAnyLength};

constinit Searches searches = kNarrowSearches;

}  // namespace detail

#if defined(FELDOR_WIDE_SCAN)
namespace {

// The byte values a block of thirty-two candidates is tested for.
struct WideProbe {
  __m256i first;
  __m256i second;
  std::size_t paired;
};

template <class Pattern>
[[gnu::target(FELDOR_WIDE_TARGET), gnu::always_inline]] inline WideProbe
wideProbe(Pattern pattern) {
  const std::size_t paired = pairedPlace(pattern.size());
  return {_mm256_set1_epi8(pattern.data[0]),
          _mm256_set1_epi8(pattern.data[paired]), paired};
}

// All ones in each place of the 32 candidates at `at`.
template <bool kOneByte>
[[gnu::target(FELDOR_WIDE_TARGET), gnu::always_inline]] inline __m256i
wideCandidates(const char* at, const WideProbe& probe) {
  const __m256i here = _mm256_cmpeq_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), probe.first);
  if constexpr (kOneByte) return here;
  return _mm256_and_si256(
      here,
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                            at + probe.paired)),
                        probe.second));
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

// The wide search for texts with fewer than thirty-two candidates: sixteen
// at a time where sixteen fit, else eight where eight fit, else the narrow
// way. Kept apart so that the search of longer texts needs no more
// registers than the processor has for free.
template <auto kSearch, auto kNarrow, bool kFirst, class Pattern>
[[gnu::target(FELDOR_WIDE_TARGET), gnu::noinline]] std::int16_t findInShort(
    std::size_t from, std::string_view text, Pattern pattern) {
  if constexpr (kFirst) from = 0;
  if (from + pattern.size() > text.size()) return 0;
  const std::size_t lastCandidate = text.size() - pattern.size();
  if (lastCandidate < 7) return searchOn<kNarrow>(from, text, pattern);
  constexpr bool kOneByte = Pattern::kOneByte;
  const NarrowProbe probe = narrowProbe(pattern);
  const Candidates found =
      lastCandidate < 15 ? lastTwoNarrow<kOneByte, 8>(text.data(), from,
                                                      lastCandidate + 1, probe)
                         : lastTwoNarrow<kOneByte>(text.data(), from,
                                                   lastCandidate + 1, probe);
  if (found.mask == 0) return 0;
  return firstHeld<64, kSearch>(found.low, found.mask, text, pattern);
}

// The first candidate from `at` on that holds the pattern, among those of
// the blocks of thirty-two at `low` and at `high`, which may overlap and
// are no more than thirty-two apart (`low` no later than `at`, the end of
// the high block no earlier than the last candidate).
template <auto kSearch, bool kOneByte, class Pattern>
[[gnu::target(FELDOR_WIDE_TARGET), gnu::always_inline]] inline std::int16_t
lastBlocksWide(std::size_t at, std::size_t low, std::size_t high,
               std::string_view text, const WideProbe& probe, Pattern pattern) {
  const char* const base = text.data();
  const __m256i lowBlock = wideCandidates<kOneByte>(base + low, probe);
  const __m256i highBlock = wideCandidates<kOneByte>(base + high, probe);
  if (noneSet(lowBlock, highBlock)) return 0;
  const std::uint64_t mask =
      (wideBits(lowBlock) | wideBits(highBlock) << (high - low)) &
      (~std::uint64_t{0} << (at - low));
  if (mask == 0) return 0;
  return firstHeld<64, kSearch>(low, mask, text, pattern);
}

// Thirty-two candidates at a time, and sixty-four with one test while
// there are more than that; texts with too few candidates for a block of
// them go the short way. A start past the last candidate is looked for
// only where no stride is taken, as a stride needs one well before it.
template <auto kSearch, auto kNarrow, bool kFirst, class Pattern>
[[gnu::target(FELDOR_WIDE_TARGET), gnu::always_inline]] inline std::int16_t
searchWide(std::size_t from, std::string_view text, Pattern pattern) {
  const std::size_t textLength = text.size();
  const std::size_t patternLength = pattern.size();
  if (patternLength == 0) [[unlikely]]
    return findEmpty(from, textLength);
  if (textLength < patternLength + 31) {
    return findInShort<kSearch, kNarrow, kFirst>(from, text, pattern);
  }
  constexpr bool kOneByte = Pattern::kOneByte;
  const char* const base = text.data();
  const std::size_t end = textLength - patternLength + 1;
  const WideProbe probe = wideProbe(pattern);
  // While more than sixty-four candidates are left, two blocks at a time;
  // then the last sixty-four, which end where the run ends, with those
  // already looked at left out.
  const auto strideEnd = static_cast<std::ptrdiff_t>(end) - 64;
  const auto last = static_cast<std::size_t>(strideEnd);
  auto at = static_cast<std::ptrdiff_t>(from);
  if constexpr (kFirst) {
    // From the first place the first stride is taken where it stands.
    if (strideEnd > 0) {
      const __m256i low = wideCandidates<kOneByte>(base, probe);
      const __m256i high = wideCandidates<kOneByte>(base + 32, probe);
      if (!noneSet(low, high)) {
        return firstHeld<64, kSearch>(0, wideBits(low) | wideBits(high) << 32,
                                      text, pattern);
      }
      at = 64;
    }
  }
  if (at < strideEnd) {
    do {
      const __m256i low = wideCandidates<kOneByte>(base + at, probe);
      const __m256i high = wideCandidates<kOneByte>(base + at + 32, probe);
      if (!noneSet(low, high)) {
        return firstHeld<64, kSearch>(static_cast<std::size_t>(at),
                                      wideBits(low) | wideBits(high) << 32,
                                      text, pattern);
      }
      at += 64;
    } while (at < strideEnd);
  } else if (kFirst ? strideEnd <= 0 : from >= end || strideEnd < 0) {
    if (!kFirst && from >= end) return 0;
    // Fewer than sixty-four candidates in all: the last two blocks end where
    // the run ends, and where they overlap their candidates are the same.
    const std::size_t high = end - 32;
    return lastBlocksWide<kSearch, kOneByte>(from, std::min(from, high), high,
                                             text, probe, pattern);
  }
  return lastBlocksWide<kSearch, kOneByte>(static_cast<std::size_t>(at), last,
                                           last + 32, text, probe, pattern);
}

template <std::size_t kLength>
[[gnu::target(FELDOR_WIDE_TARGET)]] std::int16_t findWideOf(
    std::size_t from, std::string_view text, const char* pattern) {
  return searchWide<&findWideOf<kLength>, &findNarrowOf<kLength>, false>(
      from, text, FixedPattern<kLength>{pattern});
}

template <std::size_t kLength>
[[gnu::target(FELDOR_WIDE_TARGET)]] std::int16_t findFirstWideOf(
    std::string_view text, const char* pattern) {
  return searchWide<&findWideOf<kLength>, &findNarrowOf<kLength>, true>(
      0, text, FixedPattern<kLength>{pattern});
}

[[gnu::target(FELDOR_WIDE_TARGET)]] std::int16_t findWideOfAnyLength(
    std::size_t from, std::string_view text, std::string_view pattern) {
  return searchWide<&findWideOfAnyLength, &findNarrowOfAnyLength, false>(
      from, text, AnyPattern{pattern.data(), pattern.size()});
}

}  // namespace

namespace detail {

constexpr Searches kWideSearches = {
    {&findWideOf<1>, &findWideOf<2>, &findWideOf<3>, &findWideOf<4>,
     &findWideOf<5>, &findWideOf<6>, &findWideOf<7>},
    {&findFirstWideOf<1>, &findFirstWideOf<2>, &findFirstWideOf<3>,
     &findFirstWideOf<4>, &findFirstWideOf<5>, &findFirstWideOf<6>,
     &findFirstWideOf<7>},
    &findWideOfAnyLength};

}  // namespace detail

namespace {

// Where the processor can, searches take thirty-two candidates at a time.
const bool searchesScanWide = [] {
  if (canScanWide()) detail::searches = detail::kWideSearches;
  return true;
}();

}  // namespace
#endif

}  // namespace feldor
