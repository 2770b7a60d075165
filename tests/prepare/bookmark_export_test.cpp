// Exports as browsers write them, rewritten and then converted in-process:
// each must convert whole (status 0, nothing on standard error) into the
// page the case gives, and the rewrite of the rewrite is the same bytes.
#include "prepare/bookmark_export.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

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
  int status = -1;
  std::string page;
  std::string standardError;
};

Converted convert(const std::string& bookmarkFile) {
  WholeRun run;
  run.files.addFile("BOOKMARK.HTM", bookmarkFile);
  runWholeConversion(run);
  return {run.status, run.page().value_or("<no page>"),
          run.process.standardError};
}

// The checks every rewrite must pass, whatever the export.
void expectConvertsWhole(const PreparedExport& prepared) {
  const std::string& file = prepared.bookmarkFile;
  EXPECT_EQ(file.find('\0'), std::string::npos);
  EXPECT_EQ(file.find('\x1a'), std::string::npos);
  std::size_t lines = 0;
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
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  EXPECT_EQ(prepareExport(file).bookmarkFile, file) << "the rewrite is stable";
}

struct ExportCase {
  const char* name;
  std::string exported;  // after the header
  std::string page;      // FELDOR.HTM, with LF for CR LF
  bool header = true;    // kHeader comes first
};

void PrintTo(const ExportCase& c, std::ostream* out) {
  *out << c.name;
}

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
  EXPECT_TRUE(prepared.notes.empty()) << prepared.notes.front();
  expectConvertsWhole(prepared);
  const Converted converted = convert(prepared.bookmarkFile);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.standardError, "");
  EXPECT_EQ(converted.page, crLf(c.page)) << prepared.bookmarkFile;
}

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
        ExportCase{"EmptyAddress",
                   "<DL><p>\n<DT><A HREF=\"\" ADD_DATE=\"9\">T</A>\n</DL><p>\n",
                   "<A  HREF=\"\">T</A><br>\n"},
        ExportCase{"NoHeaderAtAll", "<DT><A HREF=\"a\">A</A>\n",
                   "<A HREF=\"a\">A</A><br>\n", false},
        ExportCase{"LongHeaderIsJoined",
                   "<!--\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n-->\n"
                   "<DL><p><DT><A HREF=\"a\">A</A></DL>",
                   "<A HREF=\"a\">A</A><br>\n"},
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
      return tested.param.name;
    });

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
  std::size_t notes;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(PrepareLimitTest, CutsWhatWouldPassTheMostAndConverts) {
  const LimitCase& c = GetParam();
  const std::string title(c.titleBytes, 't');
  const std::string description(c.descriptionBytes, 'd');
  const std::string address(c.addressBytes, 'a');
  const std::string item =
      c.folder ? "<DT><H3>" + title + "</H3>\n<DD>" + description +
                     "\n<DL><p>\n<DT><A HREF=\"x\">X</A>\n</DL><p>\n"
               : "<DT><A HREF=\"" + address + "\">" + title + "</A>\n<DD>" +
                     description + "\n";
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
  const std::string keptTitle =
      title.substr(0, std::min(title.size(), kLongestText));
  EXPECT_NE(converted.page.find(c.folder ? "<h3>" + keptTitle + "</h3>"
                                         : "\">" + keptTitle + "</A>"),
            std::string::npos);
  EXPECT_EQ(converted.page.find(keptTitle + "t"), std::string::npos);
}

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
    EXPECT_NE(prepared.bookmarkFile.find("\">" + kept + "</A>"),
              std::string::npos)
        << cut.before;
  }
}

}  // namespace
}  // namespace feldor::prepare
