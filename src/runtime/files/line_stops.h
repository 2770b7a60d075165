// Finding the bytes of an input block that a line has a rule for: CR, byte
// 0 and byte 26. A block is marked once when it is read, one bit per byte,
// and the marks are listed as positions, so that a line takes where it
// stops from the list instead of searching for it.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define FELDOR_WIDE_STOPS 1
#endif

namespace feldor {

inline constexpr unsigned char kStopCarriageReturn = 13;
inline constexpr unsigned char kStopEndOfText = 26;

// Bytes to a word of marks.
inline constexpr int kStopWordBytes = 64;
// Bytes of the blocks that are read, each of them marked apart.
inline constexpr int kStopBlockBytes = 512;

// Whether `byte` has a rule of its own.
constexpr bool isStopByte(unsigned char byte) {
  return byte == kStopCarriageReturn || byte == 0 || byte == kStopEndOfText;
}

// Each of the functions below sets bit `i % 64` of `words[i / 64]` when the
// byte `bytes[i]` has a rule of its own, for `i` below `count`; the other
// bits of the words it writes are clear. They look at whole words of bytes:
// `bytes` must hold `count` rounded up to a multiple of 64.

inline void clearPastCount(int count, std::uint64_t* words) {
  if (const int used = count % kStopWordBytes; used != 0) {
    words[count / kStopWordBytes] &= (std::uint64_t{1} << used) - 1;
  }
}

// One byte at a time, for any processor.
inline void markStopsPlain(const char* bytes, int count, std::uint64_t* words) {
  const int wordCount = (count + kStopWordBytes - 1) / kStopWordBytes;
  for (int word = 0; word < wordCount; ++word) {
    std::uint64_t bits = 0;
    for (int place = 0; place < kStopWordBytes; ++place) {
      const auto byte =
          static_cast<unsigned char>(bytes[word * kStopWordBytes + place]);
      if (isStopByte(byte)) bits |= std::uint64_t{1} << place;
    }
    words[word] = bits;
  }
  clearPastCount(count, words);
}

#if defined(__SSE2__)
// Sixteen bytes at a time, one comparison for each byte value.
inline void markStopsSse2(const char* bytes, int count, std::uint64_t* words) {
  const int wordCount = (count + kStopWordBytes - 1) / kStopWordBytes;
  const __m128i carriageReturn = _mm_set1_epi8(kStopCarriageReturn);
  const __m128i endOfText = _mm_set1_epi8(kStopEndOfText);
  for (int word = 0; word < wordCount; ++word) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
          bytes + word * kStopWordBytes + part * 16));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, carriageReturn),
                                    _mm_cmpeq_epi8(block, _mm_setzero_si128())),
                       _mm_cmpeq_epi8(block, endOfText));
      bits |= static_cast<std::uint64_t>(
                  static_cast<std::uint32_t>(_mm_movemask_epi8(hit)))
              << (16 * part);
    }
    words[word] = bits;
  }
  clearPastCount(count, words);
}
#endif

#if defined(FELDOR_WIDE_STOPS)
// Thirty-two bytes at a time, on processors that have the instructions.
// One table lookup by the low four bits of each byte gives the one byte
// value with those low bits that has a rule (0, 26 and CR end in 0, 10 and
// 13), or a value that cannot have them; a byte is marked when it equals
// what the table gives for it. A byte of 128 or more looks up 0, which it
// is not.
// Entry i: the byte with low bits i that has a rule, else i + 1, whose low
// bits are not i.
__attribute__((target("avx2"))) inline __m256i stopTableAvx2() {
  return _mm256_setr_epi8(0, 2, 3, 4, 5, 6, 7, 8, 9, 10, kStopEndOfText, 12, 13,
                          kStopCarriageReturn, 15, 16, 0, 2, 3, 4, 5, 6, 7, 8,
                          9, 10, kStopEndOfText, 12, 13, kStopCarriageReturn,
                          15, 16);
}

// The marks of the 64 bytes at `at`.
__attribute__((target("avx2"))) inline std::uint64_t stopBitsAvx2(
    const char* at, __m256i table) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i high =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low)));
  const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high)));
  return lowBits | static_cast<std::uint64_t>(highBits) << 32;
}

