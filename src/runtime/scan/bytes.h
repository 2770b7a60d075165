// The small vectors of bytes the scans are written over: `Bytes16`, sixteen
// bytes at a time, and `Bytes8` for short texts, wherever the processor has
// SSE2 (every x86-64 processor) and FELDOR_PLAIN_SCAN is not set. This is
// the one place that decides whether the build has vector scans at all;
// everything else asks FELDOR_SCAN_BLOCKS.
//
// A vector type `V` has:
//   V::kWidth            the bytes it holds
//   V::load(at)          the kWidth bytes at `at` (any alignment)
//   V::splat(byte)       `byte` in every place
//   a == b               all ones in each place where the bytes are equal
//   a | b, a & b         place by place
//   lesser(a, b)         the lesser byte of each place, taken unsigned
//   v.any()              whether any place is set
//   v.bits()             bit i set when place i is (places all ones or 0)
#pragma once

#include <cstdint>

#if defined(__SSE2__) && !defined(FELDOR_PLAIN_SCAN)
#include <emmintrin.h>
#define FELDOR_SCAN_BLOCKS 1
#endif

namespace feldor::scan {

#if defined(FELDOR_SCAN_BLOCKS)

struct Bytes16 {
  static constexpr int kWidth = 16;
  __m128i v;

  [[gnu::always_inline]] static Bytes16 load(const char* at) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))};
  }
  [[gnu::always_inline]] static Bytes16 splat(char byte) {
    return {_mm_set1_epi8(byte)};
  }
  [[gnu::always_inline]] friend Bytes16 operator==(Bytes16 a, Bytes16 b) {
    return {_mm_cmpeq_epi8(a.v, b.v)};
  }
  [[gnu::always_inline]] friend Bytes16 operator|(Bytes16 a, Bytes16 b) {
    return {_mm_or_si128(a.v, b.v)};
  }
  [[gnu::always_inline]] friend Bytes16 operator&(Bytes16 a, Bytes16 b) {
    return {_mm_and_si128(a.v, b.v)};
  }
  [[gnu::always_inline]] friend Bytes16 lesser(Bytes16 a, Bytes16 b) {
    return {_mm_min_epu8(a.v, b.v)};
  }
  [[gnu::always_inline]] bool any() const { return _mm_movemask_epi8(v) != 0; }
  [[gnu::always_inline]] std::uint32_t bits() const {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
  }

  // For the screen's cells: the bytes stored at `into`, and widened each
  // to sixteen bits and stored as sixteen cells at `into`.
  [[gnu::always_inline]] void store(char* into) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(into), v);
  }
  [[gnu::always_inline]] void storeWidened(std::uint16_t* into) const {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(into),
                     _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(into + 8),
                     _mm_unpackhi_epi8(v, zero));
  }
  // The same for the first `count` places only, below 16: the cells after
  // them are written back as they were.
  [[gnu::always_inline]] void storeWidenedFirst(std::uint16_t* into,
                                                int count) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i counts = _mm_set1_epi16(static_cast<short>(count));
    const auto place = [&](std::uint16_t* cells, __m128i wide, __m128i index) {
      const __m128i keep = _mm_cmplt_epi16(index, counts);
      const __m128i old =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(cells),
          _mm_or_si128(_mm_and_si128(keep, wide), _mm_andnot_si128(keep, old)));
    };
    place(into, _mm_unpacklo_epi8(v, zero),
          _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    place(into + 8, _mm_unpackhi_epi8(v, zero),
          _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15));
  }
};

// Eight bytes at a time, in the low half of a sixteen-byte register, for
// texts too short for sixteen: the places above the eighth read as unset.
struct Bytes8 {
  static constexpr int kWidth = 8;
  __m128i v;

  [[gnu::always_inline]] static Bytes8 load(const char* at) {
    return {_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))};
  }
  [[gnu::always_inline]] static Bytes8 splat(char byte) {
    return {_mm_set1_epi8(byte)};
  }
  [[gnu::always_inline]] friend Bytes8 operator==(Bytes8 a, Bytes8 b) {
    return {_mm_cmpeq_epi8(a.v, b.v)};
  }
  [[gnu::always_inline]] friend Bytes8 operator|(Bytes8 a, Bytes8 b) {
    return {_mm_or_si128(a.v, b.v)};
  }
  [[gnu::always_inline]] friend Bytes8 operator&(Bytes8 a, Bytes8 b) {
    return {_mm_and_si128(a.v, b.v)};
  }
  [[gnu::always_inline]] bool any() const { return bits() != 0; }
  [[gnu::always_inline]] std::uint32_t bits() const {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v)) & 0xffU;
  }
};

#endif

}  // namespace feldor::scan
