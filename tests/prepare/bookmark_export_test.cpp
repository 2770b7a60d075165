// Exports as browsers write them, rewritten and then converted in-process:
// each must convert whole (status 0, nothing on standard error) into the
// page the case gives, and the rewrite of the rewrite is the same bytes.
#include "prepare/bookmark_export.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/whole_run.h"

namespace feldor::prepare {
namespace {

using testing_support::runWholeConversion;
using testing_support::WholeRun;

constexpr std::string_view kHeader =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n";

struct Converted {
  // The default is not 0, so a result that was never filled in cannot pass for a successful
  // conversion.
  int status = -1;
  std::string page;
  std::string standardError;
};

// Runs the conversion in-process with the given bytes as BOOKMARK.HTM and gathers what the tests
// compare: the status, the page and the standard error text.
Converted convert(const std::string& bookmarkFile) {
  WholeRun run;
  run.files.addFile("BOOKMARK.HTM", bookmarkFile);
  runWholeConversion(run);
  return {run.status, run.page().value_or("<no page>"),
          run.process.standardError};
}

// The checks every rewrite must pass, whatever the export.
void expectConvertsWhole(const PreparedExport& prepared) {
  // An ASSERT in this helper leaves only the helper, not the test that called it. Callers go on
  // with their own checks after a failure here.
  const std::string& file = prepared.bookmarkFile;
  EXPECT_EQ(file.find('\0'), std::string::npos);
  // Byte 0x1A is Ctrl-Z, which DOS text input takes as the end of the text, so the rewrite must
  // hold none. It is expected as the reference &#26; instead.
  EXPECT_EQ(file.find('\x1a'), std::string::npos);
  std::size_t lines = 0;
  // Checks the line ends in both directions: each CR needs an LF after it and each LF a CR before
  // it. Lines are counted at the CR, so a CR LF pair counts once.
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r') {
      ASSERT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << "at " << i;
      ++lines;
      if (lines == kHeaderLines) {
        EXPECT_EQ(file.substr(i + 2, 9), "<DL><p>\r\n")
            << "the list ends the header";
      }
    } else if (file[i] == '\n') {
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "a lone LF at " << i;
    }
  }
  // An empty string would make size() - 2 wrap round and substr throw, so the helper stops here
  // first.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  // Feeding the rewrite back in shows that references, padding and indentation are not applied a
  // second time. Without this check an "&#26;" could turn into something longer on each pass.
  EXPECT_EQ(prepareExport(file).bookmarkFile, file) << "the rewrite is stable";
}

// One export and the page it must become. The page is written with plain LF for readability and
// goes through crLf before it is compared.
struct ExportCase {
  const char* name;
  std::string exported;  // after the header
  std::string page;      // FELDOR.HTM, with LF for CR LF
  // False for the cases that have no header at all, or that bring a broken one of their own which
  // kHeader would hide.
  bool header = true;    // kHeader comes first
};

// GoogleTest finds this through the namespace of the type. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const ExportCase& c, std::ostream* out) {
  *out << c.name;
}

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb". The input must not hold CR LF already:
// its LF would get a second CR.
std::string crLf(std::string_view lines) {
  std::string out;
  for (const char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ExportTest : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportTest, ConvertsWholeIntoThePage) {
  const ExportCase& c = GetParam();
  const PreparedExport prepared = prepareExport(
      (c.header ? std::string(kHeader) : std::string()) + c.exported);
  // The text after << is evaluated only when the check fails, that is when there is at least one
  // note, so front() is not called on an empty vector.
  EXPECT_TRUE(prepared.notes.empty()) << prepared.notes.front();
  // The shape of the rewrite is checked before it is converted, so a malformed rewrite is reported
  // as such and not just as a wrong page.
  expectConvertsWhole(prepared);
  const Converted converted = convert(prepared.bookmarkFile);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.standardError, "");
  EXPECT_EQ(converted.page, crLf(c.page)) << prepared.bookmarkFile;
}

// A marker word inside a text keeps its look but not its bytes: its last letter is written as a
// reference, so HREF becomes HRE&#70; (F is 70) and FOLDED becomes FOLDE&#68; (D is 68). An "<A"
// inside a title becomes "<a". Line ends inside a description turn into &#10; or &#13;, while
// those around it disappear. An empty address is expected with two blanks before HREF.
INSTANTIATE_TEST_SUITE_P(
    Exports, ExportTest,
    testing::Values(
        ExportCase{"FolderWithoutMarkOrDescription",
                   "<DL><p>\n    <DT><H3 ADD_DATE=\"1\">Tools</H3>\n"
                   "    <DL><p>\n        <DT><A HREF=\"a.htm\" ICON=\"data:"
                   "image/png;base64,AAAA\">Editor</A>\n    </DL><p>\n</DL>\n",
                   "\n<center><h3>Tools</h3></center>\n"
                   "<A HREF=\"a.htm\">Editor</A><br>\n"},
        ExportCase{"BookmarksWithoutDescriptionsInARow",
                   "<DL><p>\n<DT><A HREF=\"a\">A</A>\n<DT><A HREF=\"b\">B</A>\n"
                   "<DT><A HREF=\"c\">C</A>\n</DL><p>\n",
                   "<A HREF=\"a\">A</A><br>\n<A HREF=\"b\">B</A><br>\n"
                   "<A HREF=\"c\">C</A><br>\n"},
        ExportCase{
            "FolderWithDescriptionAfterABookmark",
            "<DL><p>\n<DT><A HREF=\"a\">A</A>\n<DT><H3 FOLDED>F </H3>\n"
            "<DD>About F\n<DL><p>\n<DT><A HREF=\"b\">B</A>\n<DD>Bee\n"
            "</DL><p>\n<DT><H3>Empty</H3>\n<DL><p>\n</DL><p>\n</DL><p>\n",
            "<A HREF=\"a\">A</A><br>\n\n<center><h3>F </h3></center>\n"
            "<A HREF=\"b\">B</A> - Bee<br>\n"
            "\n<center><h3>Empty</h3></center>\n"},
        ExportCase{"DescriptionsOverSeveralLinesAndEmpty",
                   "<DL><p>\n<DT><A HREF=\"a\">T</A>\n<DD>one\n  two\n"
                   "<DT><A HREF=\"b\">U</A>\n<DD>\n</DL><p>\n",
                   "<A HREF=\"a\">T</A> - one&#10;  two<br>\n"
                   "<A HREF=\"b\">U</A> - <br>\n"},
        ExportCase{"SeparatorsOnTheLinesOfOtherItems",
                   "<DL><p>\n<DT><A HREF=\"a\">A</A>\n<HR>    <HR>    "
                   "<DT><H3>F</H3>\n<DL><p><DT><A HREF=\"b\">B</A><HR></DL>\n",
                   "<A HREF=\"a\">A</A><br>\n<HR>\n<HR>\n"
                   "\n<center><h3>F</h3></center>\n<A HREF=\"b\">B</A><br>\n"
                   "<HR>\n"},
        ExportCase{
            "TagsInAnyLetterCase",
            "<dl><p>\n<dt><h3 folded>f</h3>\n<dl><p><dt><a "
            "href='x' Add_Date=1>t</a><dd>d</dl></dl>\n",
            "\n<center><h3>f</h3></center>\n<A HREF=\"x\">t</A> - d<br>\n"},
        ExportCase{"MarkersInTitlesAddressesAndDescriptions",
                   "<DL><p>\n<DT><H3>Notes on HREF</H3>\n<DL><p>\n"
                   "<DT><A HREF=\"http://x/?HREF=1&amp;FOLDED\">How FOLDED "
                   "paper <A works</A>\n<DD>a &lt;HR&gt; b <DL><p> not\n"
                   "</DL><p>\n</DL><p>\n",
                   "\n<center><h3>Notes on HRE&#70;</h3></center>\n"
                   "<A HREF=\"http://x/?HRE&#70;=1&amp;FOLDE&#68;\">How "
                   "FOLDE&#68; paper <a works</A> - a &lt;HR&gt; b<br>\n"},
        ExportCase{"BytesZeroAndCtrlZ",
                   std::string("<DL><p>\n<DT><A HREF=\"a\x1a\">T") + '\0' +
                       "x\x1ay</A>\n</DL><p>\n",
                   "<A HREF=\"a&#26;\">T&#0;x&#26;y</A><br>\n"},
        ExportCase{"OddAttributeNamesAreDropped",
                   std::string("<DL><p>\n<DT><A HREF=\"a\" X\x1a=\"1\" ") +
                       '\0' + " 'q'=2 UNFOLDED=3 <b ADD_DATE=\"4\">T</A>\n",
                   "<A HREF=\"a\">T</A><br>\n"},
        ExportCase{"EmptyAddress",
                   "<DL><p>\n<DT><A HREF=\"\" ADD_DATE=\"9\">T</A>\n</DL><p>\n",
                   "<A  HREF=\"\">T</A><br>\n"},
        ExportCase{"NoHeaderAtAll", "<DT><A HREF=\"a\">A</A>\n",
                   "<A HREF=\"a\">A</A><br>\n", false},
        ExportCase{"LongHeaderIsJoined",
                   "<!--\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n-->\n"
                   "<DL><p><DT><A HREF=\"a\">A</A></DL>",
                   "<A HREF=\"a\">A</A><br>\n"},
        ExportCase{"CommentNeverClosedInTheHeader",
                   "<!-- written by hand\n<DL><p><DT><A HREF=\"a\">A</A>"
                   "</DL>",
                   "<A HREF=\"a\">A</A><br>\n"},
        ExportCase{"CommentEndInATitle",
                   "<DL><p><DT><A HREF=\"a\">A--></A><DD>B--></DL>",
                   "<A HREF=\"a\">A--&gt;</A> - B--&gt;<br>\n"},
        ExportCase{"DeclarationWithoutItsEnd",
                   "<!DOCTYPE NETSCAPE-Bookmark-file-1\n<DL><p><DT><A "
                   "HREF=\"a\">A</A></DL>",
                   "<A HREF=\"a\">A</A><br>\n", false},
        ExportCase{"CrAndCrCrLfLineEnds",
                   "<DL><p>\r<DT><A HREF=\"a\">A</A>\r\r\n<DD>x\r\ry\r\r\n"
                   "</DL><p>\r\r\n",
                   "<A HREF=\"a\">A</A> - x&#13;&#13;y<br>\n"},
        ExportCase{"NoListAroundTheTopLevel",
                   "\t<DT><H3 FOLDED>Favourites</H3>\n\t<DL><p>\n\t\t<DT><A "
                   "HREF=\"g\">G</A>\n\t</DL><p>\n</HTML>\n",
                   "\n<center><h3>Favourites</h3></center>\n"
                   "<A HREF=\"g\">G</A><br>\n"}),
    [](const testing::TestParamInfo<ExportCase>& tested) {
      // The case name becomes part of the test name, so it must be unique within the suite and
      // made of letters, digits and underscores only.
      return tested.param.name;
    });

