// Rewrites a bookmark export in the Netscape format, as browsers write it
// today, into the form feldor's line rules convert whole.
//
// The export is read by its tags, not by its lines: any line ends (LF,
// CR LF, CR), tags in any letter case, several items on one line, items
// over several lines, a short or a long header, a byte-order mark, tabs
// and bytes of any encoding are all taken as they come. What is written:
//
// - CR LF line ends, and no byte 0, 26 or lone CR or LF anywhere;
// - the header (everything before the first folder, bookmark, separator
//   or list) in exactly 15 lines: its non-blank lines, padded with empty
//   lines, the 15th holding the rest joined when there are more;
// - the bookmarks in one list, `<DL><p>` ... `</DL><p>`;
// - every folder as `<DT><H3 FOLDED ...>name</H3>`, then its description
//   as `<DD>...` or an empty line, then `<DL><p>`, its items and
//   `</DL><p>`;
// - every bookmark as `<DT><A HREF="address" ...>title</A>` on one line,
//   followed by `<DD>description` when it has one;
// - every separator as `<HR>` on a line of its own;
// - no icons (ICON and ICON_URI attributes are dropped).
//
// Titles, addresses, descriptions and attribute values keep what a browser
// shows, but never hold a text the rules look for: FOLDED and HREF have a
// letter written as a character reference (FOLDE&#68;), the tags <A, <DD>,
// <HR> and <DL><p> inside a title are written in lower case, and inside an
// attribute value < and > are written &lt; and &gt;. The bytes 0 and 26,
// CR and LF are written as character references.
//
// A title or description longer than kLongestText bytes is cut to that
// length, and a note says so; the lines then stay well inside what feldor
// can hold. Applied to its own output, the rewrite gives the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace feldor::prepare {

// The most bytes a title, a description or an address keeps.
inline constexpr std::size_t kLongestText = 10'000;

// Lists nested deeper than this, the list of the top level being the first,
// are written into the list that holds them.
inline constexpr std::size_t kDeepestList = 100;

// The number of lines the header is written in.
inline constexpr std::size_t kHeaderLines = 15;

struct PreparedExport {
  std::string bookmarkFile;  // the rewritten export
  // What could not be kept as it was, one note per case, each starting
  // with the export's line ("line 12: ..."), without a line end.
  std::vector<std::string> notes;
};

PreparedExport prepareExport(std::string_view exportBytes);

}  // namespace feldor::prepare