// Whether the processor runs the wide way above and below: the listing
// also takes the lowest set bit off in one instruction.
inline bool wideStopsAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 &&
           __builtin_cpu_supports("bmi") != 0;
  }();
  return available;
}
#endif

// The bits of `bits`, each as `base` plus its place, in ascending order,
// written from `positions`; returns what follows them.
inline std::uint16_t* listBits(std::uint64_t bits, int base,
                               std::uint16_t* positions) {
  for (; bits != 0; bits &= bits - 1) {
    *positions++ = static_cast<std::uint16_t>(base + std::countr_zero(bits));
  }
  return positions;
}

// The bits below `count` of the word that holds byte `count - 1`.
inline std::uint64_t lastWordMask(int count) {
  const int used = count % kStopWordBytes;
  return used == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
}

// Writes where the bytes marked in `words` (as above, for `count` bytes)
// stand, in ascending order and each plus `base`, to `positions`, and
// `base + count` after them, so that a scan for the next one always finds
// one. `positions` must have room for `count + 1` entries.
inline void listStops(const std::uint64_t* words, int count,
                      std::uint16_t* positions, int base = 0) {
  const int wordCount = (count + kStopWordBytes - 1) / kStopWordBytes;
  for (int word = 0; word < wordCount; ++word) {
    positions = listBits(words[word], base + word * kStopWordBytes, positions);
  }
  *positions = static_cast<std::uint16_t>(base + count);
}

#if defined(FELDOR_WIDE_STOPS)
// The bits of `bits`, which has one at least, as listBits lists them.
inline std::uint16_t* listSomeBits(std::uint64_t bits, int base,
                                   std::uint16_t* positions) {
  do {
    *positions++ = static_cast<std::uint16_t>(base + std::countr_zero(bits));
    bits &= bits - 1;
  } while (bits != 0);
  return positions;
}

// The marks of stopBitsAvx2 listed as listStops lists them, in one pass,
// without the words in between.
// A whole block of eight words, as most are, is taken without a loop, and
// a word with no stop (about half of them) is passed over on one test.
template <int base>
__attribute__((target("avx2,bmi"))) inline void findStopsAvx2(
    const char* bytes, int count, std::uint16_t* positions) {
  const __m256i table = stopTableAvx2();
  if (count == kStopBlockBytes) {
#pragma GCC unroll 8
    for (int word = 0; word < kStopBlockBytes / kStopWordBytes; ++word) {
      const char* const at = bytes + word * kStopWordBytes;
      const __m256i low =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i high =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
      const __m256i lowHits =
          _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low);
      const __m256i highHits =
          _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high);
      const __m256i hits = _mm256_or_si256(lowHits, highHits);
      if (_mm256_testz_si256(hits, hits) == 0) {
        const std::uint64_t bits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(lowHits)) |
            static_cast<std::uint64_t>(
                static_cast<std::uint32_t>(_mm256_movemask_epi8(highHits)))
                << 32;
        positions = listSomeBits(bits, base + word * kStopWordBytes, positions);
      }
    }
  } else {
    const int wordCount = (count + kStopWordBytes - 1) / kStopWordBytes;
    for (int word = 0; word < wordCount; ++word) {
      std::uint64_t bits = stopBitsAvx2(bytes + word * kStopWordBytes, table);
      if (word + 1 == wordCount) bits &= lastWordMask(count);
      positions = listBits(bits, base + word * kStopWordBytes, positions);
    }
  }
  *positions = static_cast<std::uint16_t>(base + count);
}
#endif

// Where the bytes among the first `count` of `bytes` that have a rule of
// their own stand, each plus `base`, as listStops gives them, by the widest
// way the processor runs. `bytes` must hold `count` rounded up to a
// multiple of 64.
template <int base = 0>
inline void findStops(const char* bytes, int count, std::uint16_t* positions) {
#if defined(FELDOR_WIDE_STOPS)
  if (wideStopsAvailable()) {
    findStopsAvx2<base>(bytes, count, positions);
    return;
  }
#endif
  std::uint64_t words[kStopBlockBytes / kStopWordBytes];
#if defined(__SSE2__)
  markStopsSse2(bytes, count, words);
#else
  markStopsPlain(bytes, count, words);
#endif
  listStops(words, count, positions, base);
}

}  // namespace feldor