// The two lines with text are kept, the empty one between them is dropped, and 13 empty lines
// bring the header to 15. Blanks before the title stay and those after it go. The byte order mark
// stays in front, and the closing tag of the list gains its <p>.
TEST(PrepareHeaderTest, IsFifteenLinesOfTheExportsOwn) {
  const PreparedExport prepared = prepareExport(
      "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\n\n"
      "  <TITLE>B</TITLE>  \n<DL><p>\n</DL>\n");
  EXPECT_EQ(prepared.bookmarkFile,
            "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"
            "  <TITLE>B</TITLE>\r\n" +
                crLf(std::string(13, '\n')) + "<DL><p>\r\n</DL><p>\r\n");
}

// Texts at the most kept, and one past it, with the longest lines feldor
// then has to hold next to each other.
struct LimitCase {
  const char* name;
  std::size_t titleBytes;
  std::size_t descriptionBytes;
  std::size_t addressBytes;
  bool folder;
  // Counted over both copies of the item the test writes. A title and a description that are each
  // one byte too long give two notes per copy, so 4; an address alone gives 2.
  std::size_t notes;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(PrepareLimitTest, CutsWhatWouldPassTheMostAndConverts) {
  const LimitCase& c = GetParam();
  // Each text is one letter repeated, a different letter per kind, so a run of "t" in the page can
  // only come from a title.
  const std::string title(c.titleBytes, 't');
  const std::string description(c.descriptionBytes, 'd');
  const std::string address(c.addressBytes, 'a');
  // A folder gets a small bookmark of its own so that its list is not empty. The address is used
  // only by the bookmark form, which is why the folder cases give 0 for it.
  const std::string item =
      c.folder ? "<DT><H3>" + title + "</H3>\n<DD>" + description +
                     "\n<DL><p>\n<DT><A HREF=\"x\">X</A>\n</DL><p>\n"
               : "<DT><A HREF=\"" + address + "\">" + title + "</A>\n<DD>" +
                     description + "\n";
  // The item is written twice in a row, so the longest lines of one copy stand right before the
  // longest lines of the next.
  const PreparedExport prepared = prepareExport(
      std::string(kHeader) + "<DL><p>\n" + item + item + "</DL>\n");
  EXPECT_EQ(prepared.notes.size(), c.notes);
  for (const std::string& note : prepared.notes) {
    EXPECT_EQ(note.rfind("line ", 0), 0u) << note;
  }
  expectConvertsWhole(prepared);
  const Converted converted = convert(prepared.bookmarkFile);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.standardError, "");
  // What must survive: the whole title when it is within the most kept, otherwise its first 10,000
  // bytes.
  const std::string keptTitle =
      title.substr(0, std::min(title.size(), kLongestText));
  EXPECT_NE(converted.page.find(c.folder ? "<h3>" + keptTitle + "</h3>"
                                         : "\">" + keptTitle + "</A>"),
            std::string::npos);
  // The title is all "t", so one more "t" than expected would show that the cut came too late. For
  // a title below the most this also shows that nothing was added.
  EXPECT_EQ(converted.page.find(keptTitle + "t"), std::string::npos);
}

// Each limit is tried exactly at the most, where no note may appear, and one byte past it. The
// case with an address of 10,000 bytes uses a title of only 1,000, because a bookmark's address
// and title share one line.
INSTANTIATE_TEST_SUITE_P(
    Limits, PrepareLimitTest,
    testing::Values(
        LimitCase{"TitleAndDescriptionAtTheMost", kLongestText, kLongestText, 1,
                  false, 0},
        LimitCase{"TitleAndDescriptionOnePast", kLongestText + 1,
                  kLongestText + 1, 1, false, 4},
        LimitCase{"LongAddressLeavesLessForTheTitle", 1000, kLongestText,
                  kLongestText, false, 0},
        LimitCase{"AddressOnePast", 10, 10, kLongestText + 1, false, 2},
        LimitCase{"FolderAtTheMost", kLongestText, kLongestText, 0, true, 0},
        LimitCase{"FolderOnePast", kLongestText + 1, kLongestText + 1, 0, true,
                  4}),
    [](const testing::TestParamInfo<LimitCase>& tested) {
      return tested.param.name;
    });

