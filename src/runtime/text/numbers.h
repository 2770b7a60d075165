// The program's numbers: every numeric variable is an IEEE 754 single, and
// positions, counts and lengths cross into the string and console
// operations as signed 16-bit integers. A single is shown as its number
// text: a sign position ("-" or a blank) and at most seven significant
// digits, in fixed form or with a decimal exponent.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "runtime/run/run_error.h"
#include "runtime/text/byte_string.h"

namespace feldor {

using Single = float;

static_assert(sizeof(Single) == 4, "a single is 32 bits");

// A 16-bit integer result enters single arithmetic exactly.
constexpr Single toSingle(std::int16_t value) {
  return static_cast<Single>(value);
}

namespace detail {
std::int16_t roundToInt16(Single value, CallSite where);
}  // namespace detail

// Rounds to the nearest integer, ties to even; raises 6 "Overflow" for a
// result outside -32,768 to 32,767, a NaN or an infinity.
inline std::int16_t roundToInt16(Single value,
                                 CallSite where = CallSite::current()) {
#if defined(__SSE__)
  // The processor's conversion rounds to nearest, ties to even, in the
  // floating-point environment the run keeps; a NaN, an infinity or a
  // value beyond 32-bit range gives INT32_MIN, which is out of range too.
  const int rounded = _mm_cvtss_si32(_mm_set_ss(value));
  if (rounded >= -32768 && rounded <= 32767) {
    return static_cast<std::int16_t>(rounded);
  }
#else
  // A whole number in range, as positions and counts mostly are, is
  // already its own rounding.
  if (value >= -32768.0f && value <= 32767.0f) {
    const auto whole = static_cast<std::int16_t>(value);
    if (static_cast<Single>(whole) == value) return whole;
  }
#endif
  return detail::roundToInt16(value, where);
}

// Signed 16-bit addition that wraps around: 32,767 + 1 gives -32,768.
constexpr std::int16_t add16(std::int16_t left, std::int16_t right) {
  return static_cast<std::int16_t>(left + right);
}

// At most 13 bytes: sign, seven digits, point and "E+dd".
inline constexpr std::size_t kMaxSingleText = 13;

// Writes the number text of `value` to `out`, which has room for
// kMaxSingleText bytes, and returns its length; the bytes of `out` after
// the text may be overwritten too. Never allocates.
std::size_t formatSingleTo(Single value, char* out);

// The number text of `value` as a text value.
ByteString formatSingle(Single value);

}  // namespace feldor
