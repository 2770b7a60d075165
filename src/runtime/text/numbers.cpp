#include "runtime/text/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace feldor {

namespace {

constexpr int kSignificant = 7;

// Digits of a whole number 1 to 9,999,999, most significant first: made
// from the last one back, two at a time, then moved to `out` in one piece
// of eight bytes, of which the first `count` are the digits.
std::size_t wholeDigits(std::uint32_t whole, char* out) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233"
      "34353637383940414243444546474849505152535455565758596061626364656667"
      "6869707172737475767778798081828384858687888990919293949596979899";
  constexpr std::size_t kPiece = 8;
  char digits[2 * kPiece] = {};
  char* const last = digits + kPiece;
  char* at = last;
  while (whole >= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * whole, 2);
  } else {
    *--at = static_cast<char>('0' + whole);
  }
  std::memcpy(out, at, kPiece);
  return static_cast<std::size_t>(last - at);
}

// The exact decimal value of a non-zero finite magnitude, cut to seven
// significant digits and raised when the eighth is 5 or more: a digit
// string without trailing zeros and the exponent of its last digit.
struct Decimal {
  char digits[kSignificant + 1];
  int count = 0;
  int exponent = 0;  // value = digits x 10^exponent
};

Decimal roundedDecimal(float magnitude) {
  // A single's exact decimal expansion has at most 112 significant digits,
  // so this many places after the first digit print it exactly; the cut
  // below is then done on exact digits, never by the library's rounding.
  constexpr int kExactPlaces = 120;
  char text[kExactPlaces + 16];
  const std::to_chars_result printed =
      std::to_chars(text, text + sizeof text, magnitude,
                    std::chars_format::scientific, kExactPlaces);
  // text: d.ddd...e[+-]xx
  const char* exponentMark =
      static_cast<const char*>(std::memchr(text, 'e', printed.ptr - text));
  int decimalExponent = 0;
  std::from_chars(exponentMark + 1 + (exponentMark[1] == '+' ? 1 : 0),
                  printed.ptr, decimalExponent);

  char digits[kSignificant + 1];
  digits[0] = text[0];
  for (int i = 1; i <= kSignificant; ++i) digits[i] = text[i + 1];
  // digits[0..6] kept, digits[7] decides.
  Decimal result;
  int leading = decimalExponent;  // exponent of digits[0]
  if (digits[kSignificant] >= '5') {
    int i = kSignificant - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      // All nines: a single 1 one place higher.
      digits[0] = '1';
      for (int j = 1; j < kSignificant; ++j) digits[j] = '0';
      ++leading;
    }
  }
  int count = kSignificant;
  while (count > 1 && digits[count - 1] == '0') --count;
  std::memcpy(result.digits, digits, static_cast<std::size_t>(count));
  result.count = count;
  result.exponent = leading - (count - 1);
  return result;
}

std::size_t layOut(const Decimal& number, char* out) {
  const int n = number.count;
  const int k = number.exponent + n;  // digits before the point
  std::size_t length = 0;
  if (k <= kSignificant && n - k <= kSignificant) {
    if (k >= 1) {
      for (int i = 0; i < k; ++i)
        out[length++] = i < n ? number.digits[i] : '0';
      if (n > k) {
        out[length++] = '.';
        for (int i = k; i < n; ++i) out[length++] = number.digits[i];
      }
    } else {
      out[length++] = '.';
      for (int i = 0; i < -k; ++i) out[length++] = '0';
      for (int i = 0; i < n; ++i) out[length++] = number.digits[i];
    }
    return length;
  }
  out[length++] = number.digits[0];
  if (n > 1) {
    out[length++] = '.';
    for (int i = 1; i < n; ++i) out[length++] = number.digits[i];
  }
  out[length++] = 'E';
  int power = k - 1;
  out[length++] = power < 0 ? '-' : '+';
  if (power < 0) power = -power;
  if (power >= 10) {
    out[length++] = static_cast<char>('0' + power / 10);
  } else {
    out[length++] = '0';
  }
  out[length++] = static_cast<char>('0' + power % 10);
  return length;
}

}  // namespace

std::size_t formatSingleTo(Single value, char* out) {
  out[0] = std::signbit(value) && value != 0.0f ? '-' : ' ';
  const float magnitude = std::fabs(value);
  if (magnitude == 0.0f) {
    out[1] = '0';
    return 2;
  }
  // Every count a run shows is a whole number below 10,000,000.
  if (magnitude < 10000000.0f) {
    const auto whole = static_cast<std::uint32_t>(magnitude);
    if (static_cast<float>(whole) == magnitude) {
      return 1 + wholeDigits(whole, out + 1);
    }
  }
  if (!std::isfinite(magnitude)) {
    // A single of the program never holds one; show something harmless.
    std::memcpy(out + 1, std::isnan(magnitude) ? "NaN" : "Inf", 3);
    return 4;
  }
  return 1 + layOut(roundedDecimal(magnitude), out + 1);
}

ByteString formatSingle(Single value) {
  char text[kMaxSingleText];
  const std::size_t length = formatSingleTo(value, text);
  return ByteString::literal(std::string_view(text, length));
}

void NumberText::makeAfresh(Single value) {
  static_assert(kRoom >= kMaxSingleText + sizeof kAfterText);
  length_ = formatSingleTo(value, text_);
  std::memcpy(text_ + length_, kAfterText, sizeof kAfterText);
  madeOf_ = value;
  const bool whole =
      value >= 0.0f && value < kCountingEnd &&
      static_cast<Single>(static_cast<std::uint32_t>(value)) == value;
  countedUpTo_ = whole ? countingOn(value) : kNone;
}

}  // namespace feldor