// The byte 0x1A is written as the five bytes "&#26;". Starting at 9,997, a plain cut at 10,000
// would leave "&#2", so the whole reference has to go. The two-byte character starting at 9,999
// would leave its first byte alone, so it goes as well. In both cases only the leading "t" run
// remains.
TEST(PrepareCutTest, NeverPartsACharacterReferenceOrAUtf8Character) {
  struct Cut {
    std::size_t before;
    std::string tail;
  };
  for (const Cut& cut :
       {Cut{kLongestText - 3, "\x1a"}, Cut{kLongestText - 1, "\xC3\xA9"}}) {
    const std::string kept(cut.before, 't');
    const PreparedExport prepared =
        prepareExport(std::string(kHeader) + "<DL><p><DT><A HREF=\"x\">" +
                      kept + cut.tail + "</A></DL>");
    ASSERT_EQ(prepared.notes.size(), 1u);
    // The closing tag directly after the run proves that no part of the reference or character was
    // left behind.
    EXPECT_NE(prepared.bookmarkFile.find("\">" + kept + "</A>"),
              std::string::npos)
        << cut.before;
  }
}

// The rewrite of an export's list: what comes after the 15 header lines.
std::string afterHeader(const std::string& file) {
  std::size_t at = 0;
  for (std::size_t line = 0; line < kHeaderLines; ++line) {
    at = file.find("\r\n", at);
    // With fewer lines than that, the returned text matches no expected list, so the comparison
    // fails and says why.
    if (at == std::string::npos) return "<no header>";
    at += 2;
  }
  return file.substr(at);
}

// What the scanner makes of what browsers seldom write, rewritten exactly:
// each case gives the export after kHeader, the lines after the header
// (with LF for CR LF) and the notes.
struct RewriteCase {
  const char* name;
  std::string exported;
  std::string written;
  std::vector<std::string> notes;
};

void PrintTo(const RewriteCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareRewriteTest : public testing::TestWithParam<RewriteCase> {};

// The exact text and notes are compared first; converting it afterwards shows that the expected
// text is itself something feldor accepts.
TEST_P(PrepareRewriteTest, WritesTheListExactly) {
  const RewriteCase& c = GetParam();
  const PreparedExport prepared =
      prepareExport(std::string(kHeader) + c.exported);
  EXPECT_EQ(afterHeader(prepared.bookmarkFile), crLf(c.written));
  EXPECT_EQ(prepared.notes, c.notes);
  expectConvertsWhole(prepared);
  const Converted converted = convert(prepared.bookmarkFile);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.standardError, "");
}

// A comment that is closed hides the anchors in it, but one that is never closed hides only its
// own opening, so the anchor E after it is kept. Every folder is written with FOLDED and an empty
// line before its list, whether or not the export had them. Of two addresses the first wins, and
// HREFLANG is dropped because its name holds HREF. An item keeps only the first description after
// it. A list with no folder before it is merged into the one around it.
INSTANTIATE_TEST_SUITE_P(
    Scanner, PrepareRewriteTest,
    testing::Values(
        RewriteCase{"CommentsAndDeclarationsInsideTheList",
                    "<DL><p>\n<!-- <DT><A HREF=\"b\">B</A> -->\n"
                    "<DT><A HREF=\"a\">A</A><!x><?y z?>\n"
                    "<DT><A HREF=\"c\">C</A><!open <DT><A HREF=\"d\">D</A>\n"
                    "<!-- never closed <DT><A HREF=\"e\">E</A>\n</DL><p>\n",
                    "<DL><p>\n    <DT><A HREF=\"a\">A</A>\n"
                    "    <DT><A HREF=\"c\">C</A>\n    <DT><A HREF=\"d\">D</A>\n"
                    "    <DT><A HREF=\"e\">E</A>\n</DL><p>\n",
                    {}},
        // Each takes nothing of the anchor after it.
        RewriteCase{"LessThanSignsThatStartNoTag",
                    "<DL><p>\n< <A HREF=\"1\">1</A> </ <A HREF=\"2\">2</A> "
                    "<@ <A HREF=\"3\">3</A> <[ <A HREF=\"4\">4</A> "
                    "<` <A HREF=\"5\">5</A> <{ <A HREF=\"6\">6</A>\n"
                    "<_ <A HREF=\"7\">7</A> <~ <A HREF=\"8\">8</A> "
                    "<- <A HREF=\"9\">9</A>\n</DL><p> <",
                    "<DL><p>\n    <DT><A HREF=\"1\">1</A>\n"
                    "    <DT><A HREF=\"2\">2</A>\n    <DT><A HREF=\"3\">3</A>\n"
                    "    <DT><A HREF=\"4\">4</A>\n    <DT><A HREF=\"5\">5</A>\n"
                    "    <DT><A HREF=\"6\">6</A>\n    <DT><A HREF=\"7\">7</A>\n"
                    "    <DT><A HREF=\"8\">8</A>\n    <DT><A HREF=\"9\">9</A>\n"
                    "</DL><p>\n",
                    {}},
        RewriteCase{"UnknownTagsHideWhatTheirValuesHold",
                    "<DL><p>\n<Z T=\"<A HREF='z'>Z</A>\">"
                    "<z t=\"<A HREF='z'>z</A>\"><A0 T=\"<A HREF='0'>0</A>\">"
                    "<A9 T=\"<A HREF='9'>9</A>\"><Az T=\"<A HREF='a'>a</A>\">"
                    "<AZ T=\"<A HREF='A'>A</A>\">\n<DT><A HREF=\"a\">A</A>\n"
                    "</DL><p>\n",
                    "<DL><p>\n    <DT><A HREF=\"a\">A</A>\n</DL><p>\n",
                    {}},
        RewriteCase{"TagNamesThatOnlyStartLikeAnItemsTag",
                    "<DL><p>\n<DT><A HREF=\"a\">A </A9> </Az> </AZ> x</A>\n"
                    "<DD>d <AZ> <Az> <A0> <A9> <DDz> <HR9> <DL0> <DT0> e\n"
                    "<DT><H3>F </H30> </H3Z> y</H3>\n<DL><p>\n</DL><p>\n"
                    "</DL><p>\n",
                    "<DL><p>\n    <DT><A HREF=\"a\">A </A9> </Az> </AZ> x</A>\n"
                    "    <DD>d <aZ> <az> <a0> <a9> <DDz> <HR9> <DL0> <DT0> e\n"
                    "    <DT><H3 FOLDED>F </H30> </H3Z> y</H3>\n\n"
                    "    <DL><p>\n    </DL><p>\n</DL><p>\n",
                    {}},
        RewriteCase{"SlashesBlanksAndFormFeedsInsideTags",
                    "<DL><p>\n<DT><A HREF=\"a\"/ADD_DATE=\"0\"/>A</A>\n"
                    "<HR/><HR />\n"
                    "<DT><A\fHREF=\"b\"\fADD_DATE=\"1\"\f>B</A>\n"
                    "<DT><A HREF = c ADD_DATE= 2 LAST_MODIFIED =3 >C</A>\n"
                    "</DL><p>\n",
                    "<DL><p>\n    <DT><A HREF=\"a\" ADD_DATE=\"0\">A</A>\n"
                    "    <HR>\n    <HR>\n"
                    "    <DT><A HREF=\"b\" ADD_DATE=\"1\">B</A>\n"
                    "    <DT><A HREF=\"c\" ADD_DATE=\"2\" LAST_MODIFIED=\"3\">"
                    "C</A>\n</DL><p>\n",
                    {}},
        RewriteCase{
            "AttributesWithoutANameAndQuotesInValues",
            "<DL><p>\n<DT><A =\"x\" HREF='a\"b' ADD_DATE='1\"2' "
            "TAGS=x\"y =z>A</A>\n</DL><p>\n",
            "<DL><p>\n    <DT><A HREF=\"a&quot;b\" ADD_DATE=\"1&quot;2\" "
            "TAGS=\"x&quot;y\">A</A>\n</DL><p>\n",
            {}},
        RewriteCase{"NamesHoldingAMarkerAreDropped",
                    "<DL><p>\n<DT><H3 HREF=\"x\" ADD_DATE=\"1\">F</H3>\n"
                    "<DL><p>\n<DT><A HREF=\"a\" HREFLANG=\"en\" href=\"b\" "
                    "ICON_URI=\"i\">A</A>\n</DL><p>\n</DL><p>\n",
                    "<DL><p>\n    <DT><H3 FOLDED ADD_DATE=\"1\">F</H3>\n\n"
                    "    <DL><p>\n        <DT><A HREF=\"a\">A</A>\n"
                    "    </DL><p>\n</DL><p>\n",
                    {}},
        RewriteCase{"ListsAndClosingTagsOutOfPlace",
                    "<DL><p>\n<DT><A HREF=\"a\">A</A>\n</DL><p>\n</DL><p>\n"
                    "<DT><H3>F</H3>\n<DL><p>\n<DT><A HREF=\"b\">B</A>\n"
                    "</DL><p>\n<DL><p>\n<DT><A HREF=\"c\">C</A>\n</DL><p>\n"
                    "<DT><A HREF=\"d\">D</A>\n</BODY>\n</HTML>\n",
                    "<DL><p>\n    <DT><A HREF=\"a\">A</A>\n"
                    "    <DT><H3 FOLDED>F</H3>\n\n    <DL><p>\n"
                    "        <DT><A HREF=\"b\">B</A>\n    </DL><p>\n"
                    "    <DT><A HREF=\"c\">C</A>\n    <DT><A HREF=\"d\">D</A>\n"
                    "</DL><p>\n</BODY>\n</HTML>\n",
                    {}},
        RewriteCase{"DescriptionsWithNothingToDescribe",
                    "<DL><p>\n<DD>before any item\n<DT><H3>F</H3>\n<DL><p>\n"
                    "<DD>first in the list\n<DT><A HREF=\"a\">A</A>\n"
                    "<DD>kept\n<DD>second\n</DL><p>\n<DD>after the list\n"
                    "<HR>\n<DD>after a separator\n</DL><p>\n",
                    "<DL><p>\n    <DT><H3 FOLDED>F</H3>\n\n    <DL><p>\n"
                    "        <DT><A HREF=\"a\">A</A>\n        <DD>kept\n"
                    "    </DL><p>\n    <HR>\n</DL><p>\n",
                    {}}),
    [](const testing::TestParamInfo<RewriteCase>& tested) {
      return tested.param.name;
    });

