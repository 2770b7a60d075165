#include "runtime/text/numbers.h"

#include <cmath>

namespace feldor {

namespace detail {

std::int16_t roundToInt16(Single value, CallSite where) {
  if (!std::isfinite(value)) raiseRunError(kOverflow, where);
  // The default floating-point environment rounds to nearest, ties to even.
  const Single rounded = std::nearbyint(value);
  if (rounded < -32768.0f || rounded > 32767.0f) {
    raiseRunError(kOverflow, where);
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace detail

}  // namespace feldor
