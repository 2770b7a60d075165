// The terminal's answer to the cursor-position question: "ESC [ row ;
// column R", with row and column as decimal numbers counted from 1.
#pragma once

#include <optional>
#include <string_view>

#include "host/console_host.h"

namespace feldor {

// The largest row or column a reply may give; anything beyond it is taken
// for noise rather than for a screen.
inline constexpr int kMaxReportedPosition = 9999;

// The position of the last complete report in what the terminal sent,
// other bytes before, between or after reports left aside. Nothing when no
// report is complete and usable: a number missing, out of 1 to
// kMaxReportedPosition or not plain digits counts as no report.
std::optional<TerminalPosition> parseCursorReport(std::string_view reply);

}  // namespace feldor