// Exports that end inside a tag or a text: what was read so far is kept.
TEST(PrepareCutShortTest, KeepsWhatTheExportHolds) {
  struct Cut {
    std::string exported;
    std::string written;
  };
  // A finished bookmark, so that the cases built on it show that a broken end does not harm the
  // item before it.
  const std::string list = "<DL><p>\n<DT><A HREF=\"a\">A</A>";
  // An address cut right after its "=" counts as present but empty: it is written with two blanks
  // before HREF and gives no note. A bookmark with no HREF at all does give one, as the test of
  // line counting shows.
  for (const Cut& c : std::initializer_list<Cut>{
           {list + "<HR", "    <DT><A HREF=\"a\">A</A>\n    <HR>\n"},
           {"<DL><p>\n<DT><A HREF=\"a\">A<DT", "    <DT><A HREF=\"a\">A</A>\n"},
           {list + "<DD>about <",
            "    <DT><A HREF=\"a\">A</A>\n    <DD>about <\n"},
           {"<DL><p>\n<DT><A HREF=\"a\">T</A", "    <DT><A HREF=\"a\">T</A>\n"},
           {"<DL><p>\n<DT><A HREF=", "    <DT><A  HREF=\"\"></A>\n"},
           {"<DL><p>\n<DT><A HREF= ", "    <DT><A  HREF=\"\"></A>\n"},
           {"<DL><p>\n<DT><A HREF=abc", "    <DT><A HREF=\"abc\"></A>\n"},
           {"<DL><p>\n<DT><A HREF=\"abc", "    <DT><A HREF=\"abc\"></A>\n"},
           {list + "<", "    <DT><A HREF=\"a\">A</A>\n"},
           {list + "</", "    <DT><A HREF=\"a\">A</A>\n"}}) {
    SCOPED_TRACE(c.exported);
    const PreparedExport prepared =
        prepareExport(std::string(kHeader) + c.exported);
    // Every case opens a list and none closes it, so the list tags are added here once and the
    // cases give only the lines in between.
    EXPECT_EQ(afterHeader(prepared.bookmarkFile),
              crLf("<DL><p>\n" + c.written + "</DL><p>\n"));
    EXPECT_TRUE(prepared.notes.empty());
    expectConvertsWhole(prepared);
  }
}

// An export given as the start of a longer buffer ends where it ends: cut
// after each of its bytes, its rewrite is that of the same bytes alone,
// whatever follows them in memory.
TEST(PrepareCutShortTest, ReadsNothingPastTheEndOfTheExport) {
  // The text holds one of each construct the scanner has to look ahead in: quoted and unquoted
  // values, a slash inside a value, a comment, a declaration and a processing instruction. Cutting
  // after every byte therefore ends the input inside each of them.
  const std::string buffer =
      std::string(kHeader) +
      "<DL><p>\n<DT><H3 FOLDED ADD_DATE=\"1\">F</H3>\n<DD>about F\n"
      "<DL><p>\n<DT><A HREF=\"a\" X=y/ ADD_DATE='2'>A</A>\n<DD>about A\n"
      "<HR/>\n<!-- c --><!d><?e?>\n<DT><A HREF=b>B</a>\n</DL><p>\n"
      "</DL><p>\n";
  // Runs from the empty export to the whole buffer, both included.
  for (std::size_t size = 0; size <= buffer.size(); ++size) {
    // The view ends at size, but the rest of the buffer still lies behind it in memory. A read
    // past the end would find real characters there and could change the result.
    const std::string_view start = std::string_view(buffer).substr(0, size);
    const PreparedExport fromBuffer = prepareExport(start);
    // This copy holds the same bytes with nothing of the buffer behind them, so any difference
    // between the two results comes from reading too far.
    const PreparedExport alone = prepareExport(std::string(start));
    EXPECT_EQ(fromBuffer.bookmarkFile, alone.bookmarkFile) << size;
    EXPECT_EQ(fromBuffer.notes, alone.notes) << size;
  }
}

// A note gives the line of the export as an editor counts them: LF,
// CR LF and a CR alone each end one.
TEST(PrepareNoteTest, CountsLinesOfEveryLineEnd) {
  struct Lines {
    std::string before;  // the lines before the bookmark's
    std::size_t line;
  };
  for (const Lines& c : std::initializer_list<Lines>{{"", 1},
                                                     {"a\n", 2},
                                                     {"a\r\n", 2},
                                                     {"a\r", 2},
                                                     {"a\r\r\n", 3},
                                                     {"a\n\r\nb\r\r", 5},
                                                     {"\n\n\r", 4}}) {
    const PreparedExport prepared =
        prepareExport(c.before + "<DL><p> <DT><A>x</A>\r");
    EXPECT_EQ(prepared.notes,
              std::vector<std::string>{
                  "line " + std::to_string(c.line) +
                  ": a bookmark without an address is written with an empty "
                  "one"})
        << c.line;
  }
}

