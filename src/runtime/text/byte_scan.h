// Looking for one byte value in a run of bytes, sixteen at a time where the
// processor has the instructions for it; and whether it can compare
// thirty-two at a time (`canScanWide`), for the searches built for that.
// The runs the program looks through are short (a line, a console item, a
// file block), and for them this costs less than a library call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define FELDOR_WIDE_SCAN 1
#endif

namespace feldor {

// The first index from `from` up to `end` where `text` holds `byte` and
// `accept(index)` agrees, or `end` when there is none. `accept` is asked
// about each index holding `byte`, in order, and about no other.
template <class Accept>
std::size_t scanFor(const char* text, std::size_t from, std::size_t end,
                    char byte, Accept accept) {
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  const __m128i wanted = _mm_set1_epi8(byte);
  const auto matches = [&](std::size_t at) {
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
  };
  // Each set bit of `mask` stands for the index `at` plus its place.
  const auto firstAccepted = [&](std::size_t at, std::uint32_t mask) {
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t index =
          at + static_cast<std::size_t>(std::countr_zero(mask));
      if (accept(index)) return index;
    }
    return end;
  };
  for (; from + 2 * kBlock <= end; from += 2 * kBlock) {
    if (const std::uint32_t mask = matches(from) | matches(from + kBlock)
                                                       << kBlock;
        mask != 0) {
      if (const std::size_t found = firstAccepted(from, mask); found != end) {
        return found;
      }
    }
  }
  if (from + kBlock <= end) {
    if (const std::size_t found = firstAccepted(from, matches(from));
        found != end) {
      return found;
    }
    from += kBlock;
  }
  if (from < end && end >= kBlock) {
    // The last bytes: the block that ends with them, less those before
    // `from`, already looked at.
    const std::size_t at = end - kBlock;
    return firstAccepted(at, matches(at) & (~0u << (from - at)));
  }
#endif
  for (; from < end; ++from) {
    if (text[from] == byte && accept(from)) return from;
  }
  return end;
}

#if defined(FELDOR_WIDE_SCAN)

// Whether the processor (and the system, which must keep the wide
// registers) can run code built for 32-byte compares.
inline bool canScanWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

#endif

}  // namespace feldor
