// The instructions the searches may look through bytes with: sixteen at a
// time where the processor has them (SSE2), and whether it can compare
// thirty-two at a time (`canScanWide`), for the searches built for that
// with FELDOR_WIDE_TARGET: the 32-byte compares and the bit instructions
// that every processor with them has too (lowest set bit and shifts by any
// register).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define FELDOR_WIDE_SCAN 1
#define FELDOR_WIDE_TARGET "avx2,bmi,bmi2"
#endif

namespace feldor {

#if defined(FELDOR_WIDE_SCAN)

// Whether the processor (and the system, which must keep the wide
// registers) can run code built for FELDOR_WIDE_TARGET.
inline bool canScanWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 &&
         __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0;
}

#endif

}  // namespace feldor