// A title cut at the most kept: never inside a UTF-8 character (at most
// three bytes back, so that bytes of another encoding lose no more) nor
// inside what may be a character reference (an "&" fewer than 12 bytes
// before the cut with no ";" before it).
TEST(PrepareCutTest, StopsBeforeACharacterOrAReferenceAcrossTheCut) {
  struct Cut {
    const char* name;
    std::string title;
    std::string kept;
  };
  const auto t = [](std::size_t count) { return std::string(count, 't'); };
  const std::size_t most = kLongestText;
  // The four-byte character starts 3 bytes before the cut and is dropped whole. The run of 0xA9
  // bytes looks like endless continuation bytes, so stepping back stops after three: 9,995 + 5 - 3
  // leaves two of them. An "&" 11 bytes before the cut may start a reference and is removed with
  // all that follows it; at 12 bytes it is taken as plain text. An "&" that is itself the first
  // byte cut needs no step back.
  for (const Cut& c : std::initializer_list<Cut>{
           {"FourByteCharacter", t(most - 3) + "\xF0\x9F\x98\x80" + "t",
            t(most - 3)},
           {"LatinOneBytes", t(most - 5) + std::string(6, '\xA9'),
            t(most - 5) + "\xA9\xA9"},
           {"ReferenceEndingBeforeTheCut", t(most - 5) + "&amp;tt",
            t(most - 5) + "&amp;"},
           {"ReferenceEndingAtTheCut", t(most - 4) + "&amp;t", t(most - 4)},
           {"AmpersandElevenBefore", t(most - 11) + "&" + t(20), t(most - 11)},
           {"AmpersandTwelveBefore", t(most - 12) + "&" + t(20),
            t(most - 12) + "&" + t(11)},
           {"AmpersandLastKept", t(most - 1) + "&t", t(most - 1)},
           {"AmpersandsBeforeAndAtTheCut", t(most - 5) + "&ampx&t",
            t(most - 5)},
           {"AmpersandFirstCut", t(most) + "&t", t(most)}}) {
    SCOPED_TRACE(c.name);
    const PreparedExport prepared =
        prepareExport(std::string(kHeader) + "<DL><p>\n<DT><A HREF=\"x\">" +
                      c.title + "</A>\n</DL><p>\n");
    EXPECT_EQ(
        afterHeader(prepared.bookmarkFile),
        crLf("<DL><p>\n    <DT><A HREF=\"x\">" + c.kept + "</A>\n</DL><p>\n"));
    // The note names the full length and the limit, not the length that was kept after stepping
    // back. The titles hold no byte that is written as a reference, so their own size is the
    // figure to expect.
    EXPECT_EQ(prepared.notes,
              std::vector<std::string>{
                  "line 6: the title of a bookmark is cut from " +
                  std::to_string(c.title.size()) + " to 10000 bytes"});
  }
}

// A description cut at the most kept loses the blanks that end up at its
// end; a blank just past the cut is not kept either.
TEST(PrepareCutTest, ADescriptionKeepsNoBlankAtTheCut) {
  struct Cut {
    std::string description;
    std::string kept;
  };
  const auto d = [](std::size_t count) { return std::string(count, 'd'); };
  const std::size_t most = kLongestText;
  // In the first case the cut falls after the two blanks, so 9,998 bytes remain. In the second a
  // tab, a form feed and a space fill the last three bytes and all go. In the third the text fills
  // the limit exactly and the blank is the first byte cut.
  for (const Cut& c :
       std::initializer_list<Cut>{{d(most - 2) + "  eeeee", d(most - 2)},
                                  {d(most - 3) + "\t\f e", d(most - 3)},
                                  {d(most) + " e", d(most)}}) {
    SCOPED_TRACE(c.description.size());
    const PreparedExport prepared = prepareExport(
        std::string(kHeader) + "<DL><p>\n<DT><A HREF=\"x\">T</A>\n<DD>" +
        c.description + "\n</DL><p>\n");
    EXPECT_EQ(afterHeader(prepared.bookmarkFile),
              crLf("<DL><p>\n    <DT><A HREF=\"x\">T</A>\n    <DD>" + c.kept +
                   "\n</DL><p>\n"));
    EXPECT_EQ(prepared.notes,
              std::vector<std::string>{"line 6: a description is cut from " +
                                       std::to_string(c.description.size()) +
                                       " to 10000 bytes"});
  }
}

// The attributes of a line are kept while the line stays within 12,000
// bytes with 10 to spare, and dropped, with a note, one byte past that.
TEST(PrepareLongLineTest, DropsTheAttributesOneBytePastTheLongestLine) {
  struct Line {
    const char* name;
    bool folder;
    std::size_t value;  // the length of ADD_DATE's value
    std::string title;
    // The marker %v keeps the expected lines readable, since the attribute it stands for runs to
    // almost two thousand bytes. A line without it expects the attributes to be gone.
    std::string written;  // the item's line, with %v for the attribute
    std::vector<std::string> notes;
  };
  const std::string address(kLongestText, 'a');
  const std::string bookmark = "    <DT><A HREF=\"" + address + "\"";
  const std::string folder = "    <DT><H3 FOLDED";
  const std::string t1000(1000, 't');
  const std::string t10000(kLongestText, 't');
  // With the longest address, the value and the kept title share 1,960 bytes: 960 + 1,000 fits and
  // 961 + 1,000 does not. A CR in the title is written as the five bytes "&#13;", so 999 letters
  // and a CR make 1,004. The cut to 1,000 falls inside that reference, so 999 letters remain. With
  // a value of 1,959 only one byte is left, which cannot hold the reference, and the title ends up
  // empty.
  for (const Line& c : std::initializer_list<Line>{
           {"BookmarkAtTheLongest",
            false,
            960,
            t1000,
            bookmark + "%v>" + t1000 + "</A>",
            {}},
           {"BookmarkOnePast",
            false,
            961,
            t1000,
            bookmark + ">" + t1000 + "</A>",
            {"line 6: the attributes of a bookmark are dropped to keep its "
             "line short"}},
           {"TitleCutToTheRoomLeft",
            false,
            960,
            std::string(999, 't') + "\r",
            bookmark + "%v>" + std::string(999, 't') + "</A>",
            {"line 6: the title of a bookmark is cut from 1004 to 1000 "
             "bytes"}},
           {"TitleCutToNothing",
            false,
            1959,
            "\r",
            bookmark + "%v></A>",
            {"line 6: the title of a bookmark is cut from 5 to 1 bytes"}},
           {"FolderAtTheLongest",
            true,
            1960,
            t10000,
            folder + "%v>" + t10000 + "</H3>",
            {}},
           {"FolderOnePast",
            true,
            1961,
            t10000,
            folder + ">" + t10000 + "</H3>",
            {"line 6: the attributes of a folder are dropped to keep its "
             "line short"}}}) {
    SCOPED_TRACE(c.name);
    const std::string value(c.value, '1');
    const std::string attribute = " ADD_DATE=\"" + value + "\"";
    // The folder form has an empty list after it and no address, so its title and its attributes
    // share the whole line between them.
    const std::string item = c.folder
                                 ? "<DT><H3" + attribute + ">" + c.title +
                                       "</H3>\n<DL><p>\n</DL><p>\n"
                                 : "<DT><A HREF=\"" + address + "\"" +
                                       attribute + ">" + c.title + "</A>\n";
    const PreparedExport prepared =
        prepareExport(std::string(kHeader) + "<DL><p>\n" + item + "</DL><p>\n");
    std::string line = c.written;
    // Only cases that keep the attributes hold the marker. The others skip the replacement, since
    // replace at npos would throw.
    if (const std::size_t at = line.find("%v"); at != std::string::npos) {
      line.replace(at, 2, attribute);
    }
    // After a folder's line come an empty line and its indented list; after a bookmark just the
    // line end.
    EXPECT_EQ(afterHeader(prepared.bookmarkFile),
              crLf("<DL><p>\n" + line +
                   (c.folder ? "\n\n    <DL><p>\n    </DL><p>\n" : "\n") +
                   "</DL><p>\n"));
    EXPECT_EQ(prepared.notes, c.notes);
    expectConvertsWhole(prepared);
    EXPECT_EQ(convert(prepared.bookmarkFile).status, 0);
  }
}

