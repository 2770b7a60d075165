// Exports as browsers write them, rewritten and then converted in-process:
// each must convert whole (status 0, nothing on standard error) into the
// page the case gives, the rewrite of the rewrite is the same bytes, and
// the rewrite is the same whatever blocks the export comes in.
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
#include "support/expected_output.h"
#include "support/whole_run.h"

namespace feldor::prepare {
namespace {

using testing_support::centred;
using testing_support::heading;
using testing_support::link;
using testing_support::runWholeConversion;
using testing_support::separator;
using testing_support::WholeRun;

constexpr std::string_view kHeader =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n";

// The status starts at -1, which no case expects, so a result that was not filled in cannot pass
// for a conversion that succeeded.
struct Converted {
  int status = -1;
  std::string page;
  std::string standardError;
};

// Stores the rewrite as BOOKMARK.HTM among the run's files, runs the conversion and gathers what
// it left. It takes the rewrite and not the raw export, so callers pass prepared.bookmarkFile.
Converted convert(const std::string& bookmarkFile) {
  WholeRun run;
  run.files.addFile("BOOKMARK.HTM", bookmarkFile);
  runWholeConversion(run);
  // A run that leaves no page gives a text that equals no expected page. The comparison then fails
  // with readable words, and nothing reads an empty optional.
  return {run.status, run.page().value_or("<no page>"),
          run.process.standardError};
}

// The checks every rewrite must pass, whatever the export.
void expectConvertsWhole(const PreparedExport& prepared,
                         const PrepareOptions& options = {}) {
  // The options must be those the rewrite was made with, because the last check rewrites the file
  // again with them.
  const std::string& file = prepared.bookmarkFile;
  // A failed ASSERT leaves only this helper, not the test that called it. The caller goes on with
  // its own checks, such as the conversion.
  ASSERT_TRUE(prepared.anyEntry);
  EXPECT_EQ(file.find('\0'), std::string::npos);
  EXPECT_EQ(file.find('\x1a'), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r') {
      // The bounds test comes first, so a CR that is the last byte fails here instead of being
      // read past. Together with the test for LF below, it lets CR and LF stand only as a pair,
      // which is why counting CRs counts lines.
      ASSERT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << "at " << i;
      ++lines;
      if (lines == kHeaderLines) {
        // Here i is at the CR that ends the last header line, so the list starts at i + 2. Nine
        // bytes are the seven of the list's tags and their CR LF. The check above has shown that i
        // + 1 is inside the file, so i + 2 is at most its size and substr does not throw.
        EXPECT_EQ(file.substr(i + 2, 9), "<DL><p>\r\n")
            << "the list ends the header";
      }
    } else if (file[i] == '\n') {
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "a lone LF at " << i;
    }
  }
  // For an empty file size() - 2 would wrap round to a huge position and substr would throw, so
  // the helper stops here first.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  // Given other options the second rewrite may differ by right: a folder B inside A written by its
  // name alone would come back as "A &rsaquo; B" under the default options.
  EXPECT_EQ(prepareExport(file, options).bookmarkFile, file)
      << "the rewrite is stable";
}

// The rewrite fed a byte, two bytes and seven bytes at a time is the same.
void expectTheSameInAnyBlocks(std::string_view exported,
                              const PreparedExport& prepared) {
  // One byte at a time splits whatever is longer than a byte: tags, comment ends, character
  // references and CR LF pairs. Two and seven move the splits to other places, so that what is
  // carried from block to block gets tested at different lengths.
  for (const std::size_t block : {1, 2, 7}) {
    const PreparedExport again = prepareExport(exported, {}, block);
    EXPECT_EQ(again.bookmarkFile, prepared.bookmarkFile) << block;
    // The notes hold line numbers, so this also shows that the line count does not depend on where
    // the blocks end.
    EXPECT_EQ(again.notes, prepared.notes) << block;
  }
}

// Expected texts are written with LF alone and turned into the rewrite's line ends here: "a\nb"
// becomes "a\r\nb". The input must not hold CR LF already, as its CR would then be doubled.
std::string crLf(std::string_view lines) {
  std::string out;
  for (const char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// One export and the whole page it must become. With header set to false the exported text is the
// entire input, which lets a case start without a declaration or with a broken one.
struct ExportCase {
  // Also the last part of the test's name, so it must be unique in its suite and made of
  // characters GoogleTest accepts there: letters and digits, no blanks or hyphens.
  const char* name;
  std::string exported;  // after the header
  std::string page;      // FELDOR.HTM
  bool header = true;    // kHeader comes first
};

// GoogleTest finds this function through the type's namespace and uses it whenever it prints a
// parameter. Without it a failure would show the bytes of the struct.
void PrintTo(const ExportCase& c, std::ostream* out) {
  *out << c.name;
}

class ExportTest : public testing::TestWithParam<ExportCase> {};

// The rewrite is checked by itself first, for its form, its stability and its independence of
// blocks, and only then converted. A failure in the first part therefore points to the rewriting,
// and one in the second to what the converter makes of it.
TEST_P(ExportTest, ConvertsWholeIntoThePage) {
  const ExportCase& c = GetParam();
  const std::string exported =
      (c.header ? std::string(kHeader) : std::string()) + c.exported;
  const PreparedExport prepared = prepareExport(exported);
  // The message is evaluated only when the expectation fails, that is when there is a note, so
  // front() is not called on an empty vector.
  EXPECT_TRUE(prepared.notes.empty()) << prepared.notes.front();
  expectConvertsWhole(prepared);
  expectTheSameInAnyBlocks(exported, prepared);
  const Converted converted = convert(prepared.bookmarkFile);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.standardError, "");
  // The rewrite is printed with a mismatch, because it is the step between the export and the page
  // and shows on which side the difference arose.
  EXPECT_EQ(converted.page, c.page) << prepared.bookmarkFile;
}

// Texts that hold a marker keep their look but lose its spelling: the last letter becomes a
// character reference, so HREF gives HRE&#70; and FOLDED gives FOLDE&#68;. A line end inside a
// description becomes &#10; and a byte 26 becomes &#26;, while a zero byte is dropped. Zero bytes
// are added to the exports as a char, since a literal turned into a std::string ends at its first
// zero. A heading that comes twice, like "Bar" around "Bar &rsaquo; Work", marks items that go on
// after a subfolder.
INSTANTIATE_TEST_SUITE_P(
    Exports, ExportTest,
    testing::Values(
        ExportCase{"FolderWithoutMarkOrDescription",
                   "<DL><p>\n    <DT><H3 ADD_DATE=\"1\">Tools</H3>\n"
                   "    <DL><p>\n        <DT><A HREF=\"a.htm\" ICON=\"data:"
                   "image/png;base64,AAAA\">Editor</A>\n    </DL><p>\n</DL>\n",
                   heading("Tools") + link("a.htm", "Editor")},
        ExportCase{"BookmarksWithoutDescriptionsInARow",
                   "<DL><p>\n<DT><A HREF=\"a\">A</A>\n<DT><A HREF=\"b\">B</A>\n"
                   "<DT><A HREF=\"c\">C</A>\n</DL><p>\n",
                   link("a", "A") + link("b", "B") + link("c", "C")},
        ExportCase{
            "FolderDescriptionIsCentredUnderItsHeading",
            "<DL><p>\n<DT><A HREF=\"a\">A</A>\n<DT><H3 FOLDED>F </H3>\n"
            "<DD>About F\n<DL><p>\n<DT><A HREF=\"b\">B</A>\n<DD>Bee\n"
            "</DL><p>\n<DT><H3>Empty</H3>\n<DL><p>\n</DL><p>\n</DL><p>\n",
            link("a", "A") + heading("F ") + centred("About F") +
                link("b", "B", "Bee") + heading("Empty")},
        ExportCase{"DescriptionsOverSeveralLinesAndEmpty",
                   "<DL><p>\n<DT><A HREF=\"a\">T</A>\n<DD>one\n  two\n"
                   "<DT><A HREF=\"b\">U</A>\n<DD>\n</DL><p>\n",
                   link("a", "T", "one&#10;  two") + link("b", "U")},
        ExportCase{"SeparatorsOnTheLinesOfOtherItems",
                   "<DL><p>\n<DT><A HREF=\"a\">A</A>\n<HR>    <HR>    "
                   "<DT><H3>F</H3>\n<DL><p><DT><A HREF=\"b\">B</A><HR></DL>\n",
                   link("a", "A") + separator() + separator() + heading("F") +
                       link("b", "B") + separator()},
        ExportCase{"TagsInAnyLetterCase",
                   "<dl><p>\n<dt><h3 folded>f</h3>\n<dl><p><dt><a "
                   "href='x' Add_Date=1>t</a><dd>d</dl></dl>\n",
                   heading("f") + link("x", "t", "d")},
        ExportCase{"MarkersInTitlesAddressesAndDescriptions",
                   "<DL><p>\n<DT><H3>Notes on HREF</H3>\n<DL><p>\n"
                   "<DT><A HREF=\"http://x/?HREF=1&amp;FOLDED\">How FOLDED "
                   "paper &lt;A works</A>\n<DD>a &lt;HR&gt; b &lt;DL>&lt;p> "
                   "not\n</DL><p>\n</DL><p>\n",
                   heading("Notes on HRE&#70;") +
                       link("http://x/?HRE&#70;=1&amp;FOLDE&#68;",
                            "How FOLDE&#68; paper &lt;A works",
                            "a &lt;HR&gt; b &lt;DL&gt;&lt;p&gt; not")},
        ExportCase{"BytesZeroAndCtrlZ",
                   std::string("<DL><p>\n<DT><A HREF=\"a\x1a\">T") + '\0' +
                       "x\x1ay</A>\n</DL><p>\n",
                   link("a&#26;", "Tx&#26;y")},
        ExportCase{"OddAttributeNamesAreDropped",
                   std::string("<DL><p>\n<DT><A HREF=\"a\" X\x1a=\"1\" ") +
                       '\0' + " 'q'=2 UNFOLDED=3 <b ADD_DATE=\"4\">T</A>\n",
                   link("a", "T")},
        ExportCase{"EmptyAddress",
                   "<DL><p>\n<DT><A HREF=\"\" ADD_DATE=\"9\">T</A>\n</DL><p>\n",
                   "<A  HREF=\"\">T</A><br>\r\n"},
        ExportCase{"NoHeaderAtAll", "<DT><A HREF=\"a\">A</A>\n", link("a", "A"),
                   false},
        ExportCase{"LongHeaderIsJoined",
                   "<!--\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n-->\n"
                   "<DL><p><DT><A HREF=\"a\">A</A></DL>",
                   link("a", "A")},
        ExportCase{"CommentEndInATitle",
                   "<DL><p><DT><A HREF=\"a\">A--></A><DD>B--></DL>",
                   link("a", "A--&gt;", "B--&gt;")},
        ExportCase{"DeclarationWithoutItsEnd",
                   "<!DOCTYPE NETSCAPE-Bookmark-file-1\n<DL><p><DT><A "
                   "HREF=\"a\">A</A></DL>",
                   link("a", "A"), false},
        ExportCase{"CrAndCrCrLfLineEnds",
                   "<DL><p>\r<DT><A HREF=\"a\">A</A>\r\r\n<DD>x\r\ry\r\r\n"
                   "</DL><p>\r\r\n",
                   link("a", "A", "x&#10;&#10;y")},
        ExportCase{"NoListAroundTheTopLevel",
                   "\t<DT><H3 FOLDED>Favourites</H3>\n\t<DL><p>\n\t\t<DT><A "
                   "HREF=\"g\">G</A>\n\t</DL><p>\n</HTML>\n",
                   heading("Favourites") + link("g", "G")},
        ExportCase{"EveryBookmarkUnderItsOwnFolder",
                   "<DL><p>\n<DT><A HREF=\"t\">Top</A>\n<DT><H3>Bar</H3>\n"
                   "<DL><p>\n<DT><A HREF=\"x\">X</A>\n<DT><H3>Work</H3>\n"
                   "<DL><p>\n<DT><A HREF=\"y\">Y</A>\n</DL><p>\n"
                   "<DT><A HREF=\"z\">Z</A>\n<HR>\n</DL><p>\n"
                   "<DT><A HREF=\"w\">W</A>\n</DL><p>\n",
                   link("t", "Top") + heading("Bar") + link("x", "X") +
                       heading("Bar &rsaquo; Work") + link("y", "Y") +
                       heading("Bar") + link("z", "Z") + separator() +
                       heading("Bookmarks") + link("w", "W")},
        ExportCase{"ASeparatorAfterASubfolderStandsUnderItsOwnFolder",
                   "<DL><p><DT><H3>A</H3><DL><p><DT><H3>B</H3><DL><p></DL><p>"
                   "<HR></DL><p></DL><p>",
                   heading("A") + heading("A &rsaquo; B") + heading("A") +
                       separator()},
        ExportCase{"NothingInACommentReachesThePage",
                   "<DL><p><DT><A HREF=\"a\">Alpha <!-- checked --> tail</A>"
                   "<DD>d<!-- <DT><A HREF=\"x\">X</A> --> e"
                   "<DT><H3>F<!-->G<!--->H<!-- --!>I</H3><DL><p></DL></DL>",
                   link("a", "Alpha  tail", "d e") + heading("FGHI")},
        ExportCase{"TagsInsideRawTextAreText",
                   "<DL><p><DT><A HREF=\"a\">A<title><A HREF=\"js\">x</A>"
                   "</title></A><DD>see <textarea>\n<DT>y</textarea> z"
                   "<DT><A HREF=\"b\">B<xmp><b></xmp></A></DL>",
                   link("a", "A&lt;A HRE&#70;=\"js\"&gt;x&lt;/A&gt;",
                        "see &lt;DT&gt;y z") +
                       link("b", "B&lt;b&gt;")},
        ExportCase{"CdataIsACommentUpToItsFirstTagEnd",
                   "<DL><p><DT><A HREF=\"a\">A<![CDATA[ <b>x</b> ]]></A></DL>",
                   link("a", "Ax ]]&gt;")},
        ExportCase{"AnAnchorWithoutAnAddressIsNoBookmark",
                   "<DL><p><DT><A NAME=\"top\">Top</A><DT><A HREF=\"b\">B</A>"
                   "</DL>",
                   link("b", "B")},
        ExportCase{"ADocumentTitleHidesWhatLooksLikeABookmark",
                   "<TITLE>My <A HREF=\"javascript:alert(1)\">x</A></TITLE>"
                   "<DL><p><DT><A HREF=\"b\">B</A></DL>",
                   link("b", "B")}),
    [](const testing::TestParamInfo<ExportCase>& tested) {
      return tested.param.name;
    });

// The rewrite of an export's list: what comes after the 15 header lines.
std::string afterHeader(const std::string& file) {
  // Walks from line end to line end until the fifteen are behind it. A file that holds exactly the
  // header gives an empty string, since substr accepts a position equal to the size.
  std::size_t at = 0;
  for (std::size_t line = 0; line < kHeaderLines; ++line) {
    at = file.find("\r\n", at);
    // A file with fewer line ends gives a text that no case expects, so the comparison fails
    // instead of npos being used as a position.
    if (at == std::string::npos) return "<no header>";
    // Steps over both bytes of the line end; from the same position find would return it again and
    // the loop would count one line fifteen times.
    at += 2;
  }
  return file.substr(at);
}

// What the reading makes of what browsers seldom write, rewritten exactly:
// each case gives the export after kHeader, the lines after the header
// (with LF for CR LF) and the notes.
struct RewriteCase {
  const char* name;
  std::string exported;
  std::string written;
  std::vector<std::string> notes;
  // True asks for headings that hold a folder's own name, so B inside A is written "B". With false
  // it is written as the path, "A &rsaquo; B".
  bool folderNames = false;
};

void PrintTo(const RewriteCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareRewriteTest : public testing::TestWithParam<RewriteCase> {};

// Unlike the page cases, these compare the rewrite's list byte for byte, indentation included, and
// may expect notes. The conversion at the end only has to succeed, as the page itself is not
// compared.
TEST_P(PrepareRewriteTest, WritesTheListExactly) {
  const RewriteCase& c = GetParam();
  PrepareOptions options;
  options.folderNames = c.folderNames;
  const std::string exported = std::string(kHeader) + c.exported;
  const PreparedExport prepared = prepareExport(exported, options);
  EXPECT_EQ(afterHeader(prepared.bookmarkFile), crLf(c.written));
  EXPECT_EQ(prepared.notes, c.notes);
  // Gets the case's options too: with the default ones the names of the folderNames case would
  // turn into paths and the rewrite would not look stable.
  expectConvertsWhole(prepared, options);
  const Converted converted = convert(prepared.bookmarkFile);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.standardError, "");
}

// Each level of the list is indented by four blanks. Where items go on after a folder's list has
// closed, two comment lines stand before them, one with FOLDED and the name of the folder they
// belong to and one with the list's tags. In HeadingsAreTheFoldersPaths the bookmark y follows
// folder B inside A, so "<!--FOLDED>A  -->" comes before it. Where nothing follows the subfolder,
// as in APathWrittenBeforeIsTakenAsThePath, the two lines are not written.
INSTANTIATE_TEST_SUITE_P(
    Reading, PrepareRewriteTest,
    testing::Values(
        RewriteCase{"CommentsAndDeclarationsInsideTheList",
                    "<DL><p>\n<!-- <DT><A HREF=\"b\">B</A> -->\n"
                    "<DT><A HREF=\"a\">A</A><!x><?y z?>\n"
                    "<DT><A HREF=\"c\">C</A><!open <DT><A HREF=\"d\">D</A>\n"
                    "<!-- never closed <DT><A HREF=\"e\">E</A>\n</DL><p>\n",
                    "<DL><p>\n    <DT><A HREF=\"a\">A</A>\n"
                    "    <DT><A HREF=\"c\">C</A>\n    <DT><A HREF=\"d\">D</A>\n"
                    "</DL><p>\n",
                    {}},
        // An end tag's "</" before a blank opens a bogus comment, which the
        // next ">" ends; the others start no tag.
        RewriteCase{"LessThanSignsThatStartNoTag",
                    "<DL><p>\n< <A HREF=\"1\">1</A> </ <A HREF=\"2\">2</A> "
                    "<@ <A HREF=\"3\">3</A> <[ <A HREF=\"4\">4</A> "
                    "<` <A HREF=\"5\">5</A> <{ <A HREF=\"6\">6</A>\n"
                    "<_ <A HREF=\"7\">7</A> <~ <A HREF=\"8\">8</A> "
                    "<- <A HREF=\"9\">9</A>\n</DL><p> <",
                    "<DL><p>\n    <DT><A HREF=\"1\">1</A>\n"
                    "    <DT><A HREF=\"3\">3</A>\n"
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
                    "<DL><p>\n    <DT><A HREF=\"a\">A    x</A>\n"
                    "    <DD>d         e\n"
                    "    <DT><H3 FOLDED>F   y</H3>\n\n"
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
                    "    <!--FOLDED>Bookmarks  -->\n\n    <!--<DL><p>-->\n"
                    "    <DT><A HREF=\"c\">C</A>\n    <DT><A HREF=\"d\">D</A>\n"
                    "</DL><p>\n",
                    {}},
        RewriteCase{"DescriptionsWithNothingToDescribe",
                    "<DL><p>\n<DD>before any item\n<DT><H3>F</H3>\n<DL><p>\n"
                    "<DD>first in the list\n<DT><A HREF=\"a\">A</A>\n"
                    "<DD>kept\n<DD>second\n</DL><p>\n<DD>after the list\n"
                    "<HR>\n<DD>after a separator\n</DL><p>\n",
                    "<DL><p>\n    <DT><H3 FOLDED>F</H3>\n\n    <DL><p>\n"
                    "        <DT><A HREF=\"a\">A</A>\n        <DD>kept\n"
                    "    </DL><p>\n"
                    "    <!--FOLDED>Bookmarks  -->\n\n    <!--<DL><p>-->\n"
                    "    <HR>\n</DL><p>\n",
                    {"line 6: a description that follows no bookmark or "
                     "folder (but a separator, a list or a description) is "
                     "left out; 4 more descriptions are left out (the last "
                     "at line 16)"}},
        // An empty description describes nothing, and leaves room for one.
        RewriteCase{"AnEmptyDescriptionLeavesRoomForAnother",
                    "<DL><p><DT><A HREF=\"a\">A</A><DD> <DD>second<DD>third"
                    "</DL><p>",
                    "<DL><p>\n    <DT><A HREF=\"a\">A</A>\n"
                    "    <DD>second\n</DL><p>\n",
                    {"line 5: a description that follows no bookmark or "
                     "folder (but a separator, a list or a description) is "
                     "left out"}},
        // A list of no folder, and an end tag that closes no list, end no
        // entry: a description after them is still the bookmark's.
        RewriteCase{"ListsOfNoFolderEndNoEntry",
                    "<DL><p><DT><A HREF=\"a\">A</A><DL><p></DL><p><DD>about A"
                    "<DT><A HREF=\"b\">B</A></DL></DL><DD>about B",
                    "<DL><p>\n    <DT><A HREF=\"a\">A</A>\n    <DD>about A\n"
                    "    <DT><A HREF=\"b\">B</A>\n    <DD>about B\n"
                    "</DL><p>\n",
                    {}},
        RewriteCase{"HeadingsAreTheFoldersPaths",
                    "<DL><p><DT><H3>A</H3><DL><p><DT><H3>B FOLDED</H3>"
                    "<DD>about B<DL><p><DT><A HREF=\"x\">X</A></DL><p>"
                    "<DT><A HREF=\"y\">Y</A></DL><p></DL><p>",
                    "<DL><p>\n    <DT><H3 FOLDED>A</H3>\n\n    <DL><p>\n"
                    "        <DT><H3 FOLDED>A &rsaquo; B FOLDE&#68;</H3>\n\n"
                    "        <DD>about B\n        <DL><p>\n"
                    "            <DT><A HREF=\"x\">X</A>\n        </DL><p>\n"
                    "        <!--FOLDED>A  -->\n\n        <!--<DL><p>-->\n"
                    "        <DT><A HREF=\"y\">Y</A>\n    </DL><p>\n</DL><p>\n",
                    {}},
        RewriteCase{"NamesAloneWhenAsked",
                    "<DL><p><DT><H3>A</H3><DL><p><DT><H3>B</H3><DL><p>"
                    "<DT><A HREF=\"x\">X</A></DL><p><HR></DL><p></DL><p>",
                    "<DL><p>\n    <DT><H3 FOLDED>A</H3>\n\n    <DL><p>\n"
                    "        <DT><H3 FOLDED>B</H3>\n\n        <DL><p>\n"
                    "            <DT><A HREF=\"x\">X</A>\n        </DL><p>\n"
                    "        <!--FOLDED>A  -->\n\n        <!--<DL><p>-->\n"
                    "        <HR>\n    </DL><p>\n</DL><p>\n",
                    {},
                    true},
        // A name that already starts with its parent's heading and the
        // separator is a path written before.
        RewriteCase{"APathWrittenBeforeIsTakenAsThePath",
                    "<DL><p><DT><H3>A</H3><DL><p><DT><H3>A &rsaquo; B</H3>"
                    "<DL><p><DT><A HREF=\"x\">X</A></DL><p></DL><p></DL><p>",
                    "<DL><p>\n    <DT><H3 FOLDED>A</H3>\n\n    <DL><p>\n"
                    "        <DT><H3 FOLDED>A &rsaquo; B</H3>\n\n"
                    "        <DL><p>\n"
                    "            <DT><A HREF=\"x\">X</A>\n        </DL><p>\n"
                    "    </DL><p>\n</DL><p>\n",
                    {}}),
    [](const testing::TestParamInfo<RewriteCase>& tested) {
      return tested.param.name;
    });

// The export's title names the top list when its bookmarks go on after a
// folder: its first H1, or "Bookmarks" when it has none.
TEST(PrepareTopListTest, BookmarksAfterAFolderStandUnderTheExportsTitle) {
  // The text put before the list, and the heading under which the page must then show the bookmark
  // that follows the folder.
  struct Title {
    std::string header;
    std::string heading;
  };
  // A title of blanks counts as none, and so does an H1 that comes after the first bookmark. Runs
  // of blanks and line ends shrink to one blank and those at the ends go, so "\n
  // My\n\n\n\tmarks\r\n" becomes "My marks". Tags inside the title are left out while their text
  // stays.
  for (const Title& c : std::initializer_list<Title>{
           {"<H1>My <b>marks</b> FOLDED</H1>", "My marks FOLDE&#68;"},
           {"<H1> </H1>", "Bookmarks"},
           {"<TITLE>T</TITLE>", "Bookmarks"},
           {"<H1>First</H1><H1>Second</H1>", "First"},
           {"<H1>\n  My\n\n\n\tmarks\r\n</H1>", "My marks"},
           {"<DL><p><DT><A HREF=\"b\">B</A><H1>Late</H1>", "Bookmarks"},
           {"<DT><H1>After a DT</H1>", "After a DT"},
           {"<H1>Ends at<DT>a DT</H1>", "Ends at"},
           {"<H1>Ends at<DD>a DD</H1>", "Ends at"},
           // The title's texts on either side of a tag it leaves out form
           // no character reference that neither was.
           {"<H1>&#<!DOCTYPE x>1</H1>", "&amp;#1"},
           {"<H1>&amp<B>x</B></H1>", "&amp;x"}}) {
    // The same list follows every header: an empty folder F and then a bookmark of the top list.
    // That order is what makes the page name the top list; a bookmark before the first folder
    // needs no heading.
    const PreparedExport prepared = prepareExport(
        c.header +
        "<DL><p><DT><H3>F</H3><DL><p></DL><p><DT><A HREF=\"a\">A</A></DL>");
    const Converted converted = convert(prepared.bookmarkFile);
    const std::string end = heading("F") + heading(c.heading) + link("a", "A");
    // Only the end of the page is compared, because the case with the late H1 has a bookmark of
    // its own, which stands on the page before F.
    EXPECT_TRUE(converted.page.ends_with(end)) << converted.page << c.header;
  }
}

// The header's comments go; a style's text stays, as text.
TEST(PrepareHeaderTest, IsFifteenLinesOfTheExportsOwnWithoutItsComments) {
  // The export begins with a UTF-8 byte order mark, which must stay the first thing in the
  // rewrite. The comment runs over two lines, has blank text around it and must take its lines
  // with it.
  const std::string exported =
      "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an\n"
      "automatically generated file. -->\n"
      "  <TITLE>B &amp; <A HREF=\"x\">C</TITLE>  \n<style>p { }</style>\n"
      "<meta charset=utf-8>\n<DL><p><DT><A HREF=\"a\">A</A></DL>\n";
  const PreparedExport prepared = prepareExport(exported);
  // Four lines have something left: the declaration, the title, the style's text and the META tag.
  // Eleven empty ones fill the header up to fifteen. Blanks before the title stay and those after
  // it go, and the tag inside the title is written as text with its marker broken up.
  EXPECT_EQ(prepared.bookmarkFile,
            "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"
            "  <TITLE>B &amp; &lt;A HRE&#70;=\"x\"&gt;C</TITLE>\r\n"
            "p { }\r\n<META charset=\"utf-8\">\r\n" +
                crLf(std::string(11, '\n')) +
                "<DL><p>\r\n    <DT><A HREF=\"a\">A</A>\r\n</DL><p>\r\n");
  // Small blocks cut through the three bytes of the mark at the start and through both ends of the
  // comment, places where the reader has to wait for more input before it can decide.
  expectTheSameInAnyBlocks(exported, prepared);
}

// A tag in the header whose name no element has is left out with what it
// carries: a byte 26 in it would end feldor's input.
TEST(PrepareHeaderTest, LeavesOutTagsOfNoElement) {
  // The literal is broken after \xA2 because a hex escape takes every hex digit that follows, and
  // the "a" would become part of it. The zero byte is added as a char, as it would end the
  // literal.
  const std::string exported =
      std::string("<!DOCTYPE x\x1a") + '\0' +
      "y><D\xA2"
      "a\x1a\"x=1>z<meta a\x1a=b><DL><p><DT><A HREF=\"a\">A</A></DL>";
  const PreparedExport prepared = prepareExport(exported);
  // Only the first line is compared, up to its CR. In the declaration the bytes 26 and 0 each
  // become a blank, which gives the two between x and y. The tag with the odd name goes but the z
  // after it stays, and META loses the attribute whose name holds a byte 26.
  EXPECT_EQ(prepared.bookmarkFile.substr(0, prepared.bookmarkFile.find('\r')),
            "<!DOCTYPE x  y>z<META>");
  expectConvertsWhole(prepared);
  EXPECT_EQ(convert(prepared.bookmarkFile).status, 0);
}

// Only the tags a header is made of are written again; the text of any
// other stays as text.
TEST(PrepareHeaderTest, WritesOnlyTheTagsAHeaderIsMadeOf) {
  // The html, meta, h1 and b tags come back with names in capitals and values in double quotes.
  // The table, svg and pre tags go, and their texts x, s and p run together as "xsp", with nothing
  // put where the tags stood.
  const PreparedExport prepared = prepareExport(
      "<HTML><meta charset=utf-8><table><tr><td>x</td></tr></table>"
      "<svg><text>s</text></svg><pre>\np</pre><H1>T<b>b</b></H1>"
      "<DL><p><DT><A HREF=\"a\">A</A></DL>");
  // The line end after <pre> is none of its text, as in a browser.
  EXPECT_EQ(prepared.bookmarkFile.substr(0, prepared.bookmarkFile.find('\r')),
            "<HTML><META charset=\"utf-8\">xsp<H1>T<B>b</B></H1>");
  expectConvertsWhole(prepared);
}

// The export's title ends at a heading's tag: the H1 is closed there when
// the tag does not close it itself, so that the text after it, which the
// title does not hold, is not read as part of the H1 either.
TEST(PrepareHeaderTest, TheTitlesH1EndsWhereTheTitleEnds) {
  struct Header {
    std::string exported;
    std::string written;
  };
  // H6, H4 and DT tags are left out of the header, so an </H1> is written in their place. The <H2>
  // is kept and gets the </H1> before it. The end tag </H2> is kept as well and closes the H1
  // itself, so nothing is added there.
  for (const Header& c : std::initializer_list<Header>{
           {"<H1>Menu<p><H6>T</H6>", "<H1>Menu<P></H1>T"},
           {"<H1>Menu<H2>T</H2>", "<H1>Menu</H1><H2>T</H2>"},
           {"<H1>Menu</H4>T", "<H1>Menu</H1>T"},
           {"<H1>Menu</H2>T", "<H1>Menu</H2>T"},
           {"<H1>Menu<DT>T", "<H1>Menu</H1>T"}}) {
    // The folder F with a bookmark after it makes the rewrite name the top list, which brings the
    // export's title into the list, where the last check below looks for it.
    const PreparedExport prepared =
        prepareExport(c.exported +
                      "<DL><p><DT><H3>F</H3><DL><p></DL><p>"
                      "<DT><A HREF=\"a\">A</A></DL>");
    EXPECT_EQ(prepared.bookmarkFile.substr(0, prepared.bookmarkFile.find('\r')),
              c.written);
    expectConvertsWhole(prepared);
    // The title must be "Menu" alone. If it ran on past the heading's tag, the T after it would
    // stand in this line too.
    EXPECT_NE(prepared.bookmarkFile.find("<!--FOLDED>Menu  -->"),
              std::string::npos)
        << prepared.bookmarkFile;
  }
}

// A header line longer than the most kept is cut, with no blank left at
// its end; a tag that would not fit is left out whole.
TEST(PrepareHeaderTest, ALineLongerThanTheMostIsCutBetweenItsTags) {
  // A first line for the export, what the rewrite keeps of it without its line end, and how many
  // notes that gives, none or one.
  struct Header {
    std::string line;
    std::string kept;
    std::size_t notes;
  };
  // The lengths of the cases come from this constant, while the note expected at the end spells
  // its numbers out.
  const std::size_t most = kLongestHeaderLine;
  // A line of exactly the most is kept without a note. In the second case the cut leaves an x and
  // blanks, and the blanks go. In the third the tab and form feed fill the last two places and go
  // too, which leaves most - 2. "<TITLE>" takes seven bytes, so most - 7 of its text fit; its end
  // tag is still written beyond the limit, so that the title is closed.
  for (const Header& c : std::initializer_list<Header>{
           {std::string(most, 'x'), std::string(most, 'x'), 0},
           {"x" + std::string(most - 1, ' ') + "y", "x", 1},
           {"x" + std::string(most - 3, 'x') + "\t\f y",
            std::string(most - 2, 'x'), 1},
           {std::string(most - 5, 'x') + "<META CONTENT=\"x\">",
            std::string(most - 5, 'x'), 1},
           {"<TITLE>" + std::string(most, 't') + "</TITLE>",
            "<TITLE>" + std::string(most - 7, 't') + "</TITLE>", 1},
           // Past the most by the end tag, the line takes nothing more.
           {"<TITLE>" + std::string(most, 't') + "</TITLE>" +
                std::string(most, 'u') + "<B>v</B>",
            "<TITLE>" + std::string(most - 7, 't') + "</TITLE>", 1}}) {
    // Traces the length and not the line itself, which would fill the output with thousands of
    // equal letters.
    SCOPED_TRACE(c.line.size());
    const PreparedExport prepared =
        prepareExport(c.line + "\n<DL><p><DT><A HREF=\"a\">A</A></DL>\n");
    // Of the fifteen line ends the first closes the kept line, and the other fourteen are the
    // empty lines of the header.
    EXPECT_EQ(prepared.bookmarkFile,
              c.kept + crLf(std::string(kHeaderLines, '\n')) +
                  "<DL><p>\r\n    <DT><A HREF=\"a\">A</A>\r\n</DL><p>\r\n");
    EXPECT_EQ(prepared.notes,
              std::vector<std::string>(
                  c.notes,
                  "line 1: the header is cut to 15 lines of at most 10000 "
                  "bytes"));
  }
}

// Folders nested as deep as lists are kept, counting the top list, which
// the rewrite always has whether the export has one or not (as Safari
// writes it); one more, and the deepest folder's items go into the list
// that holds it, with a note. Either way the rewrite is its own.
TEST(PrepareDepthTest, ListsDeeperThanTheDeepestGoIntoTheListThatHoldsThem) {
  // The number of nested folders, and whether the export has a list around them. The bookmark sits
  // in the innermost folder, and bookmarkDepth is the level at which it must come out.
  struct Depth {
    std::size_t folders;
    bool topList;
    std::size_t bookmarkDepth;  // in the rewrite, the top level being 1
    std::vector<std::string> notes;
  };
  // The part of the note after its line number; a case puts the line of the first list that is too
  // deep before it.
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
            {"line 200" + deeper +
             "; 1 more list is written into the list that holds it (the "
             "last at line 202)"}}}) {
    SCOPED_TRACE(testing::Message() << c.folders << " folders");
    std::string exported = c.topList ? "<DL><p>\n" : "";
    for (std::size_t i = 1; i <= c.folders; ++i) {
      // The names are the folders' numbers, counted from the outside in, so the last heading in
      // the rewrite tells which folder it is.
      exported += "<DT><H3>" + std::to_string(i) + "</H3>\n<DL><p>\n";
    }
    exported += "<DT><A HREF=\"a\">A</A>\n";
    // Closes one list for each folder and one more for the top list where the export has it, so
    // the export is balanced and only its depth is unusual.
    for (std::size_t i = 0; i < c.folders + (c.topList ? 1 : 0); ++i) {
      exported += "</DL><p>\n";
    }
    // Asks for names instead of paths. As a path, the heading of the innermost folder would hold
    // the names of all the folders around it and would not match the bare number looked for below.
    const PrepareOptions names{true};
    const PreparedExport prepared = prepareExport(exported, names);
    EXPECT_EQ(prepared.notes, c.notes);
    const std::string& file = prepared.bookmarkFile;
    // Four blanks for each level, so a bookmark at level 100 stands after 400 blanks.
    const std::string bookmark =
        std::string(4 * c.bookmarkDepth, ' ') + "<DT><A HREF=\"a\">A</A>\r\n";
    // The line end before the blanks fixes where the line starts. Without it a bookmark that was
    // indented too far would also match, by the end of its blanks.
    ASSERT_NE(file.find("\n" + bookmark), std::string::npos);
    // Each folder is written once, the deepest one kept as an empty one
    // just before the bookmark when its list is too deep.
    const std::string innermost =
        "<DT><H3 FOLDED>" + std::to_string(c.folders) + "</H3>";
    // rfind gives the last folder written as a tag; the headings repeated inside comments start
    // differently and are not found. Comparing as many bytes as innermost has includes the end
    // tag, so 10 does not pass for 100.
    EXPECT_EQ(file.substr(file.rfind("<DT><H3 FOLDED>"), innermost.size()),
              innermost);
    expectConvertsWhole(prepared, names);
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
  // The name of a corpus file and a stretch that its rewrite must contain, with the rewrite's own
  // line ends.
  struct Line {
    const char* file;
    std::string lines;  // consecutive lines of the rewrite
  };
  // The stretches from inside a list begin with the line end before them, so the indentation has
  // to match from the start of the line.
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
    // An empty optional means the file cannot be read. The skip returns from the test at once, so
    // the files after it in the list are not tried either.
    const auto exported = testing_support::readCorpusFile(c.file);
    if (!exported) GTEST_SKIP() << "the corpus is not here";
    const PreparedExport prepared = prepareExport(*exported);
    EXPECT_NE(prepared.bookmarkFile.find(c.lines), std::string::npos) << c.file;
    EXPECT_TRUE(prepared.notes.empty());
  }
}

