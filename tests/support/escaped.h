// Bytes as a C string literal would spell them, for the messages of failed
// checks: line ends, tabs, quotes, backslashes and the other control bytes
// show as escapes (\r, \n, \t, \", \\, \xNN); every other byte stands as
// it is.
#pragma once

#include <string>
#include <string_view>

namespace feldor::testing_support {

inline std::string escaped(std::string_view bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace feldor::testing_support
