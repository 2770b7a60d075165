// The hint after a failed run, in-process: the conversion over the fake
// file services, ended the way the program ends it, and the line it leaves
// on standard error.
#include "convert/failure_hint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "convert/conversion_cases.h"
#include "convert/conversion_run.h"
#include "program/feldor_run.h"
#include "runtime/text/string_space.h"
#include "support/fake_console_host.h"
#include "support/fake_file_services.h"
#include "support/fake_process.h"

namespace feldor {
namespace {

using conversion_cases::bookmarkFile;
using conversion_cases::header;
using testing_support::FakeConsoleHost;
using testing_support::FakeFileServices;
using Call = FakeFileServices::Call;

// Given to the fake files as their directory and written out in full in the expected hints about
// opening and creating files, so a change here has to be made in those texts too.
constexpr std::string_view kDirectory = "/home/ann/bookmarks";

// The header with LF line ends, then `body` as it is.
std::string lfFile(std::string_view body) {
  // header() ends its lines in CR LF. Taking out each CR leaves fifteen lines that end in LF
  // alone, 378 bytes in place of 393. The body is added after that step, so a CR in it would stay;
  // the callers pass bodies without one, as the hint expected for these files says there is no CR
  // at all.
  std::string file = header();
  std::erase(file, '\r');
  return file.append(body);
}

// One link line padded with `filler` to more than the string space holds.
std::string longLink(std::string_view filler) {
  // These 32 bytes come before the filler, and the case FirstLineTooLongWithIcons cuts them off
  // again with substr(32), so the two must change together. The filler has to end inside an open
  // double quote, which the return below closes.
  std::string line = "<DT><A HREF=\"http://a.example/\" ";
  line.append(filler);
  while (line.size() < 40000) line += 'x';
  // With its closing quote, title and end tag the line has 40,007 bytes. A line being read needs
  // room for about twice its bytes, some 80,000 here, against 60,314 left when both files are
  // open, so the read stops before the line's end and what follows the line in the file is not
  // reached.
  return line + "\">A</A>";
}
// This line and the next constant differ just in the attribute that fills them. The icon data
// starts near the front, so it is among the bytes already read when string space runs out, and the
// hint can speak of it.
const std::string kIconLink = longLink("ICON=\"data:image/png;base64,");
const std::string kPlainLink = longLink("TITLE=\"");

// What one run leaves behind.
struct Outcome {
  // Lies outside what the cases expect, which is 0 or a run error's number, so a status that was
  // not set fails the comparison.
  int status = -1;
  std::string standardOutput;
  std::string standardError;
  // Console writes and standard error writes in the order they happened, which the two separate
  // texts above cannot show.
  std::vector<std::string> events;
  // Holds no value when there is no page at all, as after a header that is too short. An empty
  // text is a page that was opened and got no bytes, so the two outcomes stay apart in a
  // comparison.
  std::optional<std::string> page;
};

// Runs the conversion as the program does, with the hint or without.
Outcome runConversionWith(const std::function<void(FakeFileServices&)>& setUp,
                          bool withHint) {
  // Each call builds its own files, console, process and state, so a run with the hint and a run
  // without it start alike and nothing carries over from one to the other.
  FakeFileServices files;
  // Set before the case's own steps, so that a case can take it away again, as
  // MissingInputInAnUnknownDirectory does by clearing it.
  files.directory = kDirectory;
  setUp(files);
  FakeConsoleHost console;
  testing_support::FakeProcess process;
  // The console records into the process's list, which gives one sequence for both. With a list
  // each, the test could not tell that the hint comes after the last console write.
  console.events = &process.events;
  ProgramState state;
  FailureHint hint;
  // Without the hint the function stays empty, and the run must then leave standard error empty as
  // well.
  if (withHint) {
    // Takes the state by reference, because the hint is made after the conversion has stopped and
    // draws on what it left there, such as the line at hand and the cut under way. It has to be
    // the same object that runConversion gets below.
    hint = [&state](const RunFailure& failure) {
      return failureHint(failure, state);
    };
  }
  Outcome outcome;
  // The conversion and the hint go in as two functions: the first is run, the second is called
  // with the failure if there is one. What comes back is 0 after a normal end and otherwise the
  // number of the run error.
  outcome.status = runSteps(
      Host{files, console, process},
      [&state](Runtime& runtime) { runConversion(runtime, state); }, hint);
  // Joins the two places where the fake console keeps output, so a comparison of two runs covers
  // both. How writes to one fell between writes to the other is not to be seen in this text; the
  // events keep that order.
  outcome.standardOutput = console.outputBytes + console.standardOutput;
  outcome.standardError = process.standardError;
  outcome.events = process.events;
  // Asks for the contents only when the file is there, which leaves the page without a value for
  // runs that stop before the output is opened or fail to create it.
  if (files.exists("FELDOR.HTM")) outcome.page = files.contents("FELDOR.HTM");
  return outcome;
}

// One failure, with the status and the hint it must give. The preparation is a function and not a
// list of files, since many of the failures come from injected errors or from changes made while
// the run is reading. It is called twice for each test, on fresh files, so it must do the same
// both times.
struct HintCase {
  const char* name;
  std::function<void(FakeFileServices&)> setUp;
  // Equal to the number of the run error that ended the run.
  int status;
  std::string hint;  // the line on standard error, without its line end
};

// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// HintCase.
void PrintTo(const HintCase& c, std::ostream* out) {
  *out << c.name;
}

// A setting-up that gives BOOKMARK.HTM these bytes.
std::function<void(FakeFileServices&)> input(std::string bytes) {
  // Copies the bytes into the function, because it is called long after the parameter is gone.
  // They are passed on as they are and not moved out, as the same function prepares both runs of a
  // test and the second needs them too.
  return [bytes](FakeFileServices& files) {
    files.addFile("BOOKMARK.HTM", bytes);
  };
}

// The same, with something more done to the files afterwards.
std::function<void(FakeFileServices&)> input(
    std::string bytes, std::function<void(FakeFileServices&)> more) {
  // The file is added first, so that the further steps can rely on it being there: they link to
  // it, or replace its contents once the run has begun to read it.
  return [bytes, more](FakeFileServices& files) {
    files.addFile("BOOKMARK.HTM", bytes);
    more(files);
  };
}

// The link has a line after it, so the conversion of this input ends normally. A case that uses it
// therefore owes its failure to what it does to the files, and not to the bookmarks.
const std::string kOneLink =
    bookmarkFile({"<DT><A HREF=\"a.htm\">A</A>", "<HR>"});

// The hint for a byte 26 that ended the input on header line `line`.
std::string ctrlZInTheHeader(int line) {
  return "a byte 26 (Ctrl-Z) in line " + std::to_string(line) +
         " of BOOKMARK.HTM ended the input there, within the 15 header lines "
         "that come before the bookmarks; feldor-prepare -o BOOKMARK.HTM "
         "EXPORT leaves such bytes out";
}

// The start of the hint for an input whose lines end in LF alone.
const std::string kNoCrLineEnds =
    "BOOKMARK.HTM has no CR line ends (its lines end in LF alone), so it "
    "reads as one line; convert the export with feldor-prepare -o BOOKMARK.HTM "
    "EXPORT, or give it CR LF line ends ";

// The hint for a folder with FOLDED in its name, on that line.
std::string kFoldedInName(int line) {
  // The word in the name stands after the tag that should have carried it, so the first tag end
  // after it is the one that closes the folder's end tag. In a line ending in "Was FOLDED" and
  // that end tag, nothing is left after it, while the cut needs at least 5 bytes.
  return "the folder on line " + std::to_string(line) +
         " of BOOKMARK.HTM has FOLDED in its name, which was taken as its "
         "mark, so its heading was cut from the \">\" after that word, where "
         "fewer than 5 bytes are left; feldor-prepare -o BOOKMARK.HTM EXPORT "
         "writes FOLDED in names so that it is not taken as the mark";
}

// Why a line too long to hold stopped its read after `read` bytes (in
// words, as the hint writes them), beside what the string space held.
std::string readStopped(std::string_view read, std::string_view beside,
                        std::string_view buffers = "the two files' buffers",
                        std::string_view space = "60,314") {
  // For example, 30,345 bytes read ask for about 60,690, more than the 60,314 there are. With two
  // links of 15,090 bytes in a row, the first line and the 15,086 bytes held from it leave 30,138,
  // and the second needs about 30,180, so it fails at its full length although each link would fit
  // alone.
  std::string cause = "reading it stopped after " + std::string(read) +
                      " bytes, as a line being read needs room for about "
                      "twice the bytes read so far, and that did not fit ";
  // Nothing is held beside the first line of a file, so the phrase is left out for it. The blank
  // at the end keeps the sentence whole in both forms.
  if (!beside.empty()) cause += "beside " + std::string(beside) + " ";
  return cause + "in the " + std::string(space) +
         " bytes of string space left beside " + std::string(buffers);
}

// Ends the hints for long lines without icon data. It starts with its own semicolon, so it can be
// put straight after the cause.
const std::string kKeepsShort =
    "; feldor-prepare -o BOOKMARK.HTM EXPORT keeps lines short enough";

// The end of the hint for a line too long to hold that carries icon data.
const std::string kCarriesIcons =
    "; it carries icon data (ICON=\"data:...\"), which the page does not "
    "use; feldor-prepare -o BOOKMARK.HTM EXPORT drops it, or drop it with: "
    "sed -i -E 's/ ICON=\"[^\"]*\"//g' BOOKMARK.HTM";

// Links over three blocks, the last one cut short in its address.
const std::string kLinksOverBlocks = [] {
  // An empty body gives the header alone, 393 bytes.
  std::string file = bookmarkFile({});
  // Each pass adds a link and its description, 52 bytes together. Thirteen pairs make 1,069 bytes
  // and the fourteenth 1,121, where the loop stops.
  while (file.size() < 1100) {
    file += "<DT><A HREF=\"http://a.example/\">A</A>\r\n<DD>About A\r\n";
  }
  // From 1,121 bytes this adds 23 null bytes. The fixed size makes the total independent of the
  // loop: with the 6 bytes added below it is 1,150, the length that the hint for
  // InputWrittenOverWhileRead names.
  file.resize(1144);
  // The last 6 bytes are the start of a link with no line end. At 1,150 bytes the file takes three
  // reads of up to 512 bytes, so a change made after the first read comes while there is still
  // more to fetch.
  return file + "<DT><A";
}();

// What the hint says after a change of the input, of the run.
const std::string kStoppedOnIt =
    "; the run stopped on what it had read of it then: run feldor again once "
    "BOOKMARK.HTM is written whole";

// The hint for a first line too long to hold, before what it carries.
const std::string kFirstLineTooLong =
    "line 1 of BOOKMARK.HTM is too long to hold: " +
    readStopped("30,600", "", "the input's buffer", "60,842");

// A link line of 15,090 bytes, most of them its title.
const std::string kLongTitle =
    "<DT><A HREF=\"a\">" + std::string(15070, 't') + "</A>";

// Has no members: what a test needs comes from its parameter and from the fakes made in
// runConversionWith.
class FailureHintTest : public testing::TestWithParam<HintCase> {};

// Runs each case twice, with the hint and without, and compares the two. That shows the hint adds
// its one line to standard error and leaves the console output and the page as they were, even for
// a run that stopped halfway through the page.
TEST_P(FailureHintTest, WritesOneLineAfterAnUnchangedRun) {
  const HintCase& c = GetParam();
  const Outcome with = runConversionWith(c.setUp, true);
  const Outcome without = runConversionWith(c.setUp, false);

  EXPECT_EQ(with.status, c.status);
  // The case gives the text alone. The program's name in front and the line end behind are the
  // same for each hint and are added here, which also makes sure that there is just one line.
  EXPECT_EQ(with.standardError, "feldor: " + c.hint + "\n");
  // Looks at the last event as a whole, so a console write after the hint, or a hint written in
  // two parts, would fail here although the texts above agree.
  EXPECT_EQ(with.events.back(), "err:" + with.standardError)
      << "the hint is the last thing written";
  // Compared with the other run and not with a fixed text, since how many progress lines come
  // before the failure differs from case to case.
  EXPECT_EQ(with.standardOutput, without.standardOutput);
  EXPECT_EQ(with.page, without.page);
  // Shows that the line checked above comes from the hint alone and from no other part of the run.
  EXPECT_EQ(without.standardError, "");
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureHintTest,
                         testing::Values(
                             HintCase{
                                 "LfFileEndsInTheHeader",
                                 input(lfFile("<HR>\n")), kInputPastEndOfFile,
                                 kNoCrLineEnds +
                                     "with: sed -i 's/$/\\r/' BOOKMARK.HTM"},
                             HintCase{
                                 "LfFileTooLongToHold",
                                 input(lfFile(std::string(40000, 'x') + "\n")),
                                 kOutOfStringSpace,
                                 kNoCrLineEnds +
                                     "with: sed -i 's/$/\\r/' BOOKMARK.HTM"},
                             HintCase{
                                 "LfFileWithIcons",
                                 input(lfFile(kIconLink + "\n")),
                                 kOutOfStringSpace,
                                 kNoCrLineEnds +
                                     "and drop its icon data with: sed -i -E "
                                     "'s/ ICON=\"[^\"]*\"//g; s/$/\\r/' "
                                     "BOOKMARK.HTM"},
                             // Lines that end in CR LF, the first too long:
                             // no LF has been read, nor any CR.
                             HintCase{
                                 "FirstLineTooLongWithIcons",
                                 input("<!DOCTYPE x " + kIconLink.substr(32) +
                                       "\r\n" + header()),
                                 kOutOfStringSpace,
                                 kFirstLineTooLong + kCarriesIcons},
                             HintCase{"NoLineEndAndTooLong",
                                      input(std::string(40000, 'x')),
                                      kOutOfStringSpace,
                                      kFirstLineTooLong +
                                          "; feldor-prepare -o BOOKMARK.HTM "
                                          "EXPORT keeps lines short "
                                          "enough"},
                             HintCase{"OneByteAndNoLineEnd", input("a"),
                                      kInputPastEndOfFile,
                                      "BOOKMARK.HTM ends after 1 of the 15 "
                                      "header lines that come before the "
                                      "bookmarks: it has no line end at "
                                      "all; feldor-prepare -o BOOKMARK.HTM "
                                      "EXPORT gives an export a header "
                                      "of 15 lines"},
                             HintCase{
                                 "OneLineEndingInCr", input("a\r"),
                                 kInputPastEndOfFile,
                                 "BOOKMARK.HTM ends after 1 of the 15 "
                                 "header lines that come before the "
                                 "bookmarks; feldor-prepare -o BOOKMARK.HTM "
                                 "EXPORT gives an export a header "
                                 "of 15 lines"},
                             // Too long to read: beside the line before it.
                             HintCase{"LineTooLong",
                                      input(bookmarkFile({"<HR>", kPlainLink})),
                                      kOutOfStringSpace,
                                      "line 17 of BOOKMARK.HTM is too long to "
                                      "hold: " +
                                          readStopped("30,345",
                                                      "line 16 before it (4 "
                                                      "bytes)") +
                                          kKeepsShort},
                             HintCase{"LineTooLongWithIcons",
                                      input(bookmarkFile({"<HR>", "<HR>",
                                                          kIconLink})),
                                      kOutOfStringSpace,
                                      "line 18 of BOOKMARK.HTM is too long to "
                                      "hold: " +
                                          readStopped("30,345",
                                                      "line 17 before it (4 "
                                                      "bytes)") +
                                          kCarriesIcons},
                             // Two links of 15,090 bytes in a row: the
                             // second does not fit beside the first and its
                             // rest.
                             HintCase{"TwoLongLinksInARow",
                                      input(bookmarkFile({"<HR>", kLongTitle,
                                                          kLongTitle})),
                                      kOutOfStringSpace,
                                      "line 18 of BOOKMARK.HTM is too long to "
                                      "hold: " +
                                          readStopped(
                                              "15,090",
                                              "line 17 before it (15,090 "
                                              "bytes) and the texts the rules "
                                              "still held (15,086 bytes)") +
                                          kKeepsShort},
                             // Read whole, too long for the copies its rule
                             // makes.
                             HintCase{"HeadingTooLong",
                                      input(bookmarkFile({"<DT><H3 FOLDED>" +
                                                              std::string(16000,
                                                                          'f') +
                                                              "</H3>",
                                                          "<DD>", "<DL><p>"})),
                                      kOutOfStringSpace,
                                      "line 16 of BOOKMARK.HTM is too long to "
                                      "hold: the heading rule holds this "
                                      "heading line of 16,020 bytes and up to "
                                      "three copies of its name of 16,000 "
                                      "bytes at once (the name, and the "
                                      "heading made of it in two steps), and "
                                      "string space had 12,276 of its 61,370 "
                                      "bytes left when it needed 16,028 "
                                      "more" +
                                          kKeepsShort},
                             HintCase{"CentredLineTooLong",
                                      input(bookmarkFile(
                                          {"<DT><H3 FOLDED>F</H3>", "<DD>",
                                           "<DT>" + std::string(16000, 'c')})),
                                      kOutOfStringSpace,
                                      "line 18 of BOOKMARK.HTM is too long to "
                                      "hold: the rule for the second line "
                                      "after a folder line holds this line of "
                                      "16,004 bytes and up to three copies of "
                                      "the 16,000 bytes after its first "
                                      "\">\" at once (that text, and the "
                                      "centred line made of it in two steps), "
                                      "and string space had 12,296 of its "
                                      "61,370 bytes left when it needed "
                                      "16,020 more" +
                                          kKeepsShort},
                             HintCase{"LinkTooLong",
                                      input(bookmarkFile(
                                          {"<DT><A HREF=\"a.htm\">" +
                                               std::string(25000, 't') + "</A>",
                                           "<DD>d"})),
                                      kOutOfStringSpace,
                                      "line 16 of BOOKMARK.HTM is too long to "
                                      "hold: the link rule holds this link "
                                      "line of 25,024 bytes and up to two "
                                      "copies of the 25,020 bytes it keeps of "
                                      "it at once (its anchor tag with the "
                                      "rest of the line, and the two joined), "
                                      "and string space had 10,264 of its "
                                      "61,370 bytes left when it needed "
                                      "25,022 more" +
                                          kKeepsShort},
                             HintCase{"DescriptionTooLong",
                                      input(bookmarkFile(
                                          {"<DT><A HREF=\"a.htm\">A</A>",
                                           "<DD>" + std::string(21000, 'd')})),
                                      kOutOfStringSpace,
                                      "line 17 of BOOKMARK.HTM is too long to "
                                      "hold: the link rule holds this "
                                      "description line of 21,004 bytes and "
                                      "up to two copies of the 21,000 bytes "
                                      "of its description at once (the text "
                                      "after its first \">\", and \" - \" "
                                      "joined before it), and string space "
                                      "had 18,280 of its 61,370 bytes left "
                                      "when it needed 21,006 more" +
                                          kKeepsShort},
                             HintCase{
                                 "PlainLineTooLong",
                                 input(bookmarkFile({std::string(31000, 'p')})),
                                 kOutOfStringSpace,
                                 "line 16 of BOOKMARK.HTM is too long to "
                                 "hold: " +
                                     readStopped("30,345",
                                                 "line 15 before it (37 "
                                                 "bytes)") +
                                     kKeepsShort},
                             HintCase{
                                 "CtrlZEndsTheInputAfterALink",
                                 input(bookmarkFile(
                                     {"<HR>", "<DT><A HREF=\"a.htm\">A</A>\x1a",
                                      "<DD>x"})),
                                 kInputPastEndOfFile,
                                 "a byte 26 (Ctrl-Z) in line 17 of "
                                 "BOOKMARK.HTM ended the "
                                 "input there, where a heading or a link still "
                                 "needs the line "
                                 "after it; feldor-prepare -o BOOKMARK.HTM "
                                 "EXPORT leaves such "
                                 "bytes out"},
                             HintCase{"CtrlZBeforeAnyLineEnd",
                                      input("ab\x1a"
                                            "cd\r\n" +
                                            header()),
                                      kInputPastEndOfFile, ctrlZInTheHeader(1)},
                             HintCase{"CtrlZStartingALineOfTheHeader",
                                      input("a\r\nb\r\n\x1a" + header()),
                                      kInputPastEndOfFile, ctrlZInTheHeader(3)},
                             // The last header line, and the first after the
                             // header.
                             HintCase{
                                 "CtrlZStartingTheLastHeaderLine",
                                 input(
                                     header().substr(0,
                                                     header().rfind("<DT><A")) +
                                     "\x1a"),
                                 kInputPastEndOfFile, ctrlZInTheHeader(15)},
                             HintCase{
                                 "CtrlZInTheFirstLineAfterTheHeader",
                                 input(
                                     bookmarkFile(
                                         {"<DT><A HREF=\"a.htm\">A</A>\x1a"})),
                                 kInputPastEndOfFile,
                                 "a byte 26 (Ctrl-Z) in line 16 of "
                                 "BOOKMARK.HTM ended the "
                                 "input there, where a heading or a link "
                                 "still needs the line "
                                 "after it; feldor-prepare -o BOOKMARK.HTM "
                                 "EXPORT leaves such "
                                 "bytes out"},
                             HintCase{
                                 "TitleHoldingFolded",
                                 input(
                                     bookmarkFile({"<HR>",
                                                   "<DT><A HREF=\"f.htm\">How "
                                                   "FOLDED "
                                                   "paper works</A>",
                                                   "<DD>", "<DL><p>"})),
                                 kIllegalFunctionCall,
                                 "the bookmark on line 17 of BOOKMARK.HTM "
                                 "holds FOLDED (in its "
                                 "title or address), so it was taken as a "
                                 "folder heading, "
                                 "which it cannot be cut as; "
                                 "feldor-prepare -o BOOKMARK.HTM "
                                 "EXPORT writes FOLDED in titles so "
                                 "that it is not taken "
                                 "as the mark"},
                             // A folder not prepared, FOLDED in its name: at
                             // its end, and first in a tag in lower case.
                             HintCase{"FolderNameHoldingFolded",
                                      input(bookmarkFile(
                                          {"<HR>",
                                           "<DT><H3 ADD_DATE=\"1\">Was "
                                           "FOLDED</H3>",
                                           "<DD>", "<DL><p>"})),
                                      kIllegalFunctionCall, kFoldedInName(17)},
                             HintCase{
                                 "FolderNameHoldingFoldedAmidIt",
                                 input(bookmarkFile({"<dt><h3>FOLDED maps</h3>",
                                                     "<DD>", "<DL><p>"})),
                                 kIllegalFunctionCall, kFoldedInName(16)},
                             HintCase{"FolderNameHoldingHref",
                                      input(bookmarkFile(
                                          {"<DT><H3 ADD_DATE=\"1\">Notes on "
                                           "HREF</H3>",
                                           "<DD>x"})),
                                      kIllegalFunctionCall,
                                      "the folder on line 16 of BOOKMARK.HTM "
                                      "holds HREF in its "
                                      "name, so it was taken as a link, which "
                                      "it cannot be cut as "
                                      "(it has no \"<A\"); feldor-prepare "
                                      "-o BOOKMARK.HTM EXPORT "
                                      "writes HREF in names so that it is not "
                                      "taken as the mark"},
                             HintCase{
                                 "LowerCaseAnchor",
                                 input(bookmarkFile({"<DT><a "
                                                     "HREF=\"a.htm\">A</a>",
                                                     "<DD>x"})),
                                 kIllegalFunctionCall,
                                 "the link on line 16 of BOOKMARK.HTM has HREF "
                                 "but its anchor "
                                 "is in lower case (\"<a\"), which is not seen "
                                 "as one; "
                                 "feldor-prepare -o BOOKMARK.HTM EXPORT writes "
                                 "the tags in "
                                 "capitals"},
                             HintCase{"MissingInput",
                                      [](FakeFileServices&) {}, kFileNotFound,
                                      "there is no BOOKMARK.HTM (in any letter "
                                      "case) in "
                                      "/home/ann/bookmarks; run feldor in the "
                                      "directory that holds "
                                      "your bookmark file"},
                             HintCase{"MissingInputInAnUnknownDirectory",
                                      [](FakeFileServices& files) {
                                        // Undoes the directory that runConversionWith has just
                                        // set. With no directory to name, the hint has to speak of
                                        // the current one.
                                        files.directory.clear();
                                      },
                                      kFileNotFound,
                                      "there is no BOOKMARK.HTM (in any letter "
                                      "case) in the current "
                                      "directory; run feldor in the directory "
                                      "that holds your "
                                      "bookmark file"},
                             // The folder cannot be read to look for the
                             // file in another letter case: said, with why.
                             HintCase{"MissingInputInAnUnreadFolder",
                                      [](FakeFileServices& files) {
                                        // The file is missing here as well, and the status is the
                                        // same as for a plain missing file. What changes is the
                                        // hint: it cannot say that no spelling of the name exists,
                                        // so it tells that the folder was not read and why.
                                        files.directoryUnread =
                                            HostFailureKind::Denied;
                                      },
                                      kFileNotFound,
                                      "there is no file named BOOKMARK.HTM "
                                      "in /home/ann/bookmarks, and the folder "
                                      "could not be read to look for one in "
                                      "another letter case: Permission "
                                      "denied; name your bookmark file "
                                      "BOOKMARK.HTM, or let feldor read the "
                                      "folder"},
                             HintCase{"EmptyInput", input(""),
                                      kInputPastEndOfFile,
                                      "BOOKMARK.HTM is empty: a bookmark file "
                                      "starts with 15 header "
                                      "lines"},
                             HintCase{"FourteenHeaderLines",
                                      input(header().substr(0, header().rfind(
                                                                   "<DT><A"))),
                                      kInputPastEndOfFile,
                                      "BOOKMARK.HTM ends after 14 of the 15 "
                                      "header lines that come "
                                      "before the bookmarks; feldor-prepare "
                                      "-o BOOKMARK.HTM EXPORT "
                                      "gives an export a header of 15 lines"},
                             HintCase{"EndAfterALink",
                                      input(bookmarkFile(
                                          {"<HR>",
                                           "<DT><A HREF=\"a.htm\">A</A>"})),
                                      kInputPastEndOfFile,
                                      "BOOKMARK.HTM ends right after line 17, "
                                      "where a heading or a "
                                      "link still needs the line after it"},
                             HintCase{"EndInsideAHeading",
                                      input(bookmarkFile(
                                          {"<DT><H3 FOLDED>Tools</H3>",
                                           "<DD>d"})),
                                      kInputPastEndOfFile,
                                      "BOOKMARK.HTM ends right after line 17, "
                                      "where a heading or a "
                                      "link still needs the line after it"},
                             HintCase{"HeadingWithFourBytesAfterItsTagEnd",
                                      input(bookmarkFile(
                                          {"<HR>", "<DT><H3 FOLDED>ab/H"})),
                                      kIllegalFunctionCall,
                                      "the heading on line 17 of BOOKMARK.HTM "
                                      "has fewer than 5 "
                                      "bytes after the \">\" that follows "
                                      "FOLDED (its name and "
                                      "\"</H3>\")"},
                             // A folder is no bookmark, whatever link its line
                             // holds.
                             HintCase{
                                 "HeadingHoldingALinkWithFourBytesAfterItsTagEn"
                                 "d",
                                 input(bookmarkFile({"<HR>",
                                                     "<DT><A "
                                                     "HREF=\"a.htm\"><H3 "
                                                     "FOLDED>ab/H"})),
                                 kIllegalFunctionCall,
                                 "the heading on line 17 of BOOKMARK.HTM has "
                                 "fewer than 5 "
                                 "bytes after the \">\" that follows FOLDED "
                                 "(its name and "
                                 "\"</H3>\")"},
                             HintCase{
                                 "LinkWithoutAnchorStart",
                                 input(bookmarkFile({"<DT>HREF=\"a.htm\">A"})),
                                 kIllegalFunctionCall,
                                 "the link on line 16 of BOOKMARK.HTM has HREF "
                                 "but no \"<A\""},
                             HintCase{
                                 "LinkWithoutClosingQuote",
                                 input(bookmarkFile(
                                     {"<HR>", "<DT><A HREF=\"a.htm>A</A>"})),
                                 kIllegalFunctionCall,
                                 "the link on line 17 of BOOKMARK.HTM has "
                                 "no closing double "
                                 "quote after its address"},
                             // With "<A" first on the line the cut itself is
                             // empty, and it is the search for the tag's end
                             // that fails.
                             HintCase{
                                 "LinkStartingTheLineWithoutClosingQuote",
                                 input(bookmarkFile({"<A HREF=\"a.htm>A</A>"})),
                                 kIllegalFunctionCall,
                                 "the link on line 16 of BOOKMARK.HTM has no "
                                 "closing double "
                                 "quote after its address"},
                             // The line that opens a folder's list is tested as
                             // a link only, whatever else it holds.
                             HintCase{"LinkOnTheListLineHoldingAShortHeading",
                                      input(bookmarkFile(
                                          {"<DT><H3 FOLDED>Tools</H3>",
                                           "<DD>d", "<DL><p>HREF FOLDED>ab"})),
                                      kIllegalFunctionCall,
                                      "the link on line 18 of BOOKMARK.HTM has "
                                      "HREF but no \"<A\""},
                             // Another program cuts the input after its
                             // first block: the run ends on a link cut
                             // short, and the hint names the cut.
                             HintCase{"InputCutWhileRead",
                                      input(kLinksOverBlocks,
                                            [](FakeFileServices& files) {
                                              // The change is tied to the first read and not to a
                                              // time, so it comes at the same point in each run:
                                              // 512 bytes have been handed over and the rest is
                                              // still to be fetched.
                                              files.changeAfterRead(
                                                  1, [](FakeFileServices& f) {
                                                    // The 512 bytes already read are the header's 393,
                                                    // two links with their descriptions at 52 bytes
                                                    // each, and 15 bytes of a third link. That link now
                                                    // ends just inside its address, without a closing
                                                    // quote, and cannot be cut. The hint must name the
                                                    // cut file as the cause and not the missing quote.
                                                    f.rewrite(
                                                        "BOOKMARK.HTM",
                                                        kLinksOverBlocks.substr(
                                                            0, 300));
                                                  });
                                            }),
                                      kIllegalFunctionCall,
                                      "BOOKMARK.HTM was cut while it was "
                                      "read: 512 bytes of it had been read, "
                                      "and it is now 300 bytes long" +
                                          kStoppedOnIt},
                             // Written over meanwhile at its own length: its
                             // last line is now one the rules cannot cut.
                             HintCase{"InputWrittenOverWhileRead",
                                      input(kLinksOverBlocks,
                                            [](FakeFileServices& files) {
                                              // The counterpart of the case above: the length
                                              // stays as it was, so a comparison of lengths would
                                              // find nothing, and the hint has to know of the
                                              // change by the writing itself.
                                              files.changeAfterRead(
                                                  1, [](FakeFileServices& f) {
                                                    // A copy, because the constant serves as the
                                                    // starting contents again in the second run.
                                                    std::string other =
                                                        kLinksOverBlocks;
                                                    // Takes off the 6 bytes of the unfinished link, to
                                                    // make room for as many others.
                                                    other.resize(other.size() -
                                                                 6);
                                                    // Six bytes again, so the file keeps its 1,150. The
                                                    // last line now has HREF but no anchor start, which
                                                    // ends the run with an illegal function call.
                                                    // Without the note of the change, the hint would
                                                    // blame a link that the user may not find in the
                                                    // file.
                                                    f.rewrite("BOOKMARK.HTM",
                                                              other + "HREF=x");
                                                  });
                                            }),
                                      kIllegalFunctionCall,
                                      "BOOKMARK.HTM changed while it was "
                                      "read: it was written meanwhile, its "
                                      "length still 1,150 bytes" +
                                          kStoppedOnIt},
                             HintCase{"InputNotReadable",
                                      [](FakeFileServices& files) {
                                        // No input is added, as the open itself is made to fail.
                                        // The reason given decides the outcome: a denied open is a
                                        // path or file access error that names the host's message,
                                        // where a file that is not there gives file not found and
                                        // advice on where to run.
                                        files.failNth(Call::OpenRead, 1,
                                                      HostFailureKind::Denied);
                                      },
                                      kPathFileAccessError,
                                      "cannot open BOOKMARK.HTM in "
                                      "/home/ann/bookmarks for "
                                      "reading: Permission denied"},
                             HintCase{"ReadFails",
                                      input(kOneLink,
                                            [](FakeFileServices& files) {
                                              files.failNth(
                                                  Call::Read, 1,
                                                  HostFailureKind::DeviceFault);
                                            }),
                                      kDeviceIoError,
                                      "cannot read line 1 of BOOKMARK.HTM: "
                                      "Input/output error"},
                             HintCase{
                                 "ReadOnlyOutput",
                                 input(kOneLink,
                                       [](FakeFileServices& files) {
                                         // The page is there already but cannot be written, so the
                                         // hint speaks of opening it for writing. OutputNotCreated
                                         // has the other wording, for a page that does not exist
                                         // yet.
                                         files.addFile(
                                             "FELDOR.HTM", "old",
                                             FakeFileServices::Kind::ReadOnly);
                                       }),
                                 kPathFileAccessError,
                                 "cannot open FELDOR.HTM in "
                                 "/home/ann/bookmarks for writing: "
                                 "Permission denied"},
                             HintCase{"OutputHeldByAnotherRun",
                                      input(kOneLink,
                                            [](FakeFileServices& files) {
                                              // The page has to exist for this case, since the
                                              // failure set below is for opening it and not for
                                              // creating it.
                                              files.addFile("FELDOR.HTM",
                                                            "old");
                                              // A file held by another program ends the run with
                                              // permission denied, while a host refusal in the
                                              // cases above gives a path or file access error. The
                                              // hint differs to match: waiting for the other run
                                              // helps here, and changing the file's permissions
                                              // would not.
                                              files.failNextOn(
                                                  "FELDOR.HTM", Call::OpenWrite,
                                                  HostFailureKind::Held);
                                            }),
                                      kPermissionDenied,
                                      "FELDOR.HTM in /home/ann/bookmarks is "
                                      "held by another "
                                      "program (another feldor run writing "
                                      "it?); run feldor again "
                                      "once that one has ended"},
                             HintCase{"OutputIsALinkToTheInput",
                                      input(kOneLink,
                                            [](FakeFileServices& files) {
                                              // Both names now lead to one file. Emptying the
                                              // output for a new page would empty the input with
                                              // it, so the run has to stop before it writes. The
                                              // status is the same as for a held file, and only
                                              // the hint tells the user which of the two it was.
                                              files.addLink("FELDOR.HTM",
                                                            "BOOKMARK.HTM");
                                            }),
                                      kPermissionDenied,
                                      "FELDOR.HTM in /home/ann/bookmarks is "
                                      "the same file as "
                                      "BOOKMARK.HTM (a link to it), so writing "
                                      "the page would "
                                      "destroy BOOKMARK.HTM; remove FELDOR.HTM "
                                      "and run feldor "
                                      "again"},
                             HintCase{"OutputNotCreated",
                                      input(kOneLink,
                                            [](FakeFileServices& files) {
                                              // There is no page beforehand, so the run has to
                                              // create it, and it is that call which is refused.
                                              // No page exists afterwards, in either of the two
                                              // runs.
                                              files.failNth(
                                                  Call::Create, 1,
                                                  HostFailureKind::Denied);
                                            }),
                                      kPathFileAccessError,
                                      "cannot create FELDOR.HTM in "
                                      "/home/ann/bookmarks: Permission "
                                      "denied"},
                             HintCase{"DiskFull",
                                      input(kOneLink,
                                            [](FakeFileServices& files) {
                                              // Here the host reports a reason, and the hint
                                              // repeats its message. In the next case there is
                                              // none to repeat.
                                              files.failNth(
                                                  Call::Write, 1,
                                                  HostFailureKind::NoSpace);
                                            }),
                                      kDiskFull,
                                      "cannot write FELDOR.HTM: No space left "
                                      "on device"},
                             HintCase{"DiskTookPartOfAWrite",
                                      input(kOneLink,
                                            [](FakeFileServices& files) {
                                              // The first write takes 3 bytes and reports no
                                              // failure, so a run that looked only for failures
                                              // would go on with a page that lacks bytes. A short
                                              // write has to count as a full disk, and the hint
                                              // explains it in words of its own.
                                              files.acceptPartOfWrite(1, 3);
                                            }),
                                      kDiskFull,
                                      "cannot write FELDOR.HTM: the disk took "
                                      "only part of the page "
                                      "(disk full)"},
                             HintCase{"OutputNotClosed",
                                      input(kOneLink,
                                            [](FakeFileServices& files) {
                                              // With the page there beforehand, the run opens it
                                              // and does not create it.
                                              files.addFile("FELDOR.HTM");
                                              // The failure is set for this file by name, since
                                              // the input is closed too and a failure set on the
                                              // first close of the run could fall on either of
                                              // them. An error at the close still fails the run,
                                              // although each write before it had succeeded.
                                              files.failNextOn(
                                                  "FELDOR.HTM", Call::Close,
                                                  HostFailureKind::DeviceFault);
                                            }),
                                      kDeviceIoError,
                                      "cannot close FELDOR.HTM: Input/output "
                                      "error"}),
                         [](const testing::TestParamInfo<HintCase>& tested) {
                           // gtest makes the test's name from this, so each case's name has to be
                           // unique in the table and may hold only letters, digits and
                           // underscores.
                           return tested.param.name;
                         });

// The header of this input holds a folder and a bookmark that are skipped, and still nothing is
// said of them: the hint function is for failures only. runConversionWithHint, which other tests
// below call, does note them after a normal end.
TEST(FailureHintRunTest, SuccessfulRunWritesNothingToStandardError) {
  const Outcome outcome = runConversionWith(input(kOneLink), true);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.standardError, "");
}

// Needs no input file: a missing one is the quickest failure, and the order of the last events is
// what counts here.
TEST(FailureHintRunTest, HintComesAfterTheKeyPrompt) {
  FakeFileServices files;
  FakeConsoleHost console;
  testing_support::FakeProcess process;
  console.events = &process.events;
  // With both input and output at a console the run waits for a key before it ends. In the other
  // tests these stay as the fakes set them, and the output is taken as redirected.
  process.inputIsConsole = console.isConsole = true;
  ProgramState state;

  runSteps(
      Host{files, console, process},
      [&state](Runtime& runtime) { runConversion(runtime, state); },
      [&state](const RunFailure& failure) {
        return failureHint(failure, state);
      });

  const std::vector<std::string>& events = process.events;
  // Stops the test when there are fewer than three events, since the indexes below would otherwise
  // run below zero and wrap around.
  ASSERT_GE(events.size(), 3u);
  // The last three events in turn: the wait for the key, the line end that finishes the prompt's
  // line, and the hint. Written any earlier, the hint would stand in the middle of the prompt's
  // line or before it.
  EXPECT_EQ(events[events.size() - 3], "key");
  EXPECT_EQ(events[events.size() - 2], "out:\r\n");
  // A search backwards from position 0 can match only at the very start, so a result of 0 means
  // that the event begins with this text. The rest of the hint is checked by the cases above.
  EXPECT_EQ(events.back().rfind("err:feldor: there is no BOOKMARK.HTM", 0), 0u)
      << events.back();
  // While the key was waited for, a signal ending the run would have ended
  // the prompt's line and written the same hint; afterwards nothing.
  EXPECT_EQ("|" + process.standardError, "|" + process.noteAtKey.substr(3));
  // The note has two parts with a bar between them: what a signal would have written to end the
  // prompt's line, here CR LF, and after it what would have gone to standard error.
  EXPECT_EQ(process.noteAtKey.substr(0, 3), "\r\n|");
  // Both parts are empty once the run has written them itself, so a signal that comes late does
  // not write the hint a second time.
  EXPECT_EQ(process.endingNote, "|");
}

// A page whose kind could not be told is written without its locks: said
// last, after a normal end and after a failure alike.
TEST(FailureHintRunTest, PageWithoutItsLocksIsSaidLast) {
  // Ends in its own line end, because it is added after another complete line and must not run
  // into it.
  const std::string unlocked =
      "feldor: FELDOR.HTM was written without the locks that keep another "
      "run from writing it at the same time: what kind of file it is could "
      "not be told (Input/output error)\n";
  // The text that standard error has without the note is kept apart, so each input can be run with
  // and without the cause of the note and the same text checked both times.
  struct Case {
    const char* name;
    std::string input;
    std::string before;  // what standard error holds before the note
  };
  const Case cases[] = {
      {"NormalEnd", bookmarkFile({"<HR>"}),
       "feldor: 1 bookmark and 1 folder are in the first 15 lines, which are "
       "skipped unseen as the file's header (first at line 13); "
       "feldor-prepare -o BOOKMARK.HTM EXPORT gives the file a header of "
       "exactly 15 lines\n"},
      {"Failure", bookmarkFile({"<DT><A HREF=\"a.htm\">A</A>"}),
       "feldor: BOOKMARK.HTM ends right after line 16, where a heading or a "
       "link still needs the line after it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run without the cause comes first and shows that the note is missing then, so the second
    // run proves that it is this setting which brings it about.
    for (const bool untold : {false, true}) {
      FakeFileServices files;
      files.addFile("BOOKMARK.HTM", c.input);
      // Only the telling of the file's kind fails. The page is still written and the status
      // unchanged; the run merely goes on without the locks, and the reason given here is the one
      // quoted in brackets.
      if (untold) files.kindUntold = HostFailureKind::DeviceFault;
      FakeConsoleHost console;
      testing_support::FakeProcess process;
      ProgramState state;
      // Goes through the program's own entry and not through runSteps with failureHint, since the
      // notes for a normal end and for the locks are not part of failureHint.
      runConversionWithHint(Host{files, console, process}, state);
      // Compares the whole of standard error, so the order is checked as well: the note has to
      // come after the other line.
      EXPECT_EQ(process.standardError, c.before + (untold ? unlocked : ""));
    }
  }
}

// Out of memory before the input is opened (the first progress line's
// write to redirected standard output finds none) and at its open (no
// string space is left for the input's buffer).
TEST(FailureHintRunTest, OutOfMemoryWhetherOrNotTheInputWasOpened) {
  // The last field tells the cases apart, as status and message are the same for both: no input
  // was opened in the first, and one was in the second.
  struct Case {
    const char* name;
    bool consoleRunsOut;
    int stringSpace;
    std::size_t opened;  // inputs opened
  };
  // Each case takes away one resource and leaves the other. With the full string space only the
  // console can run out; with a string space of 0 the console works, the input is opened, and
  // there is no room for its buffer.
  for (const Case& c :
       {Case{"BeforeTheInputOpens", true, StringSpace::kFullCapacity, 0},
        Case{"AtTheInputsOpen", false, 0, 1}}) {
    SCOPED_TRACE(c.name);
    FakeFileServices files;
    // The input is there in both cases, so the run cannot end as file not found instead.
    files.addFile("BOOKMARK.HTM", kOneLink);
    FakeConsoleHost console;
    console.outputRunsOutOfMemory = c.consoleRunsOut;
    console.tick = std::chrono::seconds(1);  // each line end writes out
    testing_support::FakeProcess process;
    int status = -1;
    {
      // The capacity holds for this block alone. The state is declared after it and so is
      // destroyed before it, while the small string space is still in force, and the next case
      // starts from the usual one.
      ScopedStringSpace space(c.stringSpace);
      ProgramState state;
      status = runConversionWithHint(Host{files, console, process}, state);
    }
    // Even the missing buffer counts as out of memory and not as out of string space, which is
    // kept for lines and texts that are too long. A hint about a long line would mislead here, as
    // no line has been read.
    EXPECT_EQ(status, kOutOfMemory);
    EXPECT_EQ(process.standardError,
              "feldor: there was not enough memory to go on\n");
    EXPECT_EQ(files.count(Call::OpenRead), c.opened);
    // Both failures come before the output's turn, so no page may have been created.
    EXPECT_FALSE(files.exists("FELDOR.HTM"));
  }
}

// With more string space than a text can take, a line runs into the most
// bytes a text holds.
TEST(FailureHintRunTest, LineLongerThanATextHolds) {
  FakeFileServices files;
  files.addFile("BOOKMARK.HTM",
                bookmarkFile({"<HR>", std::string(40000, 'x')}));
  FakeConsoleHost console;
  testing_support::FakeProcess process;
  int status = -1;
  {
    // Declared before the state, which is therefore gone before the usual capacity returns.
    ScopedStringSpace space(200000);
    ProgramState state;
    status = runConversionWithHint(Host{files, console, process}, state);
  }
  // The status is the same as when string space runs out, so only the hint can tell the user which
  // limit was met.
  EXPECT_EQ(status, kOutOfStringSpace);
  EXPECT_EQ(process.standardError,
            "feldor: line 17 of BOOKMARK.HTM is too long to hold: it has more "
            "than 32,767 bytes, the most a line can hold" +
                kKeepsShort + "\n");
}

// An error the hints have no words of their own for is named by its number
// and its message; the input was never opened.
TEST(FailureHintRunTest, AnyOtherErrorIsNamedWithItsMessage) {
  // Left empty, since the step below raises its error without opening a file.
  FakeFileServices files;
  FakeConsoleHost console;
  testing_support::FakeProcess process;
  ProgramState state;

  // Any step may fail, not just a conversion: this one raises an overflow straight away. The hint
  // function has no case for it and falls back to the number, 6, and the error's message. The
  // status is that number too.
  const int status = runSteps(
      Host{files, console, process}, [](Runtime&) { raiseRunError(kOverflow); },
      [&state](const RunFailure& failure) {
        return failureHint(failure, state);
      });

  EXPECT_EQ(status, kOverflow);
  EXPECT_EQ(process.standardError,
            "feldor: the run stopped with error 6 (Overflow); see feldor(1)\n");
}

// Line numbers go on past 2^32, in the hints as everywhere.
TEST(FailureHintRunTest, LineNumbersPastTwoToTheThirtyTwo) {
  // The records are filled in by hand, because a file with so many lines cannot be read in a test.
  // Here failureHint gets the input's record as a third argument, where the other tests let it
  // work from the failure alone.
  FakeFileServices files;
  ChannelTable channels(files);
  ChannelRecord input;
  input.name = "BOOKMARK.HTM";
  // This is 2^32 + 21. A number held in 32 bits would come out as 21, which looks like an ordinary
  // line and would go unnoticed with a smaller test value.
  input.linesRead = 4294967317;
  // Without a CR seen, the record would be that of a file whose lines end in LF alone, for which
  // there is a hint of its own.
  input.carriageReturnSeen = true;
  ProgramState state;
  // Four bytes follow the tag end after FOLDED, one fewer than the heading rule needs, so the
  // wording about fewer than 5 bytes fits this line.
  state.currentLine = ByteString::literal("<DT><H3 FOLDED>ab/H");

  // An illegal function call does not say what was being cut. The state notes the cut under way,
  // and from it and the line at hand the hint can tell a heading from a link.
  state.cutUnderWay = RuleCut::HeadingText;
  const RunError cut(kIllegalFunctionCall, ErrorAddress{});
  // Returned without a line end; in the tests that run the program, standard error shows one after
  // the same text, so it is added when the hint is written.
  EXPECT_EQ(failureHint(RunFailure(cut, channels, ""), state, input),
            "feldor: the heading on line 4294967317 of BOOKMARK.HTM has fewer "
            "than 5 bytes after the \">\" that follows FOLDED (its name and "
            "\"</H3>\")");
  state.cutUnderWay = RuleCut::None;

  // The end of the input is reported by the last line that was read, so the number is that of
  // linesRead itself.
  const RunError ended(kInputPastEndOfFile, ErrorAddress{});
  EXPECT_EQ(failureHint(RunFailure(ended, channels, ""), state, input),
            "feldor: BOOKMARK.HTM ends right after line 4294967317, where a "
            "heading or a link still needs the line after it");
  // One more than the lines read: the byte 26 stood in a line that was begun and not finished. It
  // was unset in the call before. Once set, the same error gets another hint, as the file may well
  // go on after that byte.
  input.endOfTextLine = 4294967318;
  EXPECT_EQ(failureHint(RunFailure(ended, channels, ""), state, input),
            "feldor: a byte 26 (Ctrl-Z) in line 4294967318 of BOOKMARK.HTM "
            "ended the input there, where a heading or a link still needs the "
            "line after it; feldor-prepare -o BOOKMARK.HTM EXPORT leaves such "
            "bytes out");
}

// The input as opened under another name (found in another letter case)
// is named as it is spelt, as one word of the command: bare when it holds
// only letters, digits and . _ - /, else in single quotes, with a quote in
// it written '\''.
struct OpenedNameCase {
  // Used as the test's name, so it keeps to letters and digits while the two texts hold the bytes
  // under test.
  const char* name;
  // The name as the files report it. The hint shows it unchanged at its start, where no shell
  // reads it.
  std::string opened;
  // The same name as it must stand at the end of the sed command, ready to be pasted into a shell.
  std::string word;
};

void PrintTo(const OpenedNameCase& c, std::ostream* out) {
  *out << c.name;
}

// Needs no members, since each test builds its own files around the name it gets.
class OpenedNameTest : public testing::TestWithParam<OpenedNameCase> {};

TEST_P(OpenedNameTest, IsOneWordOfTheCommandInTheHint) {
  // Opens BOOKMARK.HTM under the name the case gives.
  class RenamingFiles final : public FileServices {
   public:
    // Keeps a reference to the fake files, which therefore have to outlive this object; the test
    // declares them first. The name is its own copy.
    RenamingFiles(FakeFileServices& files, std::string opened)
        : files_(files), opened_(std::move(opened)) {}
    // Ignores the name asked for and opens the file the fake has, then replaces only the name
    // reported back. The fake thus needs no file with odd bytes in its name, and the bytes read
    // are the same for each case.
    OpenOutcome openRead(std::string_view) override {
      OpenOutcome outcome = files_.openRead("BOOKMARK.HTM");
      outcome.openedName = opened_;
      return outcome;
    }
    // This call and the ones below go to the fake unchanged. The handles are the fake's own, so
    // reading and closing work on the file that openRead opened.
    OpenOutcome openWrite(std::string_view name) override {
      return files_.openWrite(name);
    }
    OpenOutcome create(std::string_view name) override {
      return files_.create(name);
    }
    TransferOutcome read(FileHandle handle, std::span<char> into) override {
      return files_.read(handle, into);
    }
    TransferOutcome write(FileHandle handle, std::string_view bytes) override {
      return files_.write(handle, bytes);
    }
    HostFailure cut(FileHandle handle) override { return files_.cut(handle); }
    HostFailure close(FileHandle handle) override {
      return files_.close(handle);
    }

   private:
    FakeFileServices& files_;
    std::string opened_;
  };
  const OpenedNameCase& c = GetParam();
  FakeFileServices fake;
  // An input without CR line ends fails in the header, and its hint ends in a command on the file
  // itself. That makes it a hint in which the name appears both as plain text and as a word for
  // the shell.
  fake.addFile("BOOKMARK.HTM", lfFile("<HR>\n"));
  // It is this wrapper that goes to the run; the fake behind it is reached only through it.
  RenamingFiles files(fake, c.opened);
  FakeConsoleHost console;
  testing_support::FakeProcess process;
  ProgramState state;

  runSteps(
      Host{files, console, process},
      [&state](Runtime& runtime) { runConversion(runtime, state); },
      [&state](const RunFailure& failure) {
        return failureHint(failure, state);
      });

  // The opened name comes twice, bare at the start and as a shell word at the end. Between them
  // feldor-prepare is still told to write BOOKMARK.HTM, the fixed name, however the file was spelt
  // when it was found.
  EXPECT_EQ(process.standardError,
            "feldor: " + c.opened +
                " has no CR line ends (its lines end in LF alone), so it "
                "reads as one line; convert the export with feldor-prepare "
                "-o BOOKMARK.HTM EXPORT, or give it CR LF line ends with: "
                "sed -i 's/$/\\r/' " +
                c.word + "\n");
}

// A quote cannot stand inside single quotes, so each one ends the quoted part, adds an escaped
// quote and begins a new part. A name that is a single quote thus becomes an empty part, the
// escaped quote and another empty part. Those words are raw strings, so the backslashes in them
// are the shell's. In ASCII the bytes right before the digit 0 are bare signs themselves, and the
// case named for that place uses a plus sign.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenedNameTest,
    testing::Values(
        OpenedNameCase{"OtherLetterCase", "bookmark.htm", "bookmark.htm"},
        // Each end of each bare range, and every bare sign.
        OpenedNameCase{"EveryBareByte", "azAZ09._-/", "azAZ09._-/"},
        // The bytes just outside each range.
        OpenedNameCase{"BeforeSmallA", "a`", "'a`'"},
        OpenedNameCase{"AfterSmallZ", "a{", "'a{'"},
        OpenedNameCase{"BeforeCapitalA", "a@", "'a@'"},
        OpenedNameCase{"AfterCapitalZ", "a[", "'a['"},
        OpenedNameCase{"BeforeDigitZero", "a+", "'a+'"},
        OpenedNameCase{"AfterDigitNine", "a:", "'a:'"},
        OpenedNameCase{"Blank", "my bookmarks.htm", "'my bookmarks.htm'"},
        OpenedNameCase{"UnsafeFirst", "$x.htm", "'$x.htm'"},
        OpenedNameCase{"Quotes", "ann's 'old'.htm",
                       R"('ann'\''s '\''old'\''.htm')"},
        OpenedNameCase{"QuoteAlone", "'", R"(''\''')"}),
    [](const testing::TestParamInfo<OpenedNameCase>& tested) {
      // Must give a different name for each entry, as gtest does not accept two tests of one name
      // in a suite.
      return tested.param.name;
    });

}  // namespace
}  // namespace feldor
