// The console's number text: a sign position ("-" or a blank) and at most
// seven significant digits, in fixed form or with a decimal exponent.
#pragma once

#include <cstddef>

#include "runtime/text/numbers.h"

namespace feldor {

// At most 13 bytes: sign, seven digits, point and "E+dd".
inline constexpr std::size_t kMaxSingleText = 13;

// Writes the number text of `value` to `out` and returns its length.
std::size_t formatSingleTo(Single value, char* out);

}  // namespace feldor
