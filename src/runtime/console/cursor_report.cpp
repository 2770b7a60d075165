/*
 * Reads a terminal's cursor report in two ways: parseCursorReport searches a whole reply from its
 * end, while CursorReportScanner takes one byte at a time. The scanner's states check only the
 * shape of the report and gather its bytes. At the closing 'R' it hands them to parseCursorReport,
 * which alone judges the range of the numbers.
 */
#include "runtime/console/cursor_report.h"

#include <charconv>
#include <system_error>

namespace feldor {

namespace {

constexpr std::string_view kReportStart = "\x1b[";

bool isDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

// Reads a number of plain digits in 1 to kMaxReportedPosition from the
// start of `text`, and steps past it.
std::optional<int> takePosition(std::string_view& text) {
  // The digit check also keeps out a minus sign, which from_chars would accept.
  if (text.empty() || !isDigit(text.front())) return std::nullopt;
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
  // The caller must pass text that begins with kReportStart; it is dropped here unchecked.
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
  // Going backwards lets a cut-off last report fall back to an earlier one: "ESC[5;7R ESC[9" gives
  // row 5, column 7.
  std::size_t start = reply.rfind(kReportStart);
  while (start != std::string_view::npos) {
    if (const auto position = reportAt(reply.substr(start))) return position;
    // At 0, `start - 1` would wrap to npos and the search would begin again from the end, without
    // end.
    if (start == 0) break;
    start = reply.rfind(kReportStart, start - 1);
  }
  return std::nullopt;
}

void CursorReportScanner::restart() {
  reset();
  position_.reset();
}

CursorAnswer::Step CursorReportScanner::take(char byte) {
  switch (state_) {
    case State::Idle:
      break;
    case State::Escape:
      if (byte == '[') return advance(State::Bracket, byte);
      break;
    case State::Bracket:
      if (isDigit(byte)) return advance(State::Row, byte);
      break;
    case State::Row:
      // Bounds what endless digits can gather: with kLongest bytes held, a further digit ends the
      // report.
      if (isDigit(byte) && bytes_.size() < kLongest) {
        return advance(State::Row, byte);
      }
      if (byte == ';') return advance(State::Semicolon, byte);
      break;
    case State::Semicolon:
      if (isDigit(byte)) return advance(State::Column, byte);
      break;
    case State::Column:
      if (isDigit(byte) && bytes_.size() < kLongest) {
        return advance(State::Column, byte);
      }
      if (byte == 'R') {
        bytes_ += byte;
        // "ESC[0;5R" still counts as Whole, but leaves the position empty, replacing any earlier
        // one.
        position_ = parseCursorReport(bytes_);
        reset();
        return Step::Whole;
      }
      break;
  }
  // Not the report begun: a new one may begin here.
  reset();
  if (byte == '\x1b') return advance(State::Escape, byte);
  return Step::Other;
}

CursorAnswer::Step CursorReportScanner::advance(State state, char byte) {
  state_ = state;
  bytes_ += byte;
  return Step::Part;
}

// Leaves position_ alone, so a finished report stays readable until the next whole one or
// restart().
void CursorReportScanner::reset() {
  state_ = State::Idle;
  bytes_.clear();
}

}  // namespace feldor