// A header line longer than the most kept is cut, with no blank left at
// its end: one of blanks alone up to the cut is left empty.
TEST(PrepareHeaderTest, ALineLongerThanTheMostIsCutWithoutItsTrailingBlanks) {
  struct Header {
    std::string line;
    std::string kept;
    std::size_t notes;
  };
  const std::size_t most = kLongestText;
  // The first line fits exactly and gives no note. In the second the cut removes the "y" and the
  // trimming all 9,999 blanks before it, so a single "x" is left. In the third a tab and a form
  // feed fill the last two bytes, which leaves 9,998.
  for (const Header& c : std::initializer_list<Header>{
           {std::string(most, 'x'), std::string(most, 'x'), 0},
           {"x" + std::string(most - 1, ' ') + "y", "x", 1},
           {"x" + std::string(most - 3, 'x') + "\t\f y",
            std::string(most - 2, 'x'), 1},
           {std::string(most, ' ') + "y", "", 1}}) {
    SCOPED_TRACE(c.line.size());
    const PreparedExport prepared =
        prepareExport(c.line + "\n<DL><p>\n</DL>\n");
    // The first of the 15 line ends closes the kept line and the other 14 are the empty padding
    // lines. That holds for the case that keeps nothing as well.
    EXPECT_EQ(prepared.bookmarkFile, c.kept +
                                         crLf(std::string(kHeaderLines, '\n')) +
                                         "<DL><p>\r\n</DL><p>\r\n");
    // This constructor repeats the text as often as the case says, so a count of 0 gives the empty
    // list of notes.
    EXPECT_EQ(prepared.notes,
              std::vector<std::string>(
                  c.notes, "the header is cut to 10000 bytes a line"));
  }
}

// A comment the header leaves open is closed at the end of its last line;
// one that is closed, however short, is left as it is.
TEST(PrepareHeaderTest, ACommentLeftOpenIsClosedOnItsLastLine) {
  struct Header {
    std::string line;
    std::string written;
  };
  // A lone "<" or a declaration before the comment must not hide its start. The end has to come
  // after the four bytes that open it: in "<!--->" only "->" follows them, so it is still open,
  // while "<!---->" has a full "-->" and is closed.
  for (const Header& c :
       std::initializer_list<Header>{{"<<!-- open", "<<!-- open -->"},
                                     {"<!x><!-- open", "<!x><!-- open -->"},
                                     {"<!---> x", "<!---> x -->"},
                                     {"<!----> x", "<!----> x"},
                                     {"<!-- a --> x", "<!-- a --> x"}}) {
    const PreparedExport prepared =
        prepareExport(c.line + "\n<DL><p>\n</DL>\n");
    EXPECT_EQ(prepared.bookmarkFile, c.written +
                                         crLf(std::string(kHeaderLines, '\n')) +
                                         "<DL><p>\r\n</DL><p>\r\n")
        << c.line;
  }
}

// A header that ends in a "<" holds no list: the list written is empty.
TEST(PrepareHeaderTest, ALessThanSignAtTheEndStartsNoList) {
  const PreparedExport prepared = prepareExport("<TITLE>B</TITLE> <");
  EXPECT_EQ(prepared.bookmarkFile, "<TITLE>B</TITLE> <" +
                                       crLf(std::string(kHeaderLines, '\n')) +
                                       "<DL><p>\r\n</DL><p>\r\n");
  EXPECT_TRUE(prepared.notes.empty());
}

// Folders nested as deep as lists are kept, counting the list around the
// top level that the rewrite always has, whether the export has one or not
// (as Safari writes it); one more, and the deepest folder's items go into
// the list that holds it, with a note. Either way the rewrite is its own.
TEST(PrepareDepthTest, ListsDeeperThanTheDeepestGoIntoTheListThatHoldsThem) {
  // The export is described by its number of folders and by whether a list surrounds them; the
  // notes give the line of each list that is too deep.
  struct Depth {
    std::size_t folders;
    bool topList;
    std::size_t bookmarkDepth;  // in the rewrite, the top level being 1
    std::vector<std::string> notes;
  };
  const std::string deeper =
      ": a list nested more than 100 deep is written into the list that "
      "holds it";
  for (const Depth& c : std::initializer_list<Depth>{
           {kDeepestList - 1, true, kDeepestList, {}},
           {kDeepestList, true, kDeepestList, {"line 201" + deeper}},
           {kDeepestList - 1, false, kDeepestList, {}},
           {kDeepestList, false, kDeepestList, {"line 200" + deeper}},
           {kDeepestList + 1,
            false,
            kDeepestList,
            {"line 200" + deeper, "line 202" + deeper}}}) {
    SCOPED_TRACE(testing::Message() << c.folders << " folders");
    std::string exported = c.topList ? "<DL><p>\n" : "";
    // Folders are named by number, so the deepest can be recognised in the rewrite by its name
    // alone.
    for (std::size_t i = 1; i <= c.folders; ++i) {
      exported += "<DT><H3>" + std::to_string(i) + "</H3>\n<DL><p>\n";
    }
    exported += "<DT><A HREF=\"a\">A</A>\n";
    // Closes every list that was opened, the top one included when the export has it.
    for (std::size_t i = 0; i < c.folders + (c.topList ? 1 : 0); ++i) {
      exported += "</DL><p>\n";
    }
    const PreparedExport prepared = prepareExport(exported);
    EXPECT_EQ(prepared.notes, c.notes);
    const std::string& file = prepared.bookmarkFile;
    // Each level is indented by four blanks, so the number of blanks shows which list the bookmark
    // was put in: depth 100 means 400 of them.
    const std::string bookmark =
        std::string(4 * c.bookmarkDepth, ' ') + "<DT><A HREF=\"a\">A</A>\r\n";
    // The line end in front makes the match start at the beginning of a line. Without it a
    // bookmark indented too far would match as well.
    ASSERT_NE(file.find("\n" + bookmark), std::string::npos);
    // Each folder is written once, the deepest one kept as an empty one
    // just before the bookmark when its list is too deep.
    const std::string innermost =
        "<DT><H3 FOLDED>" + std::to_string(c.folders) + "</H3>";
    // The last folder in the rewrite must be the deepest of the export, which shows that a folder
    // is not lost when its list is merged.
    EXPECT_EQ(file.substr(file.rfind("<DT><H3 FOLDED>"), innermost.size()),
              innermost);
    expectConvertsWhole(prepared);
    const Converted converted = convert(file);
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.standardError, "");
  }
}

