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

// What the console writes to a redirected standard output.
using testing_support::progressOutput;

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
       "\r\n<center><h3>Tools</h3></center>\r\n",
       1,
       0},
      {"HeadingWithFiveBytesAfterItsTagIsEmpty",
       {"<DT><H3 FOLDED></H3>", "<DD>d", "<DL><p>"},
       "\r\n<center><h3></h3></center>\r\n",
       1,
       0},
      {"HeadingWithFourBytesAfterItsTag",
       {"<DT><H3 FOLDED>/H3>", "<DD>d", "<DL><p>"},
       "",
       1,
       5},
      {"HeadingWithoutTagEndAfterFoldedKeepsLineLessFiveBytes",
       {"<DT><H3 FOLDED ADD_DATE=\"100\"", "<DD>d", "<DL><p>"},
       "\r\n<center><h3><DT><H3 FOLDED ADD_DATE=</h3></center>\r\n",
       1,
       0},
      {"CentredLineThenThirdLineHandedBack",
       {"<DT><H3 FOLDED ADD_DATE=\"1\">Games</H3>", "<DL><p>",
        "<DT><A HREF=\"chess.htm\" ADD_DATE=\"2\">Chess</A>",
        "<DT><A HREF=\"go.htm\" ADD_DATE=\"3\">Go</A>", "</DL><p>"},
       "\r\n<center><h3>Games</h3></center>\r\n"
       "<center><A HREF=\"chess.htm\" ADD_DATE=\"2\">Chess</A></center>\r\n"
       "<A HREF=\"go.htm\">Go</A><br>\r\n",
       3,
       0},
      {"EmptyCentredLineWritesNothingButThirdLineIsRead",
       {"<DT><H3 FOLDED>Games</H3>", "<DD>d", "", "<HR>"},
       "\r\n<center><h3>Games</h3></center>\r\n<HR>\r\n",
       2,
       0},
      {"CentredLineOfOnlyTagEndWritesNothing",
       {"<DT><H3 FOLDED>Games</H3>", "<DD>d", ">", "<HR>"},
       "\r\n<center><h3>Games</h3></center>\r\n<HR>\r\n",
       2,
       0},
      {"CentredLineWithoutTagEndIsWholeLine",
       {"<DT><H3 FOLDED>Games</H3>", "<DD>d", "Board games", "</DL><p>"},
       "\r\n<center><h3>Games</h3></center>\r\n"
       "<center>Board games</center>\r\n",
       2,
       0},
      {"LinkUsualFormDropsAttributes",
       {"<DT><A HREF=\"news.htm\" ADD_DATE=\"101\" "
        "LAST_VISIT=\"102\">Editor</A>",
        "</DL><p>"},
       "<A HREF=\"news.htm\">Editor</A><br>\r\n",
       2,
       0},
      {"LinkWithoutAttributesIsWrittenWhole",
       {"<A HREF=\"a.htm\">A long title</A>", "</DL><p>"},
       "<A HREF=\"a.htm\">A long title</A><br>\r\n",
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
       "<A HREF=\"news.htm\">Editor</A> - A text editor<br>\r\n",
       2,
       0},
      {"DescriptionWhoseFirstTagEndIsItsLastByte",
       {"<DT><A HREF=\"a.htm\">A</A>", "<DD>", "</DL><p>"},
       "<A HREF=\"a.htm\">A</A> - <br>\r\n",
       2,
       0},
      {"DescriptionIsStillTestedForSeparator",
       {"<DT><A HREF=\"a.htm\">A</A>", "<DD>rule <HR> here"},
       "<A HREF=\"a.htm\">A</A> - rule <HR> here<br>\r\n<HR>\r\n",
       1,
       0},
      {"Separator", {"<HR>"}, "<HR>\r\n", 1, 0},
      {"SeparatorAfterLinkIsHandedBack",
       {"<DT><A HREF=\"a.htm\">A</A>", "<HR>"},
       "<A HREF=\"a.htm\">A</A><br>\r\n<HR>\r\n",
       2,
       0},
      {"ConsecutiveLinksAllReachThePage",
       {"<DT><A HREF=\"a.htm\" ADD_DATE=\"1\">A</A>",
        "<DT><A HREF=\"b.htm\" ADD_DATE=\"2\">B</A>",
        "<DT><A HREF=\"c.htm\" ADD_DATE=\"3\">C</A>", "</DL><p>"},
       "<A HREF=\"a.htm\">A</A><br>\r\n<A HREF=\"b.htm\">B</A><br>\r\n"
       "<A HREF=\"c.htm\">C</A><br>\r\n",
       4,
       0},
      {"HeadingRightAfterLink",
       {"<DT><A HREF=\"a.htm\">A</A>", "<DT><H3 FOLDED>Tools</H3>", "<DD>d",
        "<DL><p>"},
       "<A HREF=\"a.htm\">A</A><br>\r\n\r\n<center><h3>Tools</h3></center>\r\n",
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
       "\r\n<center><h3>Tools</h3></center>\r\n",
       1,
       62},
      {"InputEndsAfterFirstLineAfterHeading",
       {"<DT><H3 FOLDED>Tools</H3>", "<DD>d"},
       "\r\n<center><h3>Tools</h3></center>\r\n",
       1,
       62},
      {"InputEndsAfterCentredLine",
       {"<DT><H3 FOLDED>Tools</H3>", "<DD>d", "Centre"},
       "\r\n<center><h3>Tools</h3></center>\r\n<center>Centre</center>\r\n",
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
          crlfLines({"", "<center><h3>Tools</h3></center>",
                     "<A HREF=\"news.htm\">Editor</A> - A text editor<br>",
                     "<A HREF=\"mail.htm\">Mail</A><br>",
                     "<A HREF=\"chat.htm\">Chat</A><br>",
                     "<A HREF=\"game.htm\">Game</A><br>", "<HR>", "",
                     "<center><h3>Games</h3></center>",
                     "<center><A HREF=\"chess.htm\" ADD_DATE=\"107\">Chess</A>"
                     "</center>",
                     "<A HREF=\"go.htm\">Go</A><br>"}),
          10,
          0};
}

}  // namespace feldor::conversion_cases
