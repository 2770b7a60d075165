// The cursor question and the terminal's answer to it, the cursor-position
// report: "ESC [ row ; column R", with row and column as decimal numbers
// counted from 1. The console asks it through its host, which writes the
// question and feeds the bytes the terminal sends to a CursorReportScanner
// (host.h's CursorAnswer), knowing nothing of the report's form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace feldor {

// Asks the terminal where its cursor stands.
inline constexpr std::string_view kCursorQuestion = "\x1b[6n";

// The largest row or column a report may give; anything beyond it is taken
// for noise rather than for a screen.
inline constexpr int kMaxReportedPosition = 9999;

// The position of the last complete report in what the terminal sent,
// other bytes before, between or after reports left aside. Nothing when no
// report is complete and usable: a number missing, out of 1 to
// kMaxReportedPosition or not plain digits counts as no report.
std::optional<TerminalPosition> parseCursorReport(std::string_view reply);

// Follows the bytes a terminal sends, one at a time, for the reports in
// them: "ESC [ digits ; digits R". A byte that does not go on with the
// report begun ends it unreported, and an ESC among them begins a new one.
class CursorReportScanner final : public CursorAnswer {
 public:
  void restart() override;
  Step take(char byte) override;
  bool partway() const override { return state_ != State::Idle; }
  std::optional<TerminalPosition> position() const override {
    return position_;
  }

 private:
  enum class State : std::uint8_t {
    Idle,
    Escape,
    Bracket,
    Row,
    Semicolon,
    Column,
  };
  // No report of positions up to kMaxReportedPosition is longer.
  static constexpr std::size_t kLongest = 16;

  Step advance(State state, char byte);
  void reset();

  State state_ = State::Idle;
  std::string bytes_;
  std::optional<TerminalPosition> position_;
};

}  // namespace feldor
