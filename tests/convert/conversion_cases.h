// Inputs and the pages and progress they must give, shared by the tests
// that convert in-process and those that run the built program.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"

namespace feldor::conversion_cases {

inline constexpr std::string_view kLineEnd = "\r\n";

// The lines joined, each ending in CR LF.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append(kLineEnd);
  return text;
}

// Fifteen lines in the shape of a Netscape export's opening, which the
// conversion skips unseen (the last one looks like a link on purpose).
inline std::string header() {
  return crlfLines({
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
      "<!-- This is an automatically generated file.",
      "It will be read and overwritten.",
      "Do Not Edit! -->",
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
      "charset=ISO-8859-1\">",
      "<TITLE>Bookmarks</TITLE>",
      "<H1>Bookmarks</H1>",
      "",
      "<DL><p>",
      "<!-- 10 -->",
      "<!-- 11 -->",
      "<!-- 12 -->",
      "<DT><H3 FOLDED ADD_DATE=\"1\">Skipped</H3>",
      "<HR>",
      "<DT><A HREF=\"skipped.htm\">Skipped</A>",
  });
}

// Fifteen header lines with no bookmark or folder among them, as a file
// in the expected form has.
inline std::string plainHeader() {
  std::string text = crlfLines({
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
      "<!-- This is an automatically generated file.",
      "It will be read and overwritten.",
      "Do Not Edit! -->",
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
      "charset=ISO-8859-1\">",
      "<TITLE>Bookmarks</TITLE>",
      "<H1>Bookmarks</H1>",
  });
  for (int line = 8; line <= 15; ++line) text.append(kLineEnd);
  return text;
}

// A whole input after the plain header.
inline std::string plainBookmarkFile(
    std::initializer_list<std::string_view> body) {
  return plainHeader() + crlfLines(body);
}

// The header less its last line: a run that ends inside the header.
inline std::string fourteenLines() {
  std::string text = header();
  text.resize(text.rfind("<DT><A"));
  return text;
}

// A whole input: the header, then these lines.
inline std::string bookmarkFile(std::initializer_list<std::string_view> body) {
  return header() + crlfLines(body);
}

// What the console writes to a redirected standard output, and the lines
// of the page.
using testing_support::centred;
using testing_support::heading;
using testing_support::link;
using testing_support::progressOutput;
using testing_support::separator;

// An input the run ends on, and the exit status it ends with.
struct InputCase {
  const char* name;
  std::string input;
  int status;
};

inline void PrintTo(const InputCase& c, std::ostream* out) {
  *out << c.name;
}

// The worked example, and an input whose last link has no line after it:
// a run that ends normally and one that an error ends.
inline std::vector<InputCase> endingCases() {
  return {
      {"WorkedExample", testing_support::workedExampleInput(), 0},
      {"EndsInsideALink",
       bookmarkFile({"<HR>", "<DT><A HREF=\"a.htm\" ADD_DATE=\"1\">A</A>"}),
       kInputPastEndOfFile},
  };
}

struct RuleCase {
  const char* name;
  std::vector<std::string_view> body;  // the lines after the header
  std::string page;                    // FELDOR.HTM afterwards
  int passes;                          // progress lines shown
  int error;                           // the RunError that ends it, or 0
};

// Test names rather than bytes in gtest's messages.
inline void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.name;
}

inline std::string inputOf(const RuleCase& c) {
  std::string text = header();
  for (std::string_view line : c.body) text.append(line).append(kLineEnd);
  return text;
}

