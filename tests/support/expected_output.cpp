/*
 * Builds the bytes that tests expect of the program's output, and brings text into a form that can
 * be compared with them. progressOutput is made of progressLine, which wraps progressRow, so a
 * change to the row's text reaches all three. maskedAddress puts into a given text the same
 * XXXX:XXXX that maskedReport writes, so the two can be compared as plain strings.
 */
#include "support/expected_output.h"

#include <algorithm>
#include <cctype>

namespace feldor::testing_support {

std::string progressLine(std::string_view count) {
  // The blank before the last line end belongs to the line but not to progressRow: a count of 7
  // ends in "# 7 " and CR LF.
  return std::string(79, ' ') + "\r\n" + progressRow(count) + " \r\n";
}

std::string progressLine(int count) {
  return progressLine(std::to_string(count));
}

std::string progressRow(std::string_view count) {
  return std::string(kProgressText) + " " + std::string(count);
}

std::string progressRow(int count) {
  return progressRow(std::to_string(count));
}

std::string progressOutput(int passes) {
  std::string text = "\r\n\r\n";
  for (int count = 1; count <= passes; ++count) text += progressLine(count);
  return text;
}

std::string heading(std::string_view title) {
  return "\r\n<center><h3>" + std::string(title) + "</h3></center>\r\n";
}

std::string link(std::string_view address, std::string_view title) {
  return "<A HREF=\"" + std::string(address) + "\">" + std::string(title) +
         "</A><br>\r\n";
}

std::string link(std::string_view address, std::string_view title,
                 std::string_view description) {
  return "<A HREF=\"" + std::string(address) + "\">" + std::string(title) +
         "</A> - " + std::string(description) + "<br>\r\n";
}

std::string centred(std::string_view text) {
  return "<center>" + std::string(text) + "</center>\r\n";
}

std::string separator() {
  return "<HR>\r\n";
}

std::string maskedAddress(std::string text) {
  constexpr std::string_view kLead = " at address ";
  const std::size_t lead = text.rfind(kLead);
  if (lead == std::string::npos) return text;
  const std::size_t start = lead + kLead.size();
  // The form takes nine bytes: four digits, the colon at index 4, four digits.
  if (text.size() < start + 9) return text;
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = text[start + i];
    // The cast keeps bytes above 0x7F from reaching isdigit as negative values. Lower-case digits
    // do not fit, so 1a2b:3C4D stays unmasked.
    const bool fits = i == 4 ? c == ':'
                             : (std::isdigit(static_cast<unsigned char>(c)) ||
                                (c >= 'A' && c <= 'F'));
    if (!fits) return text;
  }
  text.replace(start, 9, "XXXX:XXXX");
  return text;
}

std::string maskedReport(std::string_view message) {
  return "\r\n" + std::string(message) +
         " in module FELDOR   at address XXXX:XXXX\r\n";
}

std::string withCrLf(std::string_view text) {
  // One CR anywhere is enough to return the text untouched, even where other LFs stand alone.
  if (text.find('\r') != std::string_view::npos) return std::string(text);
  std::string converted;
  // Room for one more byte per LF: "a\nb\n" grows from 4 bytes to 6.
  converted.reserve(text.size() + static_cast<std::size_t>(std::count(
                                      text.begin(), text.end(), '\n')));
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

}  // namespace feldor::testing_support
