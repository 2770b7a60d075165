// `Bytes32`, thirty-two bytes at a time, for the one file of wide kernels
// (scan_wide.cpp), which alone is built for the AVX2 instructions and is
// run only where the processor has them (see chooseForProcessor).
#pragma once

#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>

namespace feldor::scan {

struct Bytes32 {
  static constexpr int kWidth = 32;
  __m256i v;

  [[gnu::always_inline]] static Bytes32 load(const char* at) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))};
  }
  [[gnu::always_inline]] static Bytes32 splat(char byte) {
    return {_mm256_set1_epi8(byte)};
  }
  [[gnu::always_inline]] friend Bytes32 operator==(Bytes32 a, Bytes32 b) {
    return {_mm256_cmpeq_epi8(a.v, b.v)};
  }
  [[gnu::always_inline]] friend Bytes32 operator|(Bytes32 a, Bytes32 b) {
    return {_mm256_or_si256(a.v, b.v)};
  }
  [[gnu::always_inline]] friend Bytes32 operator&(Bytes32 a, Bytes32 b) {
    return {_mm256_and_si256(a.v, b.v)};
  }
  // Each byte's low four bits looked up in `table`, sixteen entries
  // repeated in both halves; a byte of 128 or more gives 0.
  [[gnu::always_inline]] Bytes32 lookUp(Bytes32 table) const {
    return {_mm256_shuffle_epi8(table.v, v)};
  }
  [[gnu::always_inline]] bool any() const {
    return _mm256_testz_si256(v, v) == 0;
  }
  [[gnu::always_inline]] std::uint32_t bits() const {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
};

}  // namespace feldor::scan

#endif