// The line rules one situation at a time.
inline std::vector<RuleCase> ruleCases() {
  return {
      {"HeadingUsualForm",
       {"<DT><H3 FOLDED ADD_DATE=\"100\">Tools</H3>", "<DD>Handy utilities",
        "<DL><p>"},
       heading("Tools"),
       1,
       0},
      {"HeadingWithFiveBytesAfterItsTagIsEmpty",
       {"<DT><H3 FOLDED></H3>", "<DD>d", "<DL><p>"},
       heading(""),
       1,
       0},
      {"HeadingWithFourBytesAfterItsTag",
       {"<DT><H3 FOLDED>/H3>", "<DD>d", "<DL><p>"},
       "",
       1,
       5},
      {"HeadingWithoutTagEndAfterFoldedKeepsLineLessFiveBytes",
       {"<DT><H3 FOLDED ADD_DATE=\"100\"", "<DD>d", "<DL><p>"},
       heading("<DT><H3 FOLDED ADD_DATE="),
       1,
       0},
      {"CentredLineThenThirdLineHandedBack",
       {"<DT><H3 FOLDED ADD_DATE=\"1\">Games</H3>", "<DL><p>",
        "<DT><A HREF=\"chess.htm\" ADD_DATE=\"2\">Chess</A>",
        "<DT><A HREF=\"go.htm\" ADD_DATE=\"3\">Go</A>", "</DL><p>"},
       heading("Games") +
           centred("<A HREF=\"chess.htm\" ADD_DATE=\"2\">Chess</A>") +
           link("go.htm", "Go"),
       3,
       0},
      {"EmptyCentredLineWritesNothingButThirdLineIsRead",
       {"<DT><H3 FOLDED>Games</H3>", "<DD>d", "", "<HR>"},
       heading("Games") + separator(),
       2,
       0},
      {"CentredLineOfOnlyTagEndWritesNothing",
       {"<DT><H3 FOLDED>Games</H3>", "<DD>d", ">", "<HR>"},
       heading("Games") + separator(),
       2,
       0},
      {"CentredLineWithoutTagEndIsWholeLine",
       {"<DT><H3 FOLDED>Games</H3>", "<DD>d", "Board games", "</DL><p>"},
       heading("Games") + centred("Board games"),
       2,
       0},
      {"LinkUsualFormDropsAttributes",
       {"<DT><A HREF=\"news.htm\" ADD_DATE=\"101\" "
        "LAST_VISIT=\"102\">Editor</A>",
        "</DL><p>"},
       link("news.htm", "Editor"),
       2,
       0},
      {"LinkWithoutAttributesIsWrittenWhole",
       {"<A HREF=\"a.htm\">A long title</A>", "</DL><p>"},
       link("a.htm", "A long title"),
       2,
       0},
      {"LinkWithEmptyAddressTakesNextQuote",
       {"<A HREF=\"\" ADD_DATE=\"9\">T</A>", "</DL><p>"},
       "<A HREF=\"\" ADD_DATE=\">T</A><br>\r\n",
       2,
       0},
      {"LinkWithoutTagEndAfterAddressRepeatsWholeLine",
       {"<DT><A HREF=\"a.htm\" T", "</DL><p>"},
       "<A HREF=\"a.htm\"><DT><A HREF=\"a.htm\" T<br>\r\n",
       2,
       0},
      {"LinkWithDescription",
       {"<DT><A HREF=\"news.htm\" ADD_DATE=\"101\">Editor</A>",
        "<DD>A text editor", "</DL><p>"},
       link("news.htm", "Editor", "A text editor"),
       2,
       0},
      {"DescriptionWhoseFirstTagEndIsItsLastByte",
       {"<DT><A HREF=\"a.htm\">A</A>", "<DD>", "</DL><p>"},
       link("a.htm", "A", ""),
       2,
       0},
      {"DescriptionIsStillTestedForSeparator",
       {"<DT><A HREF=\"a.htm\">A</A>", "<DD>rule <HR> here"},
       link("a.htm", "A", "rule <HR> here") + separator(),
       1,
       0},
      {"Separator", {"<HR>"}, separator(), 1, 0},
      {"SeparatorAfterLinkIsHandedBack",
       {"<DT><A HREF=\"a.htm\">A</A>", "<HR>"},
       link("a.htm", "A") + separator(),
       2,
       0},
      {"ConsecutiveLinksAllReachThePage",
       {"<DT><A HREF=\"a.htm\" ADD_DATE=\"1\">A</A>",
        "<DT><A HREF=\"b.htm\" ADD_DATE=\"2\">B</A>",
        "<DT><A HREF=\"c.htm\" ADD_DATE=\"3\">C</A>", "</DL><p>"},
       link("a.htm", "A") + link("b.htm", "B") + link("c.htm", "C"),
       4,
       0},
      {"HeadingRightAfterLink",
       {"<DT><A HREF=\"a.htm\">A</A>", "<DT><H3 FOLDED>Tools</H3>", "<DD>d",
        "<DL><p>"},
       link("a.htm", "A") + heading("Tools"),
       2,
       0},
      {"FoldedInsideLinkTitleIsTakenForHeading",
       {"<DT><A HREF=\"fold.htm\" ADD_DATE=\"1\">FOLDED paper</A>", "<DD>d",
        "<DL><p>"},
       "",
       1,
       5},
      {"LowerCaseMarkersAreNotRecognised",
       {"<dt><h3 folded>tools</h3>", "<dt><a href=\"a.htm\">a</a>", "<hr>",
        "<dd>d"},
       "",
       4,
       0},
      {"LineWithoutMarkersWritesNothing", {"</DL><p>", ""}, "", 2, 0},
      {"InputEndsAfterHeading",
       {"<DT><H3 FOLDED>Tools</H3>"},
       heading("Tools"),
       1,
       62},
      {"InputEndsAfterFirstLineAfterHeading",
       {"<DT><H3 FOLDED>Tools</H3>", "<DD>d"},
       heading("Tools"),
       1,
       62},
      {"InputEndsAfterCentredLine",
       {"<DT><H3 FOLDED>Tools</H3>", "<DD>d", "Centre"},
       heading("Tools") + centred("Centre"),
       1,
       62},
      {"InputEndsAfterLinkKeepsLinkWithoutLineEnd",
       {"<DT><A HREF=\"a.htm\" ADD_DATE=\"1\">A</A>"},
       "<A HREF=\"a.htm\">A</A>",
       1,
       62},
      {"HrefWithoutAnchorStart", {"<DT><LINK HREF=\"a.htm\">"}, "", 1, 5},
      {"LinkWithoutQuote", {"<DT><A HREF=a.htm>A</A>"}, "", 1, 5},
  };
}

