// The reading of exports and pages through the HTML5 parser, on small
// exports written by hand: what each token does to the bookmarks, folders
// and separators read, with the expectations worked out by hand.
#include "support/html5_bookmarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_name.h"

namespace feldor::testing_support {
namespace {

using Kind = BookmarkEntry::Kind;

BookmarkEntry folder(std::string name, std::size_t depth,
                     std::string description = "") {
  return {Kind::kFolderOpened, depth, "", std::move(name),
          std::move(description)};
}

BookmarkEntry folderEnd(std::size_t depth) {
  return {Kind::kFolderClosed, depth, "", "", ""};
}

BookmarkEntry bookmark(std::string address, std::string title,
                       std::size_t depth, std::string description = "") {
  return {Kind::kBookmark, depth, std::move(address), std::move(title),
          std::move(description)};
}

BookmarkEntry separator(std::size_t depth) {
  return {Kind::kSeparator, depth, "", "", ""};
}

struct ReadingCase {
  const char* name;
  std::string html;
  std::vector<BookmarkEntry> entries;
  std::string title = "Bookmarks";
};

void PrintTo(const ReadingCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadingTest : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingTest, ReadsTheEntriesInOrder) {
  const ReadingCase& c = GetParam();
  const BookmarkReading reading = readBookmarks(c.html);
  EXPECT_EQ(reading.entries, c.entries);
  EXPECT_EQ(reading.title, c.title);
  EXPECT_EQ(reading.outsideTheReading, std::vector<std::string>());
}

const std::string kHead =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     DO NOT EDIT! -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Menu</H1>\n";

INSTANTIATE_TEST_SUITE_P(
    Exports, ReadingTest,
    testing::Values(
        ReadingCase{
            "UsualForm",
            kHead + "<DL><p>\n"
                    "    <DT><A HREF=\"a\" ADD_DATE=\"1\">A</A>\n"
                    "    <HR>\n"
                    "    <DT><H3 FOLDED ADD_DATE=\"2\">Work</H3>\n"
                    "    <DD>About work\n"
                    "    <DL><p>\n"
                    "        <DT><A HREF=\"b\">B</A>\n"
                    "        <DD>Bee\n"
                    "        <DT><H3>Projects</H3>\n"
                    "        <DL><p>\n"
                    "            <DT><A HREF=\"c\">C</A>\n"
                    "        </DL><p>\n"
                    "        <DT><A HREF=\"d\">D</A>\n"
                    "    </DL><p>\n"
                    "    <DT><A HREF=\"e\">E</A>\n"
                    "</DL><p>\n",
            {bookmark("a", "A", 0), separator(0),
             folder("Work", 0, "About work"), bookmark("b", "B", 1, "Bee"),
             folder("Projects", 1), bookmark("c", "C", 2), folderEnd(1),
             bookmark("d", "D", 1), folderEnd(0), bookmark("e", "E", 0)},
            "Menu"},
        ReadingCase{"TitlesAndNamesStandAsTheyAre",
                    "<DL><p><DT><H3> Two  words </H3><DL><p>"
                    "<DT><A HREF=x>\n  T\t</A></DL></DL>",
                    {folder(" Two  words ", 0), bookmark("x", "\n  T\t", 1),
                     folderEnd(0)}},
        ReadingCase{
            "CommentsOfEveryEndForm",
            "<DL><p><DT><A HREF=a>A<!-->1<!--->2<!-- x --!>3<!-- y --->4"
            "<!-- <!-- z -->5<!---->6</A>"
            "<!-- <DT><A HREF=gone>gone</A> -->"
            "<DT><A HREF=b>B</A><!-- open <DT><A HREF=c>C</A></DL>",
            {bookmark("a", "A123456", 0), bookmark("b", "B", 0)}},
        ReadingCase{"CdataAndOtherBogusCommentsEndAtTheirFirstGreaterThan",
                    "<DL><p><DT><A HREF=a>A<![CDATA[<b>]]>1<!x y>2<?p q>3"
                    "</ r>4</>5</3>6</A></DL>",
                    {bookmark("a", "A]]>123456", 0)}},
        ReadingCase{"TagsInTheTitleElementAreText",
                    "<TITLE>My <A HREF=\"javascript:alert(1)\">x</A></TITLE>"
                    "<DL><p><DT><A HREF=a>A</A></DL>",
                    {bookmark("a", "A", 0)}},
        ReadingCase{
            "RawTextAndRcdataElementsInTitles",
            "<DL><p><DT><A HREF=a>1<textarea>\n<DT><A HREF=x>&amp;"
            "</textarea>2<xmp><HR>&amp;</xmp>3<style><!--</style>4"
            "<iframe><DL></iframe>5<noembed></A></noembed>6"
            "<noframes><H3></noframes>7<title><DD>&lt;</title>8</A></DL>",
            {bookmark("a",
                      "1<DT><A HREF=x>&2<HR>&amp;3<!--4<DL>5</A>6<H3>7<DD><8",
                      0)}},
        ReadingCase{"ScriptWithCommentAndScriptInside",
                    "<DL><p><DT><A HREF=a>1<script><!--<script>x</script>"
                    "</DL>--></script>2</A><DT><A HREF=b>B</A></DL>",
                    {bookmark("a", "1<!--<script>x</script></DL>-->2", 0),
                     bookmark("b", "B", 0)}},
        ReadingCase{
            "PlaintextTakesTheRest",
            "<DL><p><DT><H3>F</H3><DL><p><DT><A HREF=a>A</A><DD>d "
            "<plaintext></DL><p><DT><A HREF=b>B</A>\n</DL>",
            {folder("F", 0),
             bookmark("a", "A", 1, "d </DL><p><DT><A HREF=b>B</A>\n</DL>"),
             folderEnd(0)}},
        ReadingCase{"AttributesInAnyForm",
                    "<dl><p><dt><a HrEf='x\"y' href=\"no\" folded>1</a>"
                    "<DT><A\nADD_DATE=1\tHREF=a\"b/>2</A>"
                    "<DT><A HREF=\"p>q\"/>3</A><DT><A HREF = \"s t\" >4</A>"
                    "<DT><A HREF>5</A></dl>",
                    {bookmark("x\"y", "1", 0), bookmark("a\"b/", "2", 0),
                     bookmark("p>q", "3", 0), bookmark("s t", "4", 0),
                     bookmark("", "5", 0)}},
        ReadingCase{"ElementsTheParserMadeAreTransparent",
                    "<DL><p><DT><A HREF=a>T<H3>F</A>U</H3>"
                    "<DT><A HREF=b><b>B</A>C<DT>D</DL>",
                    {bookmark("a", "T", 0), folder("FU", 0), folderEnd(0),
                     bookmark("b", "B", 0)}},
        ReadingCase{"AnchorReopenedAfterABlockKeepsItsTitle",
                    "<DL><p><A HREF=a>t<xmp><b></xmp>u</A>v</DL>",
                    {bookmark("a", "t<b>u", 0)}},
        ReadingCase{
            "AnchorWithoutHrefIsNoBookmark",
            "<DL><p><DT><A NAME=\"x\">anchor</A>"
            "<DT><A HREF=a>A</A><DD>one <A NAME=y>two</A> three"
            "<DT><A HREF=b>B<a name=z>C</a>D</A></DL>",
            {bookmark("a", "A", 0, "one two three"), bookmark("b", "B", 0)}},
        ReadingCase{"CharacterReferencesInTextsAndValues",
                    "<DL><p><DT><A HREF=\"?a=1&amp;b=2&copy=3&copy;&notit;\">"
                    "&amp &copy=&notit;&#65;&#x42&rsaquo;&#x80;&#0;</A>"
                    "<DT><A HREF=b>&amp<!-- c -->;&<!---->amp;</A></DL>",
                    {bookmark("?a=1&b=2&copy=3\u00A9&notit;",
                              "& \u00A9=\u00ACit;AB\u203A\u20AC\uFFFD", 0),
                     bookmark("b", "&;&amp;", 0)}},
        ReadingCase{
            "EveryLineEndIsOneLineFeed",
            "<DL><p>\r\r\n<DT><A HREF=\"a\r\nb\">1\r2\r\n3\r\r\n4</A>"
            "\r<DT><A HREF=c>&#13;&#10;</A></DL>",
            {bookmark("a\nb", "1\n2\n3\n\n4", 0), bookmark("c", "\r\n", 0)}},
        ReadingCase{"ControlsAndByteZero",
                    std::string("<DL><p><DT><A HREF=\"a") + '\0' + "b\x1a\">1" +
                        '\0' +
                        "2\x1a"
                        "3&#26;4&#127;5\x7f&#x81;6\xC2\x81</A></DL>",
                    {bookmark("a\uFFFDb\uFFFD",
                              "12\uFFFD3\uFFFD4\uFFFD5\uFFFD6\uFFFD", 0)}},
        ReadingCase{"LatinOneBytesAreEachAReplacementCharacter",
                    "<DL><p><DT><H3>MP\xB3 Zone</H3><DL><p></DL></DL>",
                    {folder("MP\uFFFD Zone", 0), folderEnd(0)}},
        // E9 and 86 are two replacement characters, E9 86 one: a run of
        // them counts as one, however markup parts the bytes.
        ReadingCase{"ARunOfReplacementCharactersIsOne",
                    "<DL><p><DT><H3>z\xE9t\xE9</>\x86</H3><DL><p></DL>"
                    "<DT><H3>z\xE9t\xE9\x86</H3><DL><p></DL>"
                    "<DT><A HREF=a>x\xE9<b></b>\x86y</A></DL>",
                    {folder("z\uFFFDt\uFFFD", 0), folderEnd(0),
                     folder("z\uFFFDt\uFFFD", 0), folderEnd(0),
                     bookmark("a", "x\uFFFDy", 0)}},
        ReadingCase{"FolderWithoutListIsClosedBeforeTheNextItem",
                    "<DL><p><DT><H3>Empty</H3><DD>About<DT><A HREF=a>A</A>"
                    "<DT><H3>Last</H3></DL><p><DT><H3>Listed</H3>"
                    "<DL><p></DL><p>",
                    {folder("Empty", 0, "About"), folderEnd(0),
                     bookmark("a", "A", 0), folder("Last", 0), folderEnd(0),
                     folder("Listed", 0), folderEnd(0)}},
        ReadingCase{
            "DescriptionsOnlyOfTheItemJustBefore",
            "<DL><p><DT><H3>F</H3><DL><p><DD>nobody's</DL><p>"
            "<DD>too late<DT><A HREF=a>A</A><DD>  \n  <DD>  second\n line \n"
            "<DD>third<HR><DD>after a rule</DL>",
            {folder("F", 0), folderEnd(0),
             bookmark("a", "A", 0, "second\n line"), separator(0)}},
        ReadingCase{"NamesEndAtAnyHeadingEndTitlesAtAnyAnchor",
                    "<DL><p><DT><H3>F</></H4>after<DL><p>"
                    "<DT><A HREF=a>A<A NAME=n>n</A></DL>",
                    {folder("F", 0), bookmark("a", "A", 1), folderEnd(0)}},
        ReadingCase{"ListOfNoFolderKeepsItsItemsInTheListAroundIt",
                    "<DL><p><DT><H3>F</H3><DL><p><DT><A HREF=a>A</A>"
                    "<DL><p><DT><A HREF=b>B</A></DL><p><DD>of b"
                    "<DT><A HREF=c>C</A></DL><p></DL>",
                    {folder("F", 0), bookmark("a", "A", 1),
                     bookmark("b", "B", 1, "of b"), bookmark("c", "C", 1),
                     folderEnd(0)}},
        ReadingCase{"TitleIsTheFirstHeadingBeforeTheList",
                    "<H1>One</H1><H1>Two</H1><DL><p><H1>Three</H1></DL>",
                    {},
                    "One"},
        ReadingCase{"NoTitleAfterTheList",
                    "<DL><p><H1>Late</H1><DT><A HREF=a>A</A></DL>",
                    {bookmark("a", "A", 0)}},
        ReadingCase{"EmptyTitle", "<H1> \n</H1><DL></DL>", {}, "Bookmarks"},
        ReadingCase{"TitleAsShown",
                    "<H1>\n My\t\tmarks </H1><DL></DL>",
                    {},
                    "My marks"}),
    PrintedName());

// Folders nested past the deepest list: the innermost folder is closed
// empty and its bookmark stays in the list that holds it.
TEST(ReadingDepthTest, FolderListsDeeperThanTheDeepestStayInTheirHolder) {
  for (const std::size_t folders : {kDeepestList - 1, kDeepestList}) {
    SCOPED_TRACE(testing::Message() << folders << " folders");
    std::string html = "<DL><p>";
    for (std::size_t i = 0; i < folders; ++i) {
      html += "<DT><H3>" + std::to_string(i) + "</H3><DL><p>";
    }
    html += "<DT><A HREF=a>A</A>";
    for (std::size_t i = 0; i <= folders; ++i) html += "</DL><p>";
    const BookmarkReading reading = readBookmarks(html);
    std::vector<BookmarkEntry> expected;
    const std::size_t listed = std::min(folders, kDeepestList - 1);
    for (std::size_t i = 0; i < folders; ++i) {
      expected.push_back(folder(std::to_string(i), i));
    }
    if (listed < folders) expected.push_back(folderEnd(listed));
    expected.push_back(bookmark("a", "A", listed));
    for (std::size_t i = listed; i-- > 0;) expected.push_back(folderEnd(i));
    EXPECT_EQ(reading.entries, expected);
  }
}

// What the tree holds that the reading cannot take as the tokens stood.
TEST(ReadingOutsideTest, NamesWhatTheTreeChangedFromTheTokens) {
  struct Case {
    std::string html;
    std::string outside;  // the first thing named
  };
  for (const Case& c : std::initializer_list<Case>{
           {"<DL><p><table><tr><td><DT><A HREF=a>A</A></table></DL>",
            "line 1: <table>"},
           {"<DL><p>\n<DT><A HREF=a>A<svg><a href=b>B</a></svg></A></DL>",
            "line 2: svg or math content"},
           {"<DL><select><DT><A HREF=a>A</A></select></DL>",
            "line 1: <select>"},
           {"<DL><p><center><DT><H3>F</center>G</H3><DL></DL></DL>",
            "line 1: <h3> closed by </center> on line 1: its own end tag "
            "would be dropped"},
           {"<DL><p><A HREF=a>A<p></A>tail</DL>",
            "line 1: <a> closed by <p> on line 1: its own end tag would be "
            "dropped"},
           {"<DL><p><DT><H3>F<A HREF=a>T</H3></A>U</DL>",
            "line 1: <a> closed by </h3> on line 1: its own end tag would be "
            "dropped"},
           {"<DL><p><DT><H3>F<DL><p></H3><DT><A HREF=a>A</A></DL><p></DL>",
            "line 1: <dl> closed by </h3> on line 1: its own end tag would be "
            "dropped"},
           {"<DL><p><isindex></DL>", "line 1: <isindex>"},
           {"<DL><template><A HREF=a>A</A></template></DL>",
            "line 1: <template>"}}) {
    const BookmarkReading reading = readBookmarks(c.html);
    ASSERT_FALSE(reading.outsideTheReading.empty()) << c.html;
    EXPECT_EQ(reading.outsideTheReading.front(), c.outside) << c.html;
  }
}

// Closed by a tag the reading ends them at anyway: nothing is named.
TEST(ReadingOutsideTest, ElementsClosedAtAnItemTagAreInsideTheReading) {
  for (const std::string html : {
           "<DL><p><A HREF=a>A<DD>d</A>x<HR></DL>",
           "<DL><p><DT><H3>F<DT><A HREF=a>A</A></DL>",
           "<DL><p><DT><H3>F</H5><DL><p><A HREF=a>A<DT></DL></DL>",
           "Menu <A HREF=a>T<H3>F</A>U<A HREF=b>V<b>W</A>\nZ",
           "<DL><p><DT><A HREF=a>t<DL><p></A>u</DL></DL>",
       }) {
    EXPECT_EQ(readBookmarks(html).outsideTheReading, std::vector<std::string>())
        << html;
  }
}

TEST(FolderPathTest, NamesJoinedFromTheTop) {
  BookmarkReading reading;
  reading.entries = {folder("Bar", 0),
                     folder("Work", 1),
                     bookmark("a", "A", 2),
                     folderEnd(1),
                     folder("Bar \u203A Play", 1),
                     folderEnd(1),
                     folder("Bar \u203A", 1),
                     folderEnd(1),
                     folderEnd(0),
                     folder("Top", 0),
                     folderEnd(0)};
  EXPECT_EQ(
      withFolderPaths(reading).entries,
      (std::vector<BookmarkEntry>{
          folder("Bar", 0), folder("Bar \u203A Work", 1), bookmark("a", "A", 2),
          folderEnd(1), folder("Bar \u203A Play", 1), folderEnd(1),
          folder("Bar \u203A Bar \u203A", 1), folderEnd(1), folderEnd(0),
          folder("Top", 0), folderEnd(0)}));
}

TEST(FirstDifferenceTest, SaysWhereAndWhat) {
  BookmarkReading expected;
  expected.title = "T";
  expected.entries = {folder("F", 0), bookmark("a", "A", 1), folderEnd(0)};
  EXPECT_EQ(firstDifference(expected, expected), "");
  BookmarkReading actual = expected;
  actual.entries[1].text = "B";
  actual.entries[1].line = 7;
  EXPECT_EQ(firstDifference(expected, actual),
            "entry 1 of 3 expected, 3 read:\n"
            "  after    folder \"F\" (depth 0)\n"
            "       and folder \"F\" (depth 0)\n"
            "  expected bookmark \"a\" \"A\" (depth 1)\n"
            "  read     bookmark \"a\" \"B\" (depth 1, line 7)\n");
  actual = expected;
  actual.title = "U";
  actual.entries.pop_back();
  EXPECT_EQ(firstDifference(expected, actual),
            "the title: expected \"T\", read \"U\"\n"
            "entry 2 of 3 expected, 2 read:\n"
            "  after    bookmark \"a\" \"A\" (depth 1)\n"
            "       and bookmark \"a\" \"A\" (depth 1)\n"
            "  expected end of folder (depth 0)\n"
            "  read     nothing more\n");
}

PageItem heading(std::string text) {
  return {PageItem::Kind::kHeading, std::move(text), "", ""};
}

PageItem centred(std::string text) {
  return {PageItem::Kind::kCentred, std::move(text), "", ""};
}

PageItem link(std::string address, std::string title,
              std::string description = "") {
  return {PageItem::Kind::kLink, std::move(title), std::move(address),
          std::move(description)};
}

PageItem rule() {
  return {PageItem::Kind::kRule, "", "", ""};
}

bool sameItems(const std::vector<PageItem>& a, const std::vector<PageItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].text != b[i].text ||
        a[i].address != b[i].address || a[i].description != b[i].description) {
      return false;
    }
  }
  return true;
}

