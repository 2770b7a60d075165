#include "convert/loss_tally.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "convert/conversion_cases.h"
#include "program/feldor_run.h"
#include "runtime/text/string_space.h"
#include "support/fake_console_host.h"
#include "support/fake_file_services.h"
#include "support/fake_process.h"

namespace feldor {
namespace {

using conversion_cases::crlfLines;
using conversion_cases::header;
using conversion_cases::plainBookmarkFile;
using conversion_cases::plainHeader;

// The conversion as the program runs it, in the test process, with the
// state it leaves.
struct TallyRun {
  testing_support::FakeFileServices files;
  testing_support::FakeConsoleHost console;
  testing_support::FakeProcess process;
  // Filled by the run and read by the tests afterwards, so it is a member and not a local of the
  // constructor.
  ProgramState state;
  // Stays -1 until the run has returned, so it cannot be mistaken for the 0 of a run that went
  // well.
  int status = -1;

  // The whole run happens in the constructor, so a TallyRun is finished once it exists and the
  // tests only read it. `more` is the one chance to arrange anything else on the files, such as a
  // change of the input during the run.
  explicit TallyRun(
      const std::string& input,
      const std::function<void(testing_support::FakeFileServices&)>& more =
          {}) {
    files.addFile("BOOKMARK.HTM", input);
    // Tested first because calling an empty std::function throws; by default there is nothing more
    // to arrange. It comes after addFile, so it can refer to BOOKMARK.HTM.
    if (more) more(files);
    // Made before the conversion starts and gone when the constructor ends, so what the tests read
    // later, the state and the captured text, is read without it.
    ScopedStringSpace space;
    status = runConversionWithHint(Host{files, console, process}, state);
  }
};

struct Lost {
  LossKind kind;
  std::uint32_t bookmarks;
  std::uint32_t folders;
  std::uint32_t descriptions;
  std::uint32_t separators;
  std::uint32_t firstLine;
};

struct TallyCase {
  const char* name;
  std::string input;
  // The order is free, since the test looks entries up by kind. List a kind once and only when it
  // loses something: the number of entries is also the number of lines expected on standard error.
  std::vector<Lost> lost;  // every other kind loses nothing
};

// GoogleTest finds this through the namespace of TallyCase, so the two must stay together. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TallyCase& c, std::ostream* out) {
  *out << c.name;
}

// The header with its 15th line replaced.
std::string headerEndingWith(std::string_view line) {
  std::string text = plainHeader();
  text.resize(text.size() - 2);
  return text + std::string(line) + "\r\n";
}

// Both are in the form the rules look for, capitals and the FOLDED mark included. Where a case
// loses one of them, the cause is therefore where it stands or what is beside it, not how it is
// written.
constexpr std::string_view kLink = "<DT><A HREF=\"a.htm\" ADD_DATE=\"1\">A</A>";
constexpr std::string_view kFolder = "<DT><H3 FOLDED ADD_DATE=\"1\">F</H3>";

const TallyCase kTallyCases[] = {
    {"ExpectedFormLosesNothing",
     plainBookmarkFile({std::string(kFolder), "<DD>", "<DL><p>",
                        std::string(kLink), "<DD>About A", std::string(kLink),
                        "<HR>", "</DL><p>"}),
     {}},
    {"HeaderBookmarkAndFolder",
     header() + crlfLines({kLink, "<DD>x"}),
     {{LossKind::InHeader, 1, 1, 0, 0, 13}}},
    {"LinkOnLine15IsInTheHeader",
     headerEndingWith(kLink),
     {{LossKind::InHeader, 1, 0, 0, 0, 15}}},
    {"LinkOnLine16IsNot", plainBookmarkFile({kLink, "<DD>x"}), {}},
    {"LowerCaseLinkInHeader",
     headerEndingWith("<dt><a href=\"a.htm\">A</a>"),
     {{LossKind::InHeader, 1, 0, 0, 0, 15}}},
    {"FolderWithoutFolded",
     plainBookmarkFile({"<DT><H3 ADD_DATE=\"1\">Notes</H3>", "<DD>Its own",
                        "<DL><p>", std::string(kLink), "</DL><p>",
                        "<DT><H3>More</H3>"}),
     {{LossKind::UnmarkedFolder, 0, 2, 0, 0, 16}}},
    {"WorkedExampleCentresChess",
     plainHeader() + crlfLines({
                         "<DT><H3 FOLDED ADD_DATE=\"100\">Tools</H3>",
                         "<DD>Handy utilities",
                         "<DL><p>",
                         "<DT><A HREF=\"news.htm\" ADD_DATE=\"101\" "
                         "LAST_VISIT=\"102\">Editor</A>",
                         "<DD>A text editor",
                         "<DT><A HREF=\"mail.htm\" ADD_DATE=\"103\">Mail</A>",
                         "<DT><A HREF=\"chat.htm\" ADD_DATE=\"104\">Chat</A>",
                         "<DT><A HREF=\"game.htm\" ADD_DATE=\"105\">Game</A>",
                         "<HR>",
                         "</DL><p>",
                         "<DT><H3 FOLDED ADD_DATE=\"106\">Games</H3>",
                         "<DL><p>",
                         "<DT><A HREF=\"chess.htm\" ADD_DATE=\"107\">Chess</A>",
                         "<DT><A HREF=\"go.htm\" ADD_DATE=\"108\">Go</A>",
                         "</DL><p>",
                     }),
     {{LossKind::CentredAfterHeading, 1, 0, 0, 0, 28}}},
    {"CentredFolderAndItsLinksDescription",
     plainBookmarkFile({std::string(kFolder), "<DL><p>", std::string(kFolder),
                        "<DD>Of the inner folder", "<DL><p>",
                        std::string(kFolder), "<DL><p>", std::string(kLink),
                        "<DD>Of the link", "</DL><p>"}),
     {{LossKind::CentredAfterHeading, 1, 1, 0, 0, 18}}},
    {"EntryRightAfterAHeading",
     plainBookmarkFile({std::string(kFolder), std::string(kLink), "<DL><p>",
                        std::string(kFolder), std::string(kFolder), "<DL><p>"}),
     {{LossKind::UnseenAfterHeading, 1, 1, 0, 0, 17}}},
    // On its bookmark's next line, a description is lost only by its case.
    {"LowerCaseDescriptionAfterItsLink",
     plainBookmarkFile({std::string(kLink), "<dd>About A", std::string(kLink),
                        "<DD>About A", std::string(kLink), "  <Dd>About A"}),
     {{LossKind::LowerCaseTags, 0, 0, 2, 0, 17}}},
    // The description of a bookmark lost for its case goes with it.
    {"DescriptionOfALowerCaseBookmark",
     plainBookmarkFile({"<dt><a href=\"a.htm\">A</a>", "<DD>About A",
                        "<dt><a href=\"b.htm\">B</a>", "<dd>About B"}),
     {{LossKind::LowerCaseTags, 2, 0, 0, 0, 16}}},
    {"DescriptionAfterABlankLine",
     plainBookmarkFile({std::string(kLink), "", "<DD>Late", "<dd>Later"}),
     {{LossKind::DescriptionDropped, 0, 0, 2, 0, 18}}},
    {"SeparatorBeforeALinkOnItsLine",
     plainBookmarkFile({"<HR>    <DT><A HREF=\"a.htm\">A</A>", "<DD>x",
                        "<DT><A HREF=\"b.htm\">B</A><HR>", "<DD>y"}),
     {{LossKind::SeparatorUnseen, 0, 0, 0, 1, 16}}},
    // Before the anchor at every depth of blanks, each word of them.
    {"SeparatorsBeforeLinksAtEveryDepth",
     plainBookmarkFile({"<HR><DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        "  <HR><DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        "        <HR>        <DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        std::string(14, ' ') + "<HR>" + std::string(14, ' ') +
                            "<DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        std::string(30, ' ') + "<HR><DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        std::string(40, ' ') + "<HR><DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        "\t<HR>\t<DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        std::string(40, ' ') + "<DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        "\t\t<DT><A HREF=\"a\">A</A>",
                        "<DD>",
                        std::string(31, ' ') + "<DT><A HREF=\"a\">A</A>",
                        "<DD>"}),
     {{LossKind::SeparatorUnseen, 0, 0, 0, 7, 16}}},
    {"SeparatorOnAHeadingLineAndAfterIt",
     plainBookmarkFile({"<HR><DT><H3 FOLDED>Tools</H3>", "<HR>", "<DL><p>",
                        std::string(kFolder), "<DD>", "<HR>",
                        std::string(kLink), "<DD>x"}),
     {{LossKind::SeparatorUnseen, 0, 0, 0, 3, 16}}},
    {"TitleHoldingFolded",
     plainBookmarkFile({"<DT><A HREF=\"FOLDED.htm\" ADD_DATE=\"1\">Paper</A>",
                        "<DD>Origami", "<DL><p>"}),
     {{LossKind::TakenAsHeading, 1, 0, 0, 0, 16}}},
    {"FolderNameHoldingALink",
     plainBookmarkFile(
         {"<DT><H3 ADD_DATE=\"1\">On <A HREF=\"x\"> tags</H3>", "<DD>y"}),
     {{LossKind::TakenAsLink, 0, 1, 0, 0, 16}}},
    {"LinkWithoutEntryTagIsNoFolder",
     plainBookmarkFile({"<A HREF=\"a.htm\">A</A>", "<DD>y"}),
     {}},
    {"LowerCaseTags",
     plainBookmarkFile({"<dt><a href=\"a.htm\">A</a>",
                        "<dt><h3 folded>Tools</h3>", "<hr>", "<DT><H3>X</H3>"}),
     {{LossKind::LowerCaseTags, 1, 1, 0, 1, 16},
      {LossKind::UnmarkedFolder, 0, 1, 0, 0, 19}}},
    // Any blank the line can hold parts "<a" from its "href".
    {"AnchorWithATabOrALineFeedBeforeHref",
     plainBookmarkFile(
         {"<dt><a\thref=\"a.htm\">A</a>", "<dt><a\nhref=\"b.htm\">B</a>"}),
     {{LossKind::LowerCaseTags, 2, 0, 0, 0, 16}}},
    // An anchor without an address, a tag whose name only starts with "a",
    // an "<a" that ends the line: none is a bookmark.
    {"TagsThatAreNoBookmark",
     plainBookmarkFile({"<dt><a name=\"top\">Top</a>",
                        "<dt><abbr>a href</abbr>", "<dt>see <a",
                        "href=\"c.htm\">C</a>"}),
     {}},
    // A folder line taken as a heading is a folder, whatever link its name
    // holds.
    {"HeadingHoldingALink",
     plainBookmarkFile({"<dt><h3 FOLDED>On <a href=\"x\"> tags</h3>", "<DD>",
                        "<DL><p>", "</DL><p>"}),
     {}},
    // A separator from the heading's text on is written with it; one that
    // ends where the text starts is not.
    {"SeparatorsAtAHeadingsTextStart",
     plainBookmarkFile({"<dt><h3 FOLDED><HR>Tools</h3>", "<DD>", "<DL><p>",
                        "<dt><h3 FOLDED>To<HR>ols</h3>", "<DD>", "<DL><p>",
                        "<dt><h3 FOLDED<HR>Tools</h3>", "<DD>", "<DL><p>"}),
     {{LossKind::SeparatorUnseen, 0, 0, 0, 1, 22}}},
    // Without a ">" after FOLDED the heading's text is the whole line.
    {"SeparatorInAHeadingWithoutTagEnd",
     plainBookmarkFile({"<HR>FOLDED paper folding", "<DD>", "<DL><p>"}),
     {}},
    // The same for a centred line, centred from after its first ">".
    {"SeparatorsAtACentredLinesTextStart",
     plainBookmarkFile({std::string(kFolder), "<DD>", "<DT><HR>x",
                        std::string(kFolder), "<DD>", "<HR><DT>y", "</DL><p>"}),
     {{LossKind::SeparatorUnseen, 0, 0, 0, 1, 21}}},
    // After the anchor of a link line of another form the separator is in
    // the link's rest, which is written.
    {"SeparatorAfterTheAnchorOfAnOddLinkLine",
     plainBookmarkFile({"<DT> <A HREF=\"a.htm\">A</A><HR>", "<DD>x"}),
     {}},
    // The separator rule saw it: only the lower-case link is lost.
    {"SeparatorSeenBesideLowerCaseTags",
     plainBookmarkFile({"<HR><dt><a href=\"a.htm\">A</a>"}),
     {{LossKind::LowerCaseTags, 1, 0, 0, 0, 16}}},
};

class LossTallyTest : public testing::TestWithParam<TallyCase> {};

// Goes through every kind and not just the listed ones, so an entry counted under the wrong kind
// shows up twice: missing from its own and surplus in the other.
TEST_P(LossTallyTest, CountsEachKindFromItsFirstLine) {
  const TallyRun run(GetParam().input);
  // Stops here on a failed run, since its tally would only bring a row of misleading mismatches;
  // the captured standard error is printed to say why it failed.
  ASSERT_EQ(run.status, 0) << run.process.standardError;
  for (std::size_t kind = 0; kind < kLossKinds; ++kind) {
    // Starts with zeros, which stand for a kind the case does not list; the loop below puts the
    // listed numbers in their place.
    Lost expected{static_cast<LossKind>(kind), 0, 0, 0, 0, 0};
    for (const Lost& lost : GetParam().lost) {
      if (lost.kind == expected.kind) expected = lost;
    }
    const LossCount& count =
        run.state.losses.count(static_cast<LossKind>(kind));
    EXPECT_EQ(count.bookmarks, expected.bookmarks) << "kind " << kind;
    EXPECT_EQ(count.folders, expected.folders) << "kind " << kind;
    EXPECT_EQ(count.descriptions, expected.descriptions) << "kind " << kind;
    EXPECT_EQ(count.separators, expected.separators) << "kind " << kind;
    // The first line is compared only when something was counted, so these tests expect nothing of
    // its value in a kind that lost nothing.
    if (count.total() != 0) {
      EXPECT_EQ(count.firstLine, expected.firstLine) << "kind " << kind;
    }
  }
  // One line on standard error for each kind that lost something.
  const std::string& lines = run.process.standardError;
  // An exact count, so a line about anything but the listed kinds fails the case as well.
  EXPECT_EQ(
      static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')),
      GetParam().lost.size())
      << lines;
}

// The case names become parts of the test names, so they must differ from one another and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LossTallyTest, testing::ValuesIn(kTallyCases),
                         [](const auto& tested) { return tested.param.name; });

