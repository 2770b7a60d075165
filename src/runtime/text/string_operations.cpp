#include "runtime/text/string_operations.h"

#include <array>
#include <cstring>

#include "runtime/text/byte_scan.h"

namespace feldor {

namespace {

// The search of `findFrom`, sixteen bytes at a time.
std::int16_t findNarrow(std::int16_t start, std::string_view text,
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
    found = scanFor(base, from, end, pattern.front(),
                    [](std::size_t) { return true; });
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

#if defined(FELDOR_WIDE_SCAN)
// The bytes at `at` that equal `wanted`, one bit each.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t blockMatches(
    const char* at, __m256i wanted) {
  const __m256i block =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(block, wanted)));
}

// All ones in each place of the 32 bytes at `at` that equals `first` and is
// followed by one that equals `second`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i pairBlock(
    const char* at, __m256i first, __m256i second) {
  const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i next =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  return _mm256_and_si256(_mm256_cmpeq_epi8(here, first),
                          _mm256_cmpeq_epi8(next, second));
}

// The same places, one bit each.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t pairMatches(
    const char* at, __m256i first, __m256i second) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(pairBlock(at, first, second)));
}
#endif

}  // namespace

#if defined(FELDOR_WIDE_SCAN)
namespace detail {

// Thirty-two candidate positions at a time: a candidate is one that holds
// the pattern's first byte and has its second byte after it (the second
// block starts one byte on, and a candidate's next byte is in the text),
// and only those are compared further; while there are sixty-four to look
// at, both blocks are tested with one test. A run shorter than a block goes to
// the narrow search; otherwise its last block ends where its run ends, less
// the candidates already looked at, so no byte outside the text is read.
[[gnu::target("avx2")]] std::int16_t findFromWide(std::int16_t start,
                                                  std::string_view text,
                                                  std::string_view pattern) {
  constexpr std::size_t kBlock = 32;
  const std::size_t textLength = text.size();
  const std::size_t patternLength = pattern.size();
  // An empty pattern wraps round to the largest size here.
  if (patternLength - 1 >= textLength) {
    return findFromNarrow(start, text, pattern);
  }
  const auto from = static_cast<std::size_t>(start - 1);
  const std::size_t end = textLength - patternLength + 1;  // past the last
  if (from >= end) return 0;
  if (end < kBlock) return findFromNarrow(start, text, pattern);

  const char* const base = text.data();
  const char* const wanted = pattern.data();
  const __m256i first = _mm256_set1_epi8(wanted[0]);
  std::size_t at = from;
  std::uint32_t mask;
  if (patternLength == 1) {
    for (;; at += kBlock) {
      if (at + kBlock > end) {
        if (at == end) return 0;
        const std::size_t last = end - kBlock;
        mask = blockMatches(base + last, first) & (~0u << (at - last));
        at = last;
        if (mask == 0) return 0;
        break;
      }
      mask = blockMatches(base + at, first);
      if (mask != 0) break;
    }
    return static_cast<std::int16_t>(at + std::countr_zero(mask) + 1);
  }

  const __m256i second = _mm256_set1_epi8(wanted[1]);
  // Whether the candidate at `index` holds the pattern's bytes after its
  // first two.
  const auto holdsRest = [&](std::size_t index) {
    for (std::size_t i = 2; i < patternLength; ++i) {
      if (base[index + i] != wanted[i]) return false;
    }
    return true;
  };
  // Two blocks at a time while they are whole, looked at together.
  for (; at + 2 * kBlock <= end; at += 2 * kBlock) {
    const __m256i low = pairBlock(base + at, first, second);
    const __m256i high = pairBlock(base + at + kBlock, first, second);
    const __m256i either = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(either, either)) continue;
    std::uint64_t both =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))}
            << kBlock;
    for (; both != 0; both &= both - 1) {
      const std::size_t index =
          at + static_cast<std::size_t>(std::countr_zero(both));
      if (holdsRest(index)) return static_cast<std::int16_t>(index + 1);
    }
  }
  for (;; at += kBlock) {
    bool lastBlock = false;
    if (at + kBlock > end) {
      if (at == end) return 0;
      const std::size_t last = end - kBlock;
      mask = pairMatches(base + last, first, second) & (~0u << (at - last));
      at = last;
      lastBlock = true;
    } else {
      mask = pairMatches(base + at, first, second);
    }
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t index =
          at + static_cast<std::size_t>(std::countr_zero(mask));
      if (holdsRest(index)) return static_cast<std::int16_t>(index + 1);
    }
    if (lastBlock) return 0;
  }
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

namespace detail {

std::int16_t findFromNarrow(std::int16_t start, std::string_view text,
                            std::string_view pattern) {
  return findNarrow(start, text, pattern);
}

}  // namespace detail

}  // namespace feldor
