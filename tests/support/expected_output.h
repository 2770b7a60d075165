// What the program's output looks like, built once for every test that
// compares against it: the progress on a redirected standard output, the
// fatal report with its address masked, and inputs given CR LF line ends.
#pragma once

#include <string>
#include <string_view>

namespace feldor::testing_support {

// The prompt that waits for a key when both ends of the run are the
// console.
inline constexpr std::string_view kKeyPrompt =
    "Hit any key to return to system";

// The text the progress line starts with, before the count.
inline constexpr std::string_view kProgressText = "Processing Line #";

// One redraw of the progress line as it reaches a redirected standard
// output: the 79 blanks, a line end (the text that follows does not fit
// behind them), the progress text, the count item and a line end. The
// count is given as it is written, or as a whole number.
std::string progressLine(std::string_view count);
std::string progressLine(int count);

// The progress line as a screen row shows it, without the blanks after the
// count.
std::string progressRow(std::string_view count);
std::string progressRow(int count);

// The start of a run (two empty lines), then one progress line for each of
// the counts 1 to `passes`.
std::string progressOutput(int passes);

// Lines of the page as the conversion writes them, each with its CR LF:
// a folder's heading (after an empty line), a link without or with its
// description (an empty one still gets its dash), a centred line and a
// separator. The tables of the conversion's rules and the pages of
// prepared exports are written with them; the tests of what goes on
// around a run compare its page with the page of its input instead
// (support/expected_page.h).
std::string heading(std::string_view title);
std::string link(std::string_view address, std::string_view title);
std::string link(std::string_view address, std::string_view title,
                 std::string_view description);
std::string centred(std::string_view text);
std::string separator();

// `text` with the address of its last report ("... at address 1A2B:3C4D")
// replaced by "XXXX:XXXX", when it has the form of four and four upper-case
// hexadecimal digits; otherwise `text` as it is.
std::string maskedAddress(std::string text);

// The report of a run ended by an error with this message, as it reaches a
// redirected standard output, with its address masked.
std::string maskedReport(std::string_view message);

// `text` with each LF preceded by a CR; a text that holds a CR already is
// taken to have its line ends and is given back as it is.
std::string withCrLf(std::string_view text);

}  // namespace feldor::testing_support