// Lines of real exports as their rewrite has them: an attribute without a
// value stays without one (Netscape 4's MENUHEADER), the blank before a
// tag's ">" and the icon go (Internet Explorer 8), separators that share a
// line with a folder get lines of their own (Firefox), and an attribute
// name keeps its letter case (Safari).
TEST(PrepareCorpusLineTest, RealExportsKeepWhatTheirLinesSay) {
  struct Line {
    const char* file;
    std::string lines;  // consecutive lines of the rewrite
  };
  for (const Line& c : std::initializer_list<Line>{
           {"netscape4-unix-latin1-dd.htm",
            "<DL><p>\r\n    <DT><H3 FOLDED MENUHEADER ADD_DATE=\"978612597\">"
            "bookmarks</H3>\r\n\r\n    <DL><p>\r\n"},
           {"ie8-bom-crlf-folded.htm",
            "\n        <DT><A HREF=\"https://ieonline.microsoft.com/#ieslice\" "
            "ADD_DATE=\"1343098890\" LAST_VISIT=\"1343274637\" "
            "LAST_MODIFIED=\"1343274637\" "
            "FEEDURL=\"https://ieonline.microsoft.com/#ieslice\" "
            "WEBSLICE=\"true\" ISLIVEPREVIEW=\"true\" "
            "PREVIEWSIZE=\"320x240\">"
            "\xE5\xBB\xBA\xE8\xAE\xAE\xE7\xBD\x91\xE7\xAB\x99</A>\r\n"},
           {"firefox2020-longlines-large.htm",
            "\n    <HR>\r\n    <HR>\r\n    <DT><H3 FOLDED "
            "ADD_DATE=\"1585479605\" "
            "LAST_MODIFIED=\"1585479704\">Bookmarks Toolbar</H3>\r\n"},
           {"safari-readinglist-tabs.htm",
            "\n    <DT><H3 FOLDED id=\"com.apple.ReadingList\">Reading "
            "List</H3>\r\n"}}) {
    // The corpus may be absent. The skip leaves the whole test at the first file that cannot be
    // read.
    const auto exported = testing_support::readCorpusFile(c.file);
    if (!exported) GTEST_SKIP() << "the corpus is not here";
    const PreparedExport prepared = prepareExport(*exported);
    EXPECT_NE(prepared.bookmarkFile.find(c.lines), std::string::npos) << c.file;
    EXPECT_TRUE(prepared.notes.empty());
  }
}

// Exports made at random, with texts full of what the rules look for and
// items laid out every way a browser might: each must convert whole, one
// page line per item, and its rewrite be stable.
class RandomExport {
 public:
  // The seed alone decides the export, so a failing seed can be run again. This holds for one
  // build only: the standard leaves the method of the distribution to the library, and the order
  // of some draws within an expression to the compiler.
  explicit RandomExport(std::uint32_t seed) : random_(seed) {}

  // Call this once per object: the counters and lists below are added to and never reset, so a
  // second call would mix two exports.
  std::string make() {
    std::string out;
    const int headerLines = pick(12);
    for (int i = 0; i < headerLines; ++i) {
      // One of the pieces is a closed comment that holds a list and an anchor. It must neither
      // start the list nor be counted as a bookmark. Since lineEnd may give no line end, several
      // pieces can share a line.
      out += oneOf({"<!DOCTYPE NETSCAPE-Bookmark-file-1>", "<TITLE>B</TITLE>",
                    "<!-- <DL><p> <DT><A HREF=\"x\"> -->", "<H1>Marks</H1>",
                    "<META CONTENT=\"FOLDED\x1a\">", "", "\t"});
      out += lineEnd();
    }
    out += tag("DL") + "<p>" + lineEnd();
    items(out, 0);
    out += tag("/DL") + "<p>" + lineEnd();
    return out;
  }

  // What the generator wrote, kept apart from the text itself, so the page can be checked without
  // reading the export again.
  int bookmarks = 0;
  int folders = 0;
  int descriptions = 0;
  int separators = 0;
  // What a browser shows of each, in order: a bookmark's address and
  // title (with a byte 1 between), a folder's name, a bookmark's description.
  std::vector<std::string> links;
  std::vector<std::string> names;
  std::vector<std::string> shownDescriptions;

 private:
  // Writes up to five items and calls itself for the list of each folder. Names and links are
  // recorded as they are written, a folder before what it holds, which is the order of the page.
  void items(std::string& out, int depth) {
    const int count = pick(6);
    for (int i = 0; i < count; ++i) {
      // Kind 0 is a separator, 1 and 2 are bookmarks and 3 is a folder. From depth 3 on folders
      // are no longer drawn, which ends the recursion.
      const int kind = pick(depth < 3 ? 4 : 3);
      // One item in four goes without its DT, since the item's own tag must be enough to start it.
      if (pick(4) != 0) out += tag("DT");
      if (kind == 0) {
        ++separators;
        out += tag("HR");
      } else if (kind == 3) {
        ++folders;
        // The name is drawn once and held, because the same text has to go into both the export
        // and the expected list.
        const std::string name = text(true);
        names.push_back(name);
        // Position 3 is just after "<H3", so the attributes land inside the tag. Changing the
        // letter case keeps the length, so the position holds for "<h3" too.
        out += tag("H3").insert(3, attributes()) + name + tag("/H3");
        describe(out, false);
        out += lineEnd() + tag("DL") + "<p>" + lineEnd();
        items(out, depth + 1);
        out += tag("/DL") + "<p>";
      } else {
        ++bookmarks;
        std::string start = tag("A");
        // One address in five is empty. Otherwise it has at least one piece, though that piece may
        // be a single blank.
        const std::string address = pick(5) == 0 ? "" : value();
        // Position 2 is just after "<A". The address comes first here and the other attributes
        // follow it.
        start.insert(2, " " + oneOf({"HREF", "href", "Href"}) + "=\"" +
                            address + "\"" + attributes());
        const std::string title = text(true);
        links.push_back(address + "\x01" + title);
        out += start + title + tag("/A");
        describe(out, true);
      }
      out += lineEnd();
    }
  }

  // A folder's description is not on the page; a bookmark's is.
  void describe(std::string& out, bool bookmark) {
    if (pick(2) == 0) return;
    const std::string description = text(false);
    if (bookmark) {
      ++descriptions;
      std::string_view shown = description;
      // The page has the description without the blanks around it, so the expected text is trimmed
      // the same way. The cast is needed because isspace is undefined for negative values, and the
      // byte 0xE9 is negative where char is signed. A zero byte is no blank and stops the
      // trimming.
      while (!shown.empty() &&
             std::isspace(static_cast<unsigned char>(shown.front())))
        shown.remove_prefix(1);
      while (!shown.empty() &&
             std::isspace(static_cast<unsigned char>(shown.back())))
        shown.remove_suffix(1);
      shownDescriptions.emplace_back(shown);
    }
    out += lineEnd() + tag("DD") + description;
  }

  std::string attributes() {
    std::string out;
    const int count = pick(3);
    for (int i = 0; i < count; ++i) {
      out += " " + oneOf({"ADD_DATE", "ICON", "LAST_MODIFIED", "TAGS"}) +
             "=\"" + value() + "\"";
    }
    return out;
  }

  // The value goes between double quotes, so no piece holds one. Everything else that could
  // mislead the scanner is allowed, tags and line ends included.
  std::string value() {
    std::string out;
    const int count = 1 + pick(4);
    for (int i = 0; i < count; ++i) {
      // The zero byte is built with a count because the literal "\0" would convert to an empty
      // string.
      out +=
          oneOf({"a", "FOLDED", "HREF", "<A", "<DD>", "<HR>", "<DL><p>", ">",
                 "'", " ", "&amp;", std::string(1, '\0'), "\x1a", "\r", "\n"});
    }
    return out;
  }

