// The program's numbers: every numeric variable is an IEEE 754 single, and
// positions, counts and lengths cross into the string and console
// operations as signed 16-bit integers. A single is shown as its number
// text: a sign position ("-" or a blank) and at most seven significant
// digits, in fixed form or with a decimal exponent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "runtime/run/run_error.h"
#include "runtime/scan/rounding.h"
#include "runtime/text/byte_string.h"

namespace feldor {

using Single = float;

static_assert(sizeof(Single) == 4, "a single is 32 bits");

// A 16-bit integer result enters single arithmetic exactly.
constexpr Single toSingle(std::int16_t value) {
  return static_cast<Single>(value);
}

// Rounds to the nearest integer, ties to even; raises 6 "Overflow" for a
// result outside -32,768 to 32,767, a NaN or an infinity.
inline std::int16_t roundToInt16(Single value,
                                 CallSite where = CallSite::current()) {
  // A NaN, an infinity or a value beyond 32-bit range gives INT32_MIN,
  // which is out of range too, so past the check the result is known to be
  // in range.
  const std::int32_t rounded = scan::nearestInt32(value);
  if (rounded < -32768 || rounded > 32767) [[unlikely]] {
    raiseRunError(kOverflow, where);
  }
  return static_cast<std::int16_t>(rounded);
}

// `roundToInt16` of a single that holds the whole number `value`, as sums
// and differences of 16-bit positions and small constants do (exactly, as
// they stay far below 2^24): `value` itself, or 6 "Overflow" outside
// -32,768 to 32,767.
inline std::int16_t wholeToInt16(std::int32_t value,
                                 CallSite where = CallSite::current()) {
  if (value < -32768 || value > 32767) [[unlikely]]
    raiseRunError(kOverflow, where);
  return static_cast<std::int16_t>(value);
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

// The number text of a value shown again and again, as a count going up by
// one: the text of the last value is kept, a value equal to it shows it
// again, and for a whole last value from 0 to 9,999,998 the text of the
// value one more is made by counting up the kept digits, which mostly
// changes only the last of them. Any other value has its text made afresh.
class NumberText {
 public:
  // The text lies at the start of a block of kRoom bytes, which may be read
  // whole, and a blank and a line end (CR LF) follow it there.
  static constexpr std::size_t kRoom = 16;

  std::string_view of(Single value) {
    // A NaN equals neither the value counted up to nor the last value, nor
    // does the first value.
    if (value == countedUpTo_) [[likely]] {
      countedUpTo_ = value + 1.0f;
      countUp(value);
    } else if (!(value == lastValue())) {
      makeAfresh(value);
    }
    return std::string_view(text_, length_);
  }

 private:
  static constexpr Single kCountingEnd = 10000000.0f;
  static constexpr std::size_t kCountingDigits = 7;
  static constexpr char kAfterText[3] = {' ', '\r', '\n'};
  static constexpr Single kNone = std::numeric_limits<Single>::quiet_NaN();

  // The value whose text counting up the text of the whole `value` makes,
  // as a text is made afresh: one more, while that stays below
  // kCountingEnd.
  static Single countingOn(Single value) {
    const Single next = value + 1.0f;
    return next < kCountingEnd ? next : kNone;
  }
  // Counts the text up to that of `value`, which is one more than the last
  // value. A count that reaches kCountingEnd, eight digits, has its text
  // made afresh, which shows it with an exponent and counts no further.
  void countUp(Single value) {
    std::size_t at = length_ - 1;
    if (text_[at] != '9') [[likely]] {
      ++text_[at];
      return;
    }
    // The sign position before the digits is a blank, which ends the nines.
    do {
      text_[at--] = '0';
    } while (text_[at] == '9');
    if (at == 0) {
      if (length_ == kCountingDigits + 1) {
        makeAfresh(value);
        return;
      }
      // All nines, now all zeros: a 1 in front of them, one digit longer.
      text_[1] = '1';
      text_[length_++] = '0';
      std::memcpy(text_ + length_, kAfterText, sizeof kAfterText);
    } else {
      ++text_[at];
    }
  }
  void makeAfresh(Single value);
  // The last value: the one before the value counted up to while the text
  // is a count's (exactly, as counts stay far below 2^24), else the one
  // whose text was made afresh.
  Single lastValue() const {
    return countedUpTo_ == countedUpTo_ ? countedUpTo_ - 1.0f : madeOf_;
  }

  // The value whose text was last made afresh.
  Single madeOf_ = kNone;
  // The next value of a count going up from the last value, or kNone when
  // the last is not such a count (its text is then not a blank and digits);
  // after the last value of seven digits it is kCountingEnd.
  Single countedUpTo_ = kNone;
  std::size_t length_ = 0;
  char text_[kRoom] = {};
};

}  // namespace feldor