TEST(LossLinesTest, SayWhatHowManyWhereAndWhatToDo) {
  const TallyRun run(header() + crlfLines({"<DT><H3>Notes</H3>", "<DD>",
                                           "<DT><H3>More</H3>"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.process.standardError,
            "feldor: 1 bookmark and 1 folder are in the first 15 lines, which "
            "are skipped unseen as the file's header (first at line 13); "
            "feldor-prepare -o BOOKMARK.HTM EXPORT gives the file a header of "
            "exactly 15 lines\n"
            "feldor: 2 folders have no FOLDED mark and got no heading (first "
            "at line 16); feldor-prepare -o BOOKMARK.HTM EXPORT gives every "
            "folder its heading\n");
  // Written once, after the console was given back.
  ASSERT_FALSE(run.process.events.empty());
  // rfind from position 0 can match only at the very start and then returns 0, so this asks that
  // the last event of all is a write to standard error.
  EXPECT_EQ(run.process.events.back().rfind("err:", 0), 0u);
}

// One entry changes more than the noun: "has" for "have", and "at line" for "first at line", since
// there is no later one to tell it from.
TEST(LossLinesTest, OneEntryIsSaidInTheSingular) {
  const TallyRun run(plainBookmarkFile({"<DT><H3>Notes</H3>"}));
  EXPECT_EQ(run.process.standardError,
            "feldor: 1 folder has no FOLDED mark and got no heading (at line "
            "16); feldor-prepare -o BOOKMARK.HTM EXPORT gives every folder its "
            "heading\n");
  const TallyRun inHeader(headerEndingWith(kLink));
  EXPECT_EQ(inHeader.process.standardError,
            "feldor: 1 bookmark is in the first 15 lines, which are skipped "
            "unseen as the file's header (at line 15); feldor-prepare -o "
            "BOOKMARK.HTM "
            "EXPORT gives the file a header of exactly 15 lines\n");
}

// Each kind's whole line, for one entry and for two, from the tally.
struct KindLineCase {
  // Passed to `note` as its argument, and through the table's order also the number in the test's
  // name.
  LossKind kind;
  // A pointer to a member function lets one test body serve every kind, whichever sort of entry
  // the kind usually loses. The line number is no argument: the tally takes it from the record it
  // watches.
  void (LossTally::*note)(LossKind);  // one entry of the kind's usual sort
  std::string one;                    // the line after one entry
  std::string two;                    // after a second, a line further on
};

void PrintTo(const KindLineCase& c, std::ostream* out) {
  *out << "kind " << static_cast<int>(c.kind);
}

// These texts are put together at run time, in the order they are defined, so they must stay above
// the tables that use them; a table defined earlier would read strings not yet constructed. This
// one begins with the semicolon and ends with a blank, so the advice that follows starts without
// one.
const std::string kPrepare = "; feldor-prepare -o BOOKMARK.HTM EXPORT ";
const std::string kHeaderText =
    " in the first 15 lines, which are skipped unseen as the file's header";
const std::string kCentredWhy =
    ": the second line after a folder line is centred unless it opens the "
    "folder's list, which it does only when the folder has its description "
    "line";

// Must list the kinds in the order of LossKind, one case each; the assertion after the table
// checks the number and EveryKindHasItsCase the order. Where the verb or pronoun follows the
// count, `one` and `two` differ there too, as in "its line holds" and "their lines hold".
const KindLineCase kKindLines[] = {
    {LossKind::InHeader, &LossTally::noteBookmark,
     "1 bookmark is" + kHeaderText + " (at line 40)" + kPrepare +
         "gives the file a header of exactly 15 lines",
     "2 bookmarks are" + kHeaderText + " (first at line 40)" + kPrepare +
         "gives the file a header of exactly 15 lines"},
    {LossKind::UnmarkedFolder, &LossTally::noteFolder,
     "1 folder has no FOLDED mark and got no heading (at line 40)" + kPrepare +
         "gives every folder its heading",
     "2 folders have no FOLDED mark and got no heading (first at line 40)" +
         kPrepare + "gives every folder its heading"},
    {LossKind::CentredAfterHeading, &LossTally::noteBookmark,
     "1 bookmark was written centred, tags and all, not as a link or a "
     "heading (at line 40)" +
         kCentredWhy + kPrepare + "gives every folder a description line",
     "2 bookmarks were written centred, tags and all, not as links or "
     "headings (first at line 40)" +
         kCentredWhy + kPrepare + "gives every folder a description line"},
    {LossKind::UnseenAfterHeading, &LossTally::noteBookmark,
     "1 bookmark was skipped unseen on the line right after a folder line, "
     "which is taken as the folder's description (at line 40)" +
         kPrepare + "gives every folder a description line",
     "2 bookmarks were skipped unseen on lines right after a folder line, "
     "which are taken as the folder's description (first at line 40)" +
         kPrepare + "gives every folder a description line"},
    {LossKind::DescriptionDropped, &LossTally::noteDescription,
     "1 description was not kept (at line 40): a description is kept only on "
     "the line right after its bookmark" +
         kPrepare + "puts each one there",
     "2 descriptions were not kept (first at line 40): a description is kept "
     "only on the line right after its bookmark" +
         kPrepare + "puts each one there"},
    {LossKind::SeparatorUnseen, &LossTally::noteSeparator,
     "1 separator was not seen (at line 40): a separator counts only on a "
     "line no other rule takes" +
         kPrepare + "puts each one on a line of its own",
     "2 separators were not seen (first at line 40): a separator counts only "
     "on a line no other rule takes" +
         kPrepare + "puts each one on a line of its own"},
    {LossKind::TakenAsHeading, &LossTally::noteBookmark,
     "1 bookmark was taken as a folder heading because its line holds FOLDED "
     "(in its title, say) (at line 40)" +
         kPrepare +
         "writes FOLDED in titles so that it is not taken as the mark",
     "2 bookmarks were taken as folder headings because their lines hold "
     "FOLDED (in a title, say) (first at line 40)" +
         kPrepare +
         "writes FOLDED in titles so that it is not taken as the mark"},
    {LossKind::TakenAsLink, &LossTally::noteFolder,
     "1 folder was taken as a link because its line holds HREF (in its name, "
     "say) (at line 40)" +
         kPrepare + "writes HREF in names so that it is not taken as the mark",
     "2 folders were taken as links because their lines hold HREF (in a "
     "name, say) (first at line 40)" +
         kPrepare + "writes HREF in names so that it is not taken as the mark"},
    {LossKind::LowerCaseTags, &LossTally::noteBookmark,
     "1 bookmark was not seen because it is written in lower case (the marks "
     "are matched in capitals) (at line 40)" +
         kPrepare + "writes the tags in capitals",
     "2 bookmarks were not seen because they are written in lower case (the "
     "marks are matched in capitals) (first at line 40)" +
         kPrepare + "writes the tags in capitals"},
};
// A new kind of loss does not compile until it has its case, so its message cannot go in without
// being checked.
static_assert(std::size(kKindLines) == kLossKinds,
              "a case for every kind of loss");

class KindLineTest : public testing::TestWithParam<KindLineCase> {};

TEST_P(KindLineTest, AgreesWithItsCountForOneAndForTwo) {
  const KindLineCase& c = GetParam();
  // Stands in for the open input file: the tests set its line count by hand where a run would
  // count the lines it reads. It is declared before the tally that watches it and so outlives it.
  ChannelRecord input;
  input.linesRead = 40;
  LossTally tally;
  tally.watch(input);
  (tally.*c.note)(c.kind);
  // Comparing the whole vector also shows that no other kind got a line.
  EXPECT_EQ(lossLines(tally), std::vector<std::string>{"feldor: " + c.one});
  // The count moves on so that a tally keeping the latest line instead of the first would say 41
  // and fail.
  input.linesRead = 41;
  (tally.*c.note)(c.kind);
  EXPECT_EQ(lossLines(tally), std::vector<std::string>{"feldor: " + c.two});
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindLineTest, testing::ValuesIn(kKindLines),
                         [](const auto& tested) {
                           // The cases have no names, so the position stands in; the table is in
                           // the order of the kinds, which makes it the kind's value too.
                           return "Kind" + std::to_string(tested.index);
                         });

// Every kind comes once, in the order of the kinds.
TEST(KindLineTest, EveryKindHasItsCase) {
  for (std::size_t kind = 0; kind < kLossKinds; ++kind) {
    // Compares the kind's value with its place in the table, so both a swapped pair and a kind
    // given twice are caught.
    EXPECT_EQ(kKindLines[kind].kind, static_cast<LossKind>(kind)) << kind;
  }
}

// Entries of every sort in one kind: named in order, the last after "and".
TEST(LossLinesTest, NamesEverySortOfEntry) {
  ChannelRecord input;
  input.linesRead = 7;
  LossTally tally;
  tally.watch(input);
  // The separator is noted first yet named last, so the order in the message is seen to come from
  // the sort of entry and not from the order of the calls. The five entries together make the verb
  // plural although three of the sorts have only one each.
  tally.noteSeparator(LossKind::LowerCaseTags);
  tally.noteBookmark(LossKind::LowerCaseTags);
  tally.noteBookmark(LossKind::LowerCaseTags);
  tally.noteFolder(LossKind::LowerCaseTags);
  tally.noteDescription(LossKind::LowerCaseTags);
  EXPECT_EQ(lossLines(tally),
            std::vector<std::string>{
                "feldor: 2 bookmarks, 1 folder, 1 description and 1 separator "
                "were not seen because they are written in lower case (the "
                "marks are matched in capitals) (first at line 7)" +
                kPrepare + "writes the tags in capitals"});
}

// Line numbers go on past 2^32: a run may read that many lines, and the
// lines say each where it was.
TEST(LossLinesTest, LineNumbersPastTwoToTheThirtyTwo) {
  ChannelRecord input;
  LossTally tally;
  // Watched before any line number is set, so the numbers expected below can only come from a
  // record that is read anew at each note.
  tally.watch(input);
  input.linesRead = 4294967295;  // a folder line left alone
  tallyLineLeftAlone(tally, ByteString::literal("<DT><H3>F</H3>"), false);
  // This is 2^32, which would be 0 if cut to 32 bits. It must still count as the line right after
  // the folder, or the description would be counted as dropped on its own.
  input.linesRead = 4294967296;  // its description goes with it
  tallyLineLeftAlone(tally, ByteString::literal("<DD>Of F"), false);
  input.linesRead = 4294967317;
  tallyLineLeftAlone(tally, ByteString::literal("<DD>Astray"), false);
  // Both fields have to be set before noteInputEnd is called. The line alone would not do: an end
  // mark with nothing after it loses nothing and gets no message, as the AsTheLastByte case shows.
  input.endOfTextLine = 4294967318;
  input.bytesAfterEndOfText = true;
  tally.noteInputEnd();
  // The kinds of loss come first, in their order, and the byte that ended the input last. kPrepare
  // loses its closing blank there because the words after it bring their own.
  EXPECT_EQ(
      lossLines(tally),
      (std::vector<std::string>{
          "feldor: 1 folder has no FOLDED mark and got no heading (at line "
          "4294967295)" +
              kPrepare + "gives every folder its heading",
          "feldor: 1 description was not kept (at line 4294967317): a "
          "description is kept only on the line right after its bookmark" +
              kPrepare + "puts each one there",
          "feldor: a byte 26 (Ctrl-Z) in line 4294967318 ended the input, so "
          "nothing after it was converted" +
              kPrepare.substr(0, kPrepare.size() - 1) + " leaves it out"}));
}

// Another program cuts or writes the input while the run reads it: said
// first, before what the rules lost of what was read.
TEST(LossLinesTest, ChangeOfTheInputIsSaidFirst) {
  std::string input = plainBookmarkFile({"<DT><H3>Notes</H3>"});
  while (input.size() < 1024) input += "<HR>\r\n";
  struct Case {
    const char* name;
    // Takes the place of the whole file, not only of the part still to be read.
    std::string now;  // the input after the first read
    std::string said;
  };
  // The two changes get different messages. With 512 bytes read and only 100 left, the file is
  // shorter than what was already taken and is said to be cut. With one more separator line it is
  // 6 bytes longer, and the lengths before and after are given, with commas since both are over
  // 999.
  const Case cases[] = {
      {"Cut", input.substr(0, 100),
       "feldor: BOOKMARK.HTM was cut while it was read: 512 bytes of it had "
       "been read, and it is now 100 bytes long"},
      {"Grown", input + "<HR>\r\n",
       "feldor: BOOKMARK.HTM changed while it was read: it was " +
           bytesText(input.size()) + " bytes long and is " +
           bytesText(input.size() + 6) + " now"},
  };
  for (const Case& c : cases) {
    // Names the case in any failure below, which would otherwise be the same for both.
    SCOPED_TRACE(c.name);
    // The outer function runs before the conversion and only sets up the inner one, which runs
    // after the first read, when the outer has already returned. Both refer to the case in
    // `cases`, which outlives the run, and the inner one takes the files as its own argument and
    // not from the outer.
    const TallyRun run(input, [&c](testing_support::FakeFileServices& files) {
      files.changeAfterRead(1, [&c](testing_support::FakeFileServices& f) {
        f.rewrite("BOOKMARK.HTM", c.now);
      });
    });
    // A changed input is only reported and does not make the run fail. The folder's loss is still
    // told in both cases, since its line was in the first 512 bytes, read before the change.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.process.standardError,
              c.said +
                  "; FELDOR.HTM may stop within a line or mix old lines and "
                  "new: run feldor again once BOOKMARK.HTM is written whole\n"
                  "feldor: 1 folder has no FOLDED mark and got no heading (at "
                  "line 16)" +
                  kPrepare + "gives every folder its heading\n");
  }
}

// 999 and 1000 are the two sides of the first comma, nine digits need two commas, and zero must
// still give a digit.
TEST(BytesTextTest, PartsThousandsWithCommas) {
  EXPECT_EQ(bytesText(0), "0");
  EXPECT_EQ(bytesText(999), "999");
  EXPECT_EQ(bytesText(1000), "1,000");
  EXPECT_EQ(bytesText(61370), "61,370");
  EXPECT_EQ(bytesText(123456789), "123,456,789");
}

struct EndOfTextCase {
  const char* name;
  std::string input;
  // The whole of standard error, so a case with none shows that nothing at all was written there.
  std::string line;  // on standard error, empty for none
};

void PrintTo(const EndOfTextCase& c, std::ostream* out) {
  *out << c.name;
}

const EndOfTextCase kEndOfTextCases[] = {
    {"StrayByteInALine",
     plainBookmarkFile({"<HR>",
                        "ab\x1a"
                        "cd",
                        "<HR>"}),
     "feldor: a byte 26 (Ctrl-Z) in line 17 ended the input, so nothing "
     "after it was converted; feldor-prepare -o BOOKMARK.HTM EXPORT leaves it "
     "out\n"},
    {"AtTheStartOfALine", plainBookmarkFile({"<HR>"}) + "\x1a<HR>\r\n",
     "feldor: a byte 26 (Ctrl-Z) in line 17 ended the input, so nothing "
     "after it was converted; feldor-prepare -o BOOKMARK.HTM EXPORT leaves it "
     "out\n"},
    {"AsTheLastByte", plainBookmarkFile({"<HR>"}) + "\x1a", ""},
    {"NoneAtAll", plainBookmarkFile({"<HR>"}), ""},
};

class EndOfTextLossTest : public testing::TestWithParam<EndOfTextCase> {};

TEST_P(EndOfTextLossTest, BytesAfterItAreSaidLost) {
  const TallyRun run(GetParam().input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.process.standardError, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Table, EndOfTextLossTest,
                         testing::ValuesIn(kEndOfTextCases),
                         [](const auto& tested) { return tested.param.name; });

// The match in any letter case, at each end of the letters and one past,
// at the end of the line and one byte short of it.
TEST(HoldsAnyCaseTest, MatchesLettersInEitherCaseAndNothingElse) {
  struct Case {
    std::string_view line;
    std::string_view text;
    bool holds;
  };
  // The backquote and "@" differ by 32, just as "a" and "A" do, and so do "{" and "[". A match
  // that only ignored that difference would take them as equal. "xref href" starts with something
  // close to the text, and the search must go on past it; "x hre" ends one byte short, and "x
  // hrex" is wrong in its last letter.
  const Case cases[] = {
      {"", "", true},
      {"abc", "", true},
      {"", "A", false},
      {"a", "A", true},
      {"z", "Z", true},
      {"A", "A", true},
      {"`", "@", false},  // one before "a" is not one before "A" in capitals
      {"{", "[", false},  // nor is one past "z"
      {"x href", "HREF", true},
      {"x hReF", "HREF", true},
      {"x HREF", "HREF", true},
      {"x hre", "HREF", false},
      {"x hrex", "HREF", false},
      {"xref href", "HREF", true},
      {"HREFHREF", "HREF", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdsAnyCase(c.line, c.text), c.holds)
        << '"' << c.line << "\" holds \"" << c.text << '"';
  }
}

TEST(LossLinesTest, NoneAfterAFailure) {
  // header() holds a bookmark and a folder that a run ending well would report as lost in the
  // header. This input ends on a link line with nothing after it, and the run ends with status 62.
  const TallyRun run(header() + crlfLines({"<DT><H3>Notes</H3>", kLink}));
  EXPECT_EQ(run.status, 62);
  // Looks for a word of the message about the header and not for empty output, so anything else
  // the failed run may say does not matter here.
  EXPECT_EQ(run.process.standardError.find("header"), std::string::npos)
      << run.process.standardError;
}

}  // namespace
}  // namespace feldor