// The example of the mended rules: every link reaches the page, the
// heading's third line is handed back to the next pass.
inline RuleCase workedExample() {
  return {"WorkedExample",
          {"<DT><H3 FOLDED ADD_DATE=\"100\">Tools</H3>", "<DD>Handy utilities",
           "<DL><p>",
           "<DT><A HREF=\"news.htm\" ADD_DATE=\"101\" "
           "LAST_VISIT=\"102\">Editor</A>",
           "<DD>A text editor",
           "<DT><A HREF=\"mail.htm\" ADD_DATE=\"103\">Mail</A>",
           "<DT><A HREF=\"chat.htm\" ADD_DATE=\"104\">Chat</A>",
           "<DT><A HREF=\"game.htm\" ADD_DATE=\"105\">Game</A>", "<HR>",
           "</DL><p>", "<DT><H3 FOLDED ADD_DATE=\"106\">Games</H3>", "<DL><p>",
           "<DT><A HREF=\"chess.htm\" ADD_DATE=\"107\">Chess</A>",
           "<DT><A HREF=\"go.htm\" ADD_DATE=\"108\">Go</A>", "</DL><p>"},
          heading("Tools") + link("news.htm", "Editor", "A text editor") +
              link("mail.htm", "Mail") + link("chat.htm", "Chat") +
              link("game.htm", "Game") + separator() + heading("Games") +
              centred("<A HREF=\"chess.htm\" ADD_DATE=\"107\">Chess</A>") +
              link("go.htm", "Go"),
          10,
          0};
}

}  // namespace feldor::conversion_cases
