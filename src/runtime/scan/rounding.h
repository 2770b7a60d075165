// A single rounded to a whole number, by the processor's own conversion
// where the build has one.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/scan/bytes.h"

namespace feldor::scan {

// The plain way: the whole number nearest to `value`, ties to even (the
// rounding of the default floating-point environment, which the run
// keeps), or INT32_MIN for a NaN, an infinity or a value beyond 32-bit
// range.
inline std::int32_t nearestInt32Plain(float value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(std::nearbyint(value));
}

// The same by the processor's conversion, which gives INT32_MIN for those
// values too.
inline std::int32_t nearestInt32(float value) {
#if defined(FELDOR_SCAN_BLOCKS)
  return _mm_cvtss_si32(_mm_set_ss(value));
#else
  return nearestInt32Plain(value);
#endif
}

}  // namespace feldor::scan
