// The files the conversion works on and the texts its rules look for,
// shared by the run, the line rules and the hint after a failure.
#pragma once

#include <string_view>

namespace feldor {

inline constexpr std::string_view kInputFileName = "BOOKMARK.HTM";
inline constexpr std::string_view kOutputFileName = "FELDOR.HTM";

// The lines at the start of the input that are skipped unseen.
inline constexpr int kHeaderLineCount = 15;

// What makes a line a folder heading, a link, a separator.
inline constexpr std::string_view kFoldedMarker = "FOLDED";
inline constexpr std::string_view kHrefMarker = "HREF";
inline constexpr std::string_view kSeparatorMarker = "<HR>";
// Where a link's anchor starts, and the end of a tag.
inline constexpr std::string_view kAnchorStartMarker = "<A";
inline constexpr std::string_view kTagEndMarker = ">";
// What a heading line ends with after its name; the heading text leaves
// it off.
inline constexpr std::string_view kHeadingEnd = "</H3>";

// The command that writes a browser's export in the form the rules
// convert whole, as the hints and the loss lines give it.
inline constexpr std::string_view kPrepareCommand =
    "feldor-prepare -o BOOKMARK.HTM EXPORT";

}  // namespace feldor