  // A title or description: nothing that ends it early (no tag of a list
  // or an item), but every marker that can stand in running text.
  std::string text(bool title) {
    std::string out;
    const int count = pick(5);
    for (int i = 0; i < count; ++i) {
      out +=
          oneOf({"t", "FOLDED", "HREF", "<ABBR>", "<b>", ">", "\"",
                 "&lt;DD&gt;", std::string(1, '\0'), "\x1a", "\r", "\n", "\t",
                 " ", "\xE9", title ? "<A x" : " - ", title ? "<A" : "x"});
    }
    return out;
  }

  // Writes about a third of the tags in lower case. The length never changes, which the fixed
  // insert positions in items depend on.
  std::string tag(std::string name) {
    if (pick(3) == 0) {
      for (char& c : name) c = static_cast<char>(std::tolower(c));
    }
    return "<" + name + ">";
  }

  // LF is listed twice to make it more likely. The blanks and the empty string put the next tag on
  // the same line.
  std::string lineEnd() {
    return oneOf({"\n", "\n", "\r\n", "\r\r\n", "\r", "    ", ""});
  }

  // Gives 0 to below - 1, so below must be at least 1. Every call moves the generator on, so one
  // more draw anywhere changes what all later draws of that seed give.
  int pick(int below) {
    return std::uniform_int_distribution<int>(0, below - 1)(random_);
  }

  // Returns a copy because the strings of the list live only as long as the call.
  std::string oneOf(std::initializer_list<std::string> choices) {
    return *(choices.begin() + pick(static_cast<int>(choices.size())));
  }

  std::mt19937 random_;
};

// The same figures and texts as RandomExport keeps, but read back from the page, so the two can be
// compared member by member.
struct PageCounts {
  int links = 0;
  int headings = 0;
  int descriptions = 0;
  int separators = 0;
  // Centred lines that hold no heading. The page must have none, since a folder's description is
  // not shown.
  int centred = 0;
  std::vector<std::string> shownLinks;  // as RandomExport's
  std::vector<std::string> shownNames;
  std::vector<std::string> shownDescriptions;
};

// The text a browser shows for the references written in place of bytes
// and markers; a tag's name in lower case is the same tag.
std::string shown(std::string_view text, bool lowerAnchors) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = text.find(';', i);
    // For "&#70;" the digits lie between i + 2 and the semicolon, and 70 gives "F". The generator
    // never writes "&#" itself, so what stands there is a number and stoi can read it.
    if (text.substr(i, 2) == "&#" && end != std::string_view::npos) {
      out += static_cast<char>(
          std::stoi(std::string(text.substr(i + 2, end - i - 2))));
      // Lands on the semicolon, and the step of the loop then moves past it. The smaller steps
      // below work the same way: 3 and the loop's 1 cover the four bytes of "&lt;".
      i = end;
    } else if (!lowerAnchors && text.substr(i, 4) == "&lt;") {
      out += '<';
      i += 3;
    } else if (!lowerAnchors && text.substr(i, 4) == "&gt;") {
      out += '>';
      i += 3;
    } else if (!lowerAnchors && text.substr(i, 6) == "&quot;") {
      out += '"';
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Gives expected texts the form the rewrite uses for "<A", so they compare equal to the page. It
// also changes "<ABBR>" to "<aBBR>". Searching again from the same place ends, because the changed
// letter no longer matches.
std::string lowerAnchors(std::string text) {
  for (std::size_t at = text.find("<A"); at != std::string::npos;
       at = text.find("<A", at)) {
    text[at + 1] = 'a';
  }
  return text;
}

// Sorts each line of the page by how it starts. This works because the line ends inside texts are
// written as references, so an item is never spread over two lines. The empty line before a
// heading matches nothing and is passed over.
PageCounts countsOf(const std::string& page) {
  PageCounts counts;
  std::size_t start = 0;
  while (start < page.size()) {
    const std::size_t end = page.find("\r\n", start);
    // When no line end is left, the length becomes very large and substr stops at the end of the
    // page, so a last line without CR LF is still read.
    const std::string line = page.substr(start, end - start);
    start = end == std::string::npos ? page.size() : end + 2;
    // The heading has to be tested before the plain centred line, whose opening it shares.
    if (line.rfind("<center><h3>", 0) == 0) {
      ++counts.headings;
      // The opening tags take 12 bytes and the closing ones 14; the name is what lies between
      // them.
      counts.shownNames.push_back(
          shown(line.substr(12, line.size() - 12 - 14), true));
    } else if (line.rfind("<center>", 0) == 0) {
      ++counts.centred;
    } else if (line == "<HR>") {
      ++counts.separators;
    } else if (line.rfind("<A HREF=\"", 0) == 0 ||
               line.rfind("<A  HREF=\"\">", 0) == 0) {
      ++counts.links;
      // The first quote opens the address in either form. For an empty address tagEnd equals this
      // position, so the text taken is empty.
      const std::size_t address = line.find('"') + 1;
      const std::size_t tagEnd = line.find("\">", address);
      const std::size_t close = line.find("</A>", tagEnd);
      counts.shownLinks.push_back(
          shown(line.substr(address, tagEnd - address), false) + "\x01" +
          shown(line.substr(tagEnd + 2, close - tagEnd - 2), true));
      // After the title comes either the <br> or " - " and a description. The seven bytes compared
      // are the closing tag and that separator, and the last four bytes of the line are the <br>,
      // which is left out.
      if (line.compare(close, 7, "</A> - ") == 0) {
        ++counts.descriptions;
        counts.shownDescriptions.push_back(
            shown(line.substr(close + 7, line.size() - close - 7 - 4), true));
      }
    }
  }
  return counts;
}

// Compares counts first and then the texts in order, so an item that is lost, doubled, moved or
// altered fails for its seed.
TEST(PrepareRandomExportTest, EveryItemReachesThePage) {
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    RandomExport generator(seed);
    const std::string exported = generator.make();
    const PreparedExport prepared = prepareExport(exported);
    // Puts the seed into every failure message below, which is all that is needed to build the
    // same export again.
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    expectConvertsWhole(prepared);
    const Converted converted = convert(prepared.bookmarkFile);
    ASSERT_EQ(converted.status, 0) << prepared.bookmarkFile;
    EXPECT_EQ(converted.standardError, "");
    const PageCounts counts = countsOf(converted.page);
    EXPECT_EQ(counts.links, generator.bookmarks) << prepared.bookmarkFile;
    EXPECT_EQ(counts.headings, generator.folders);
    EXPECT_EQ(counts.descriptions, generator.descriptions);
    EXPECT_EQ(counts.separators, generator.separators);
    EXPECT_EQ(counts.centred, 0);
    std::vector<std::string> links;
    for (const std::string& link : generator.links) {
      // No piece of an address holds byte 1, so the first one found separates it from the title.
      // Only the title is changed to lower-case anchors: in an address "<A" is written with a
      // reference and comes back in its own letter case.
      const std::size_t blank = link.find('\x01');
      links.push_back(link.substr(0, blank + 1) +
                      lowerAnchors(link.substr(blank + 1)));
    }
    std::vector<std::string> names;
    for (const std::string& name : generator.names)
      names.push_back(lowerAnchors(name));
    std::vector<std::string> descriptions;
    for (const std::string& text : generator.shownDescriptions)
      descriptions.push_back(lowerAnchors(text));
    EXPECT_EQ(counts.shownLinks, links);
    EXPECT_EQ(counts.shownNames, names);
    EXPECT_EQ(counts.shownDescriptions, descriptions);
    // Stops at the first seed that fails, so one mistake does not report thousands of exports. It
    // also catches the failures of expectConvertsWhole, whose ASSERTs do not leave this test
    // themselves.
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace feldor::prepare