// Exports that end inside a tag or a text: a tag cut off is no tag, a text
// cut off is kept as far as it goes.
TEST(PrepareCutShortTest, KeepsWhatTheExportHolds) {
  // Here written holds only the lines between the list's own tags, with LF; those tags are added
  // when comparing.
  struct Cut {
    std::string exported;
    std::string written;
  };
  const std::string list = "<DL><p>\n<DT><A HREF=\"a\">A</A>";
  const std::string a = "    <DT><A HREF=\"a\">A</A>\n";
  // The cases come close to each other on purpose: "<HR" gives nothing and "<HR>" a separator. A
  // last "<" inside a description is text and becomes &lt;, but between items it belongs to
  // nothing and goes. A title cut off before its end tag still makes a bookmark, while an <A> tag
  // without its ">" makes none. A comment or a <TITLE> left open hides everything after it.
  for (const Cut& c : std::initializer_list<Cut>{
           {list + "<HR", a},
           {list + "<HR>", a + "    <HR>\n"},
           {"<DL><p>\n<DT><A HREF=\"a\">A<DT", a},
           {list + "<DD>about <", a + "    <DD>about &lt;\n"},
           {"<DL><p>\n<DT><A HREF=\"a\">T</A", "    <DT><A HREF=\"a\">T</A>\n"},
           {list + "<DT><A HREF=\"b", a},
           {list + "<DT><A HREF=", a},
           {list + "<", a},
           {list + "</", a},
           {list + "<!--<DT><A HREF=\"b\">B</A>", a},
           {list + "<TITLE><DT><A HREF=\"b\">B</A>", a}}) {
    SCOPED_TRACE(c.exported);
    const PreparedExport prepared =
        prepareExport(std::string(kHeader) + c.exported);
    // The rewrite closes its list and ends the last line itself, even though none of these exports
    // does.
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
  // Holds one of nearly everything the reader knows: quoted, single-quoted and bare values, a
  // slash inside a tag, a comment, a declaration and lists in lists. Cutting after every byte thus
  // stops the reader in the middle of each of them.
  const std::string buffer =
      std::string(kHeader) +
      "<DL><p>\n<DT><H3 FOLDED ADD_DATE=\"1\">F</H3>\n<DD>about F\n"
      "<DL><p>\n<DT><A HREF=\"a\" X=y/ ADD_DATE='2'>A</A>\n<DD>about A\n"
      "<HR/>\n<!-- c --><!d><?e?>\n<DT><A HREF=b>B</a>\n</DL><p>\n"
      "</DL><p>\n";
  // Runs from the empty export up to and including the whole buffer, hence <= and not <.
  for (std::size_t size = 0; size <= buffer.size(); ++size) {
    const std::string_view start = std::string_view(buffer).substr(0, size);
    // The view only shortens the length; the rest of the buffer still follows it in memory.
    const PreparedExport fromBuffer = prepareExport(start);
    // This copy has none of the rest behind it. If a byte past the end had a say, the two rewrites
    // would differ at some size.
    const PreparedExport alone = prepareExport(std::string(start));
    EXPECT_EQ(fromBuffer.bookmarkFile, alone.bookmarkFile) << size;
    EXPECT_EQ(fromBuffer.notes, alone.notes) << size;
  }
}

// No bookmark and no folder: no rewrite at all.
TEST(PrepareNothingTest, AnExportOfNoEntryHasNoRewrite) {
  // Separators alone are no entry, nor is an anchor without an address. The other lists hold a
  // bookmark that is not one to the reader: it stands in a comment that is not closed, comes after
  // <plaintext>, or has a tag cut off before its end.
  for (const std::string_view exported :
       {"", "<TITLE>Bookmarks</TITLE>", "<DL><p><HR><HR></DL>",
        "<!-- written by hand\n<DL><p><DT><A HREF=\"a\">A</A></DL>",
        "<DL><p><DT><A NAME=\"x\">no address</A></DL>", "<plaintext><A HREF=a>",
        "<DL><p><DT><A HREF=\"a"}) {
    const PreparedExport prepared = prepareExport(exported);
    EXPECT_FALSE(prepared.anyEntry) << exported;
    EXPECT_EQ(prepared.bookmarkFile, "") << exported;
  }
}

// A note gives the line of the export as an editor counts them: LF,
// CR LF and a CR alone each end one, whatever blocks they come in.
TEST(PrepareNoteTest, CountsLinesOfEveryLineEnd) {
  // The line is counted from 1, so it is the number of line ends in before plus one.
  struct Lines {
    std::string before;  // the lines before the description's
    std::uint64_t line;
  };
  for (const Lines& c : std::initializer_list<Lines>{{"", 1},
                                                     {"a\n", 2},
                                                     {"a\r\n", 2},
                                                     {"a\r", 2},
                                                     {"a\r\r\n", 3},
                                                     {"a\n\r\nb\r\r", 5},
                                                     {"\n\n\r", 4}}) {
    // The description comes before any item, so it is left out with a note, and its x is needed
    // because an empty one gives none. The line ends inside the <DD> tag show that the note gives
    // the line where the tag starts, not the one where it ends.
    const std::string exported =
        c.before + "<DL><p> <DD\n\r\n>x<DT><A HREF=a>a</A>\r";
    // Blocks of one byte always put the CR and the LF of a pair into different blocks, where they
    // must still count as one end. The largest size takes the whole export at once.
    for (const std::size_t block : {1, 2, 3, 65536}) {
      const PreparedExport prepared = prepareExport(exported, {}, block);
      // An ASSERT, because the next check reads the first note.
      ASSERT_EQ(prepared.notes.size(), 1u);
      EXPECT_EQ(prepared.notes.front().substr(0, prepared.notes[0].find(':')),
                "line " + std::to_string(c.line))
          << c.line << " in blocks of " << block;
    }
  }
}

// Exports made at random, with texts full of what the rules look for and
// items laid out every way a browser might write them: each must convert
// whole, with every bookmark, separator and description on the page, and
// its rewrite be stable. (What each text reads as is the differential
// test's to check, against a browser's parser.)
class RandomExport {
 public:
  // The same seed gives the same export again in the same build, so the seed named in a failure is
  // enough to repeat it.
  explicit RandomExport(std::uint32_t seed) : random_(seed) {}

  // Builds the export and counts on the way what the page must show. The counts are not reset, so
  // an object is good for one call, and they may be read only after it.
  std::string make() {
    std::string out;
    const int headerLines = pick(12);
    for (int i = 0; i < headerLines; ++i) {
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

  // What the page is measured against. Descriptions of bookmarks and of folders are counted apart,
  // as the page shows the first after the link and the second on a centred line. Both counts leave
  // out descriptions that show nothing.
  int bookmarks = 0;
  int folders = 0;
  int descriptions = 0;
  int folderDescriptions = 0;
  int separators = 0;

 private:
  // Writes up to five items and calls itself for the list of a folder. A depth of 0 is the top
  // list.
  void items(std::string& out, int depth) {
    const int count = pick(6);
    for (int i = 0; i < count; ++i) {
      // 0 is a separator, 1 and 2 are bookmarks and 3 is a folder. From depth 3 on a 3 cannot be
      // drawn, which ends the recursion.
      const int kind = pick(depth < 3 ? 4 : 3);
      // One item in four comes without its <DT>, since the reader must recognise an item by its
      // own tag.
      if (pick(4) != 0) out += tag("DT");
      if (kind == 0) {
        ++separators;
        out += tag("HR");
      } else if (kind == 3) {
        ++folders;
        // Position 3 in "<H3>" is just before the ">", and attributes() gives either nothing or a
        // text that starts with a blank, so the tag stays whole: "<H3 ICON=\"a\">".
        out += tag("H3").insert(3, attributes()) + text() + tag("/H3");
        if (describe(out)) ++folderDescriptions;
        out += lineEnd() + tag("DL") + "<p>" + lineEnd();
        items(out, depth + 1);
        out += tag("/DL") + "<p>";
      } else {
        ++bookmarks;
        std::string start = tag("A");
        // One address in five is certain to be empty. Such a bookmark still counts, as the page
        // shows it too, with the second form of link that countsOf knows.
        const std::string address = pick(5) == 0 ? "" : value();
        start.insert(2, " " + oneOf({"HREF", "href", "Href"}) + "=\"" +
                            address + "\"" + attributes());
        out += start + text() + tag("/A");
        if (describe(out)) ++descriptions;
      }
      out += lineEnd();
    }
  }

  // Whether the description written shows anything.
  bool describe(std::string& out) {
    // About half the items get no description, and the answer is then false without a look at
    // visible_, which still speaks of the title.
    if (pick(2) == 0) return false;
    out += lineEnd() + tag("DD") + text();
    // Set by the call of text() just above, so it describes this description and not the title
    // written before it.
    return visible_;
  }

  // At most two attributes, each with a blank before it so that the result can go straight after a
  // tag's name. The same name may be drawn twice.
  std::string attributes() {
    std::string out;
    const int count = pick(3);
    for (int i = 0; i < count; ++i) {
      out += " " + oneOf({"ADD_DATE", "ICON", "LAST_MODIFIED", "TAGS"}) +
             "=\"" + value() + "\"";
    }
    return out;
  }

  std::string value() {
    std::string out;
    const int count = 1 + pick(4);
    for (int i = 0; i < count; ++i) {
      // A double quote is not among the pieces, as it would end the value that the callers put
      // between double quotes. The zero byte needs its own constructor, because as a literal it
      // would make an empty string.
      out +=
          oneOf({"a", "FOLDED", "HREF", "<A", "<DD>", "<HR>", "<DL><p>", ">",
                 "'", " ", "&amp;", std::string(1, '\0'), "\x1a", "\r", "\n"});
    }
    return out;
  }

  // A title or description: no tag of a list or an item, but every marker
  // that can stand in running text.
  std::string text() {
    // The pieces from kShown on are blanks or show nothing.
    static const std::vector<std::string> kPieces = {
        "t",          "FOLDED",     "HREF",
        "&lt;DD&gt;", ">",          "\"",
        "\xE9",       "&amp",       " - ",
        "\x1a",       "<b>",        "<ABBR>",
        "\r",         "\n",         "\t",
        " ",          "<!-- c -->", std::string(1, '\0')};
    // The first ten pieces, up to the byte 26, show something on the page; <b> and those after it
    // do not. A new piece must go on the right side of this border, and the number must follow, or
    // the descriptions expected will be wrong.
    constexpr int kShown = 10;
    std::string out;
    visible_ = false;
    const int count = pick(5);
    for (int i = 0; i < count; ++i) {
      const int piece = pick(static_cast<int>(kPieces.size()));
      // One piece that shows is enough: a blank, a comment and a "t" make a visible text, while a
      // blank and a comment alone do not.
      visible_ = visible_ || piece < kShown;
      out += kPieces[static_cast<std::size_t>(piece)];
    }
    return out;
  }

  std::string tag(std::string name) {
    // One tag in three is written in small letters, start and end tags independently, so a pair
    // may differ in case. The slash of an end tag is not changed by tolower.
    if (pick(3) == 0) {
      for (char& c : name) c = static_cast<char>(std::tolower(c));
    }
    return "<" + name + ">";
  }

  std::string lineEnd() {
    // The newline is listed twice to be drawn twice as often. Four blanks or nothing at all leave
    // the next item on the same line.
    return oneOf({"\n", "\n", "\r\n", "\r\r\n", "\r", "    ", ""});
  }

  // Gives 0 up to below - 1, so below must be at least 1. The standard fixes the numbers of the
  // engine but not how the distribution maps them, so one seed can give different exports with
  // different standard libraries.
  int pick(int below) {
    return std::uniform_int_distribution<int>(0, below - 1)(random_);
  }

  // Returns a copy, because the strings of the list live only until the end of the expression that
  // makes the call. The list must not be empty.
  std::string oneOf(std::initializer_list<std::string> choices) {
    return *(choices.begin() + pick(static_cast<int>(choices.size())));
  }

  // All choices draw from this one engine, so a draw added or removed anywhere changes the rest of
  // the export for that seed.
  std::mt19937 random_;
  bool visible_ = false;  // whether the last text shows anything
};

// A line of the page raises at most one of these, except that a link with a description raises
// both links and descriptions.
struct PageCounts {
  int links = 0;
  int headings = 0;
  int descriptions = 0;
  int separators = 0;
  int centred = 0;
};

// Goes through the page line by line and sorts each line by how it begins; a line that matches
// none of the forms is passed over.
PageCounts countsOf(const std::string& page) {
  PageCounts counts;
  std::size_t start = 0;
  while (start < page.size()) {
    const std::size_t end = page.find("\r\n", start);
    const std::string line = page.substr(start, end - start);
    // A last line without a line end must lead to the end of the page: npos + 2 would wrap round
    // to 1 and the page would be read again.
    start = end == std::string::npos ? page.size() : end + 2;
    // Must be asked before the plain "<center>" below, which a heading also starts with; the other
    // way round headings would count as folder descriptions.
    if (line.rfind("<center><h3>", 0) == 0) {
      ++counts.headings;
    } else if (line.rfind("<center>", 0) == 0) {
      ++counts.centred;
    } else if (line == "<HR>") {
      ++counts.separators;
    } else if (line.rfind("<A HREF=\"", 0) == 0 ||
               line.rfind("<A  HREF=\"\">", 0) == 0) {
      ++counts.links;
      // The end tag is part of what is looked for because a title may itself hold " - ", and that
      // one stands before the </A>.
      if (line.find("</A> - ") != std::string::npos) ++counts.descriptions;
    }
  }
  return counts;
}

TEST(PrepareRandomExportTest, EveryItemReachesThePage) {
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    RandomExport generator(seed);
    const std::string exported = generator.make();
    const PreparedExport prepared = prepareExport(exported);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // An export of separators alone is no entry either, so it has no rewrite. The loop has to go
    // on here, since the checks below require one.
    if (generator.bookmarks + generator.folders == 0) {
      EXPECT_FALSE(prepared.anyEntry);
      continue;
    }
    expectConvertsWhole(prepared);
    const Converted converted = convert(prepared.bookmarkFile);
    // Without a successful run there is no page worth counting, so the test stops and shows the
    // rewrite that failed.
    ASSERT_EQ(converted.status, 0) << prepared.bookmarkFile;
    EXPECT_EQ(converted.standardError, "");
    const PageCounts counts = countsOf(converted.page);
    EXPECT_EQ(counts.links, generator.bookmarks) << prepared.bookmarkFile;
    // At least and not exactly, because a folder's heading is repeated when its items go on after
    // a subfolder, and the top list gets one in the same way.
    EXPECT_GE(counts.headings, generator.folders);
    EXPECT_EQ(counts.descriptions, generator.descriptions);
    EXPECT_EQ(counts.centred, generator.folderDescriptions);
    EXPECT_EQ(counts.separators, generator.separators);
    // Ends the test at the first seed that fails, with its number in the trace. The ASSERTs in
    // expectConvertsWhole leave only that helper, so without this line the loop would go on
    // through the remaining seeds.
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace feldor::prepare