TEST(PageReadingTest, HeadingsCentredLinesLinksAndRules) {
  const std::vector<PageItem> page = readPage(
      "<A HREF=\"a\">A</A><br>\r\n"
      "<HR>\r\n"
      "\r\n"
      "<center><h3>Bar &rsaquo; Work</h3></center>\r\n"
      "<center>About &amp; more</center>\r\n"
      "<A HREF=\"b&amp;c\">B &lt;A</A> - Bee <br>\r\n"
      "<center><A HREF=\"c\" ADD_DATE=\"1\">C</A></center>\r\n"
      "<A HREF=\"d\">D</A> - <br>\r\n");
  const std::vector<PageItem> expected = {link("a", "A"),
                                          rule(),
                                          heading("Bar \u203A Work"),
                                          centred("About & more"),
                                          link("b&c", "B <A", "Bee"),
                                          link("c", "C"),
                                          centred("C"),
                                          link("d", "D")};
  EXPECT_TRUE(sameItems(page, expected)) << testing::PrintToString(page);
  EXPECT_EQ(page[3].line, 5u);
}

TEST(PlacementTest, EachBookmarkUnderItsOwnFoldersHeading) {
  BookmarkReading exported;
  exported.title = "Menu";
  exported.entries = {bookmark("a", "A", 0), folder("Bar", 0, "About"),
                      folder("Work", 1),     bookmark("b", "B", 2, "Bee"),
                      folderEnd(1),          bookmark("c", "C", 1),
                      folderEnd(0),          bookmark("d", "D", 0)};
  const std::vector<PageItem> right = {
      link("a", "A"),        heading("Bar"),
      centred("About"),      heading("Bar \u203A Work"),
      link("b", "B", "Bee"), heading("Bar"),
      link("c", "C"),        heading("Menu"),
      link("d", "D")};
  Placement placement = checkPlacement(exported, right, false);
  EXPECT_EQ(placement.bookmarks, 4u);
  EXPECT_EQ(placement.misplaced, 0u);
  EXPECT_EQ(placement.missing, 0u);
  EXPECT_EQ(placement.descriptionsDiffering, 0u);
  EXPECT_EQ(placement.folders, 2u);
  EXPECT_EQ(placement.foldersWithoutHeading, 0u);
  EXPECT_EQ(placement.folderDescriptions, 1u);
  EXPECT_EQ(placement.folderDescriptionsShown, 1u);
  EXPECT_TRUE(placement.faults.empty());

  // As the page was before: own names, no heading again after a
  // subfolder, no description shown, a bookmark lost.
  const std::vector<PageItem> flat = {link("a", "A"),  heading("Bar"),
                                      heading("Work"), link("b", "B", ""),
                                      link("c", "C"),  link("x", "D")};
  placement = checkPlacement(exported, flat, false);
  EXPECT_EQ(placement.misplaced, 2u);  // b under "Work", c under "Work"
  EXPECT_EQ(placement.missing, 1u);
  EXPECT_EQ(placement.descriptionsDiffering, 1u);
  EXPECT_EQ(placement.foldersWithoutHeading, 1u);  // no "Bar › Work"
  EXPECT_EQ(placement.folderDescriptionsShown, 0u);
  EXPECT_EQ(placement.faults.front(),
            "line 0: the description \"About\" is not centred under \"Bar\"");

  placement = checkPlacement(exported, flat, true);
  EXPECT_EQ(placement.misplaced, 1u);  // c under "Work"
  EXPECT_EQ(placement.foldersWithoutHeading, 0u);
}

}  // namespace
}  // namespace feldor::testing_support
