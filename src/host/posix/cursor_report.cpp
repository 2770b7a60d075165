#include "host/posix/cursor_report.h"

#include <charconv>
#include <system_error>

namespace feldor {

namespace {

constexpr std::string_view kReportStart = "\x1b[";

// Reads a number of plain digits in 1 to kMaxReportedPosition from the
// start of `text`, and steps past it.
std::optional<int> takePosition(std::string_view& text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || value < 1 || value > kMaxReportedPosition) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
  return value;
}

// The report that starts exactly at the start of `text`, if it is whole.
std::optional<TerminalPosition> reportAt(std::string_view text) {
  text.remove_prefix(kReportStart.size());
  const auto row = takePosition(text);
  if (!row || text.empty() || text.front() != ';') return std::nullopt;
  text.remove_prefix(1);
  const auto column = takePosition(text);
  if (!column || text.empty() || text.front() != 'R') return std::nullopt;
  return TerminalPosition{*row, *column};
}

}  // namespace

std::optional<TerminalPosition> parseCursorReport(std::string_view reply) {
  std::size_t start = reply.rfind(kReportStart);
  while (start != std::string_view::npos) {
    if (const auto position = reportAt(reply.substr(start))) return position;
    if (start == 0) break;
    start = reply.rfind(kReportStart, start - 1);
  }
  return std::nullopt;
}

}  // namespace feldor
