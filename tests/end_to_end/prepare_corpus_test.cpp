// Every real export, as it is, through the built feldor-prepare -o and
// then feldor, as a user runs them: both end with status 0 and say
// nothing; the rewrite, read by an HTML5 parser, holds every bookmark,
// folder, description and separator of the export in order, its folders
// named by their paths; on the page every bookmark stands under the heading
// of its own folder and every folder's description is centred under its
// heading. The rewrite of the rewrite is the same.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/html5_bookmarks.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::BinaryResult;
using testing_support::feldorBinary;
using testing_support::runBinary;
using testing_support::TempDir;

// The path is a macro set outside this code, so the tests start the program the build made and not
// one found on PATH.
std::filesystem::path prepareBinary() {
  return FELDOR_PREPARE_BINARY;
}

// Fields of the options other than the arguments keep their defaults; a caller that needs more,
// such as an environment, sets it on the returned value.
testing_support::ProgramOptions withArguments(
    std::vector<std::string> arguments) {
  testing_support::ProgramOptions options;
  options.arguments = std::move(arguments);
  return options;
}

class PrepareCorpusTest : public testing::TestWithParam<const char*> {};

TEST_P(PrepareCorpusTest, EveryBookmarkUnderItsOwnFolderOnThePage) {
  // An export that cannot be found skips its test instead of failing it, so a checkout without the
  // corpus still passes.
  const auto exported = testing_support::readCorpusFile(GetParam());
  if (!exported) GTEST_SKIP() << "the corpus is not here";
  // Each round gets a directory of its own, so a page or rewrite left by the run with paths cannot
  // pass for one made with --names.
  for (const bool folderNames : {false, true}) {
    SCOPED_TRACE(folderNames ? "--names" : "paths");
    TempDir dir;
    dir.write("export.html", *exported);
    std::vector<std::string> arguments = {"-o", "BOOKMARK.HTM", "export.html"};
    // The option goes to the front because -o must stay next to its value: --names -o BOOKMARK.HTM
    // export.html.
    if (folderNames) arguments.insert(arguments.begin(), "--names");
    const BinaryResult prepared =
        runBinary(prepareBinary(), dir.path(), withArguments(arguments));
    // Everything below reads what this run wrote, so a failure here leaves the whole test, the
    // second round included.
    ASSERT_EQ(prepared.exitStatus, 0) << prepared.standardError;
    EXPECT_EQ(prepared.standardError, "");
    EXPECT_EQ(prepared.standardOutput, "");
    const std::string bookmarkFile = dir.read("BOOKMARK.HTM");

    // No argument is given: feldor finds BOOKMARK.HTM in its working directory, which is why the
    // rewrite was given that name.
    const BinaryResult converted = runBinary(feldorBinary(), dir.path());
    EXPECT_EQ(converted.exitStatus, 0);
    EXPECT_EQ(converted.standardError, "");

    // The expectations are taken from the export itself, not from the rewrite, so an entry lost by
    // the rewrite cannot vanish from both sides of a comparison.
    const testing_support::BookmarkReading reading =
        testing_support::readBookmarks(*exported);
    // Without --names the folders of the export are first given their paths, as the program does;
    // with it the two readings must match as they are. An empty string means that no difference
    // was found.
    EXPECT_EQ(
        testing_support::firstDifference(
            folderNames ? reading : testing_support::withFolderPaths(reading),
            testing_support::readBookmarks(bookmarkFile)),
        "");
    // The page is checked against the untouched reading in both rounds; the flag tells the check
    // which form of folder name its headings carry.
    const testing_support::Placement placement =
        testing_support::checkPlacement(
            reading, testing_support::readPage(dir.read("FELDOR.HTM")),
            folderNames);
    EXPECT_EQ(placement.misplaced, 0u) << testing::PrintToString(placement);
    EXPECT_EQ(placement.missing, 0u);
    EXPECT_EQ(placement.descriptionsDiffering, 0u);
    EXPECT_EQ(placement.foldersWithoutHeading, 0u);
    // The expected number comes from the export, so one without folder descriptions passes with 0
    // of 0.
    EXPECT_EQ(placement.folderDescriptionsShown, placement.folderDescriptions);
    // The row is printed even when an expectation above has failed, as those do not end the test.
    std::cout << "| " << GetParam() << (folderNames ? " --names" : "") << " | "
              << placement.bookmarks << " bookmarks, " << placement.misplaced
              << " misplaced | " << placement.folders << " folders | "
              << placement.folderDescriptionsShown << " of "
              << placement.folderDescriptions
              << " folder descriptions shown |\n";

    // With no -o the second rewrite goes to standard output, and BOOKMARK.HTM stays as the first
    // run left it. Without --names this also shows that a folder already named by its path does
    // not get its parents' names a second time.
    std::vector<std::string> again = {"BOOKMARK.HTM"};
    if (folderNames) again.insert(again.begin(), "--names");
    const BinaryResult rewritten =
        runBinary(prepareBinary(), dir.path(), withArguments(again));
    EXPECT_EQ(rewritten.exitStatus, 0);
    // Compared as a plain condition, so that a failure prints one line and not two whole bookmark
    // files.
    EXPECT_TRUE(rewritten.standardOutput == bookmarkFile)
        << "the rewrite of the rewrite differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, PrepareCorpusTest,
    testing::Values("chrome2011-crlf-icons.htm", "delicious-export-dd.htm",
                    "firefox2017-dd-hr-icons.htm",
                    "firefox2020-longlines-large.htm",
                    "firefox2024-csp-icons.htm", "ie8-bom-crlf-folded.htm",
                    "netscape4-1997-crcrlf.htm", "netscape4-unix-latin1-dd.htm",
                    "netscape4-win-crlf-folded.htm",
                    "safari-readinglist-tabs.htm"),
    [](const testing::TestParamInfo<const char*>& tested) {
      // GoogleTest takes only letters, digits and underscores in these names, and each must be
      // unique. The name ends at the first dot: chrome2011-crlf-icons.htm gives
      // chrome2011_crlf_icons. Two exports that differ only in punctuation or after the dot would
      // clash.
      std::string name;
      for (const char* p = tested.param; *p != '\0' && *p != '.'; ++p) {
        // The cast is needed because isalnum is undefined for a negative char other than EOF.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// The command line of the built program, as a user meets it.
struct PrepareArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  // Only the start of each stream is given, so the tail may vary, such as the system's reason
  // after "cannot read 'missing.html': ". An empty start means that the stream must be empty.
  std::string standardOutputStart;
  std::string standardErrorStart;
};

// GoogleTest finds this by the argument's type and shows the case's name in place of its raw
// bytes.
void PrintTo(const PrepareArgumentsCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareArgumentsTest
    : public testing::TestWithParam<PrepareArgumentsCase> {};

TEST_P(PrepareArgumentsTest, StatusAndStreams) {
  const PrepareArgumentsCase& c = GetParam();
  // The directory stays empty, so missing.html is surely absent and "." is a directory that can be
  // named.
  TempDir dir;
  const BinaryResult result =
      runBinary(prepareBinary(), dir.path(), withArguments(c.arguments));
  EXPECT_EQ(result.exitStatus, c.status);
  // When the output is shorter than the expected start, substr returns what there is and the
  // comparison fails without an exception.
  EXPECT_EQ(result.standardOutput.substr(0, c.standardOutputStart.size()),
            c.standardOutputStart);
  EXPECT_EQ(result.standardError.substr(0, c.standardErrorStart.size()),
            c.standardErrorStart);
  // An empty start matches any text, so silence has to be checked on its own here and for standard
  // output below.
  if (c.standardErrorStart.empty()) {
    EXPECT_EQ(result.standardError, "");
  }
  if (c.standardOutputStart.empty()) {
    EXPECT_EQ(result.standardOutput, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, PrepareArgumentsTest,
    testing::Values(
        PrepareArgumentsCase{"Version",
                             {"--version"},
                             0,
                             "feldor-prepare " FELDOR_VERSION "\n",
                             ""},
        PrepareArgumentsCase{
            "Help", {"--help"}, 0, "Usage: feldor-prepare", ""},
        PrepareArgumentsCase{
            "EmptyStandardInput",
            {"-"},
            1,
            "",
            "feldor-prepare: standard input is empty: nothing to prepare\n"},
        PrepareArgumentsCase{"Missing",
                             {"missing.html"},
                             1,
                             "",
                             "feldor-prepare: cannot read 'missing.html': "},
        PrepareArgumentsCase{
            "Directory", {"."}, 1, "", "feldor-prepare: cannot read '.': "},
        PrepareArgumentsCase{"UnknownOption",
                             {"-q"},
                             2,
                             "",
                             "feldor-prepare: unknown option '-q'"}),
    [](const testing::TestParamInfo<PrepareArgumentsCase>& tested) {
      return tested.param.name;
    });

// Standard output as a user's shell leaves it, closed (`>&-`) or a full
// device (`> /dev/full`): help and version end with status 1 and nothing
// more said, a rewrite says what failed; a note names the export read, or
// none when it came from standard input.
struct PrepareStreamsCase {
  const char* name;
  std::vector<std::string> arguments;
  // Joined unquoted to the script so that the shell acts on it; it may redirect both streams, as
  // in "<export.html >/dev/full".
  const char* redirections;  // for the shell that starts the program
  int status;
  // The whole text, compared in full, unlike the starts in PrepareArgumentsCase.
  std::string standardError;
};

void PrintTo(const PrepareStreamsCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareStreamsTest : public testing::TestWithParam<PrepareStreamsCase> {};

TEST_P(PrepareStreamsTest, StatusAndStandardError) {
  const PrepareStreamsCase& c = GetParam();
  TempDir dir;
  dir.write("export.html", "<DL><p><DD>loose<DT><A HREF=\"a\">A</A></DL>");
  // After -c and the script, sh takes the next argument as $0 and the rest as "$@", so no path or
  // argument needs quoting. With exec the program replaces the shell, and the status is its own.
  std::vector<std::string> arguments = {
      "-c", std::string("exec \"$0\" \"$@\" ") + c.redirections,
      prepareBinary().string()};
  // These become "$@"; an empty list starts the program with no arguments, and it then reads
  // standard input.
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const BinaryResult result =
      runBinary("/bin/sh", dir.path(), withArguments(arguments));
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.standardError, c.standardError);
}

const std::string kNoAddress =
    "line 1: a description that follows no bookmark or folder (but a "
    "separator, a list or a description) is left out\n";

// A closed output fails with "Bad file descriptor", while /dev/full opens normally and fails on
// writing with "No space left on device". Where the rewrite cannot be written, only that error is
// expected and not the note.
INSTANTIATE_TEST_SUITE_P(
    Output, PrepareStreamsTest,
    testing::Values(
        PrepareStreamsCase{"HelpToClosedOutput", {"--help"}, ">&-", 1, ""},
        PrepareStreamsCase{"HelpToFullOutput", {"-h"}, ">/dev/full", 1, ""},
        PrepareStreamsCase{
            "VersionToClosedOutput", {"--version"}, ">&-", 1, ""},
        PrepareStreamsCase{
            "VersionToFullOutput", {"--version"}, ">/dev/full", 1, ""},
        PrepareStreamsCase{"RewriteToClosedOutput",
                           {"export.html"},
                           ">&-",
                           1,
                           "feldor-prepare: cannot write standard output: Bad "
                           "file descriptor\n"},
        PrepareStreamsCase{"RewriteOfStandardInputToFullOutput",
                           {},
                           "<export.html >/dev/full",
                           1,
                           "feldor-prepare: cannot write standard output: No "
                           "space left on device\n"},
        PrepareStreamsCase{"NoteOnANamedExport",
                           {"export.html"},
                           ">/dev/null",
                           0,
                           "feldor-prepare: export.html: " + kNoAddress},
        PrepareStreamsCase{"NoteOnStandardInput",
                           {"-"},
                           "<export.html >/dev/null",
                           0,
                           "feldor-prepare: " + kNoAddress}),
    [](const testing::TestParamInfo<PrepareStreamsCase>& tested) {
      return tested.param.name;
    });

// `feldor EXPORT` converts the BOOKMARK.HTM that is there, and says so
// with the command that converts EXPORT; that command, run by a shell,
// does.
TEST(PrepareNamedExportTest, TheNoticeGivesACommandThatConvertsIt) {
  TempDir dir;
  // The two files hold different links, so the page shows which of them was converted.
  dir.write("BOOKMARK.HTM",
            "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n"
            "10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n"
            "<DT><A HREF=\"old.htm\">Old</A>\r\n</DL><p>\r\n");
  // The space and the apostrophe in the name make the suggested command fail unless it is quoted
  // for a shell.
  dir.write("new export's.html",
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
            "    <DT><A HREF=\"new.htm\" ADD_DATE=\"1\">New</A>\n</DL>\n");
  const std::string old = dir.read("BOOKMARK.HTM");
  const BinaryResult named = runBinary(feldorBinary(), dir.path(),
                                       withArguments({"new export's.html"}));
  // The ignored argument is only a notice: the run still succeeds and makes the page of the old
  // file.
  EXPECT_EQ(named.exitStatus, 0) << named.standardError;
  testing_support::expectPageOf(dir, old);
  const std::string lead =
      "feldor: ignoring 'new export's.html': BOOKMARK.HTM of the current "
      "directory is converted instead; to convert new export's.html: ";
  // This must hold before the text is cut at the lead's length, since substr throws when the start
  // lies past the end.
  ASSERT_EQ(named.standardError.substr(0, lead.size()), lead);
  std::string command = named.standardError.substr(lead.size());
  ASSERT_FALSE(command.empty());
  ASSERT_EQ(command.back(), '\n');
  // Without its line end the command can be followed by a redirection on the same line.
  command.pop_back();
  // A single-quoted shell word cannot hold an apostrophe, so the quotes close after "new export",
  // \' adds the character, and they open again for "s.html".
  EXPECT_EQ(command,
            "feldor-prepare -o BOOKMARK.HTM 'new export'\\''s.html' && feldor");

  // The redirection binds to feldor alone, the last command after &&; standard error is kept for
  // the checks below.
  testing_support::ProgramOptions shell =
      withArguments({"-c", command + " > /dev/null"});
  // The command names both programs without a directory, so the directories of the built ones come
  // first on PATH, ahead of the system's.
  shell.environment = {"PATH=" + feldorBinary().parent_path().string() + ":" +
                       prepareBinary().parent_path().string() +
                       ":/usr/bin:/bin"};
  const BinaryResult run = runBinary("/bin/sh", dir.path(), shell);
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  // The page holds the new link and nothing of the old file, so the command replaced BOOKMARK.HTM
  // before feldor read it.
  EXPECT_EQ(dir.read("FELDOR.HTM"), testing_support::link("new.htm", "New"));
}

}  // namespace
}  // namespace feldor
