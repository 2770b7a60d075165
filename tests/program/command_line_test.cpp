// What the command line asks for, answered in-process on a fake process.
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/markers.h"
#include "support/fake_console_host.h"
#include "support/fake_file_services.h"
#include "support/fake_process.h"

namespace feldor {
namespace {

struct ArgumentsCase {
  const char* name;
  std::vector<std::string_view> arguments;
  // Nothing and 0 are different answers: 0 ends the program as a success, nothing lets the
  // conversion start.
  std::optional<int> status;  // nothing: the run goes on
  std::string standardOutput;
  // Compared exactly, so an empty string demands silence.
  std::string standardError;
};

// Has to stay in the namespace of ArgumentsCase, where GoogleTest looks for it when it reports a
// failing case.
void PrintTo(const ArgumentsCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandLineTest : public testing::TestWithParam<ArgumentsCase> {};

// Each case gets its own fakes, so nothing printed in one case can show up in another.
TEST_P(CommandLineTest, AnswersOrLetsTheRunGoOn) {
  const ArgumentsCase& c = GetParam();
  testing_support::FakeFileServices files;
  // The answer depends on what exists: an ignored argument that names one of these files may be
  // answered with the command that converts it. "mybookmarks.html" is not added, and so gets only
  // the plain notice.
  files.addFile("new-export.html", "<DL><p>");
  files.addFile("my export's.html");
  files.addFile("-old.htm");
  // Exists but is no file, so that a check for mere existence would wrongly offer a command for
  // it.
  files.addDirectory("exports");
  // The input under another spelling, with a leading "./" and in lower case; it must be recognised
  // and not offered for conversion into itself.
  files.addFile("./bookmark.htm");
  files.addFile("a_b-c+d=e,f:g@h%i.html");
  testing_support::FakeConsoleHost console;
  testing_support::FakeProcess process;

  EXPECT_EQ(answerCommandLine(c.arguments, Host{files, console, process}),
            c.status);

  EXPECT_EQ(console.standardOutput, c.standardOutput);
  EXPECT_EQ(process.standardError, c.standardError);
}

// The first of several requests wins, and a later one is not reported as ignored: "-h --version"
// prints the usage and no notice. Other arguments are named in a single notice, joined as "'a',
// '-v' and 'b'", even beside a request. Only the first "--" is dropped; a second is an argument
// like others. A command is offered for an existing file only when the run goes on, so "--version
// new-export.html" gets the plain notice. In that command an apostrophe closes the quotes, stands
// escaped, and opens them again, and a name with a leading dash is put after "--".
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        ArgumentsCase{"None", {}, std::nullopt, "", ""},
        ArgumentsCase{"Help", {"--help"}, 0, usageText(), ""},
        ArgumentsCase{"ShortHelp", {"-h"}, 0, usageText(), ""},
        ArgumentsCase{
            "Version", {"--version"}, 0, "feldor " FELDOR_VERSION "\n", ""},
        ArgumentsCase{
            "FirstRequestDecides", {"-h", "--version"}, 0, usageText(), ""},
        ArgumentsCase{"RequestAfterOtherArguments",
                      {"x", "--version"},
                      0,
                      "feldor " FELDOR_VERSION "\n",
                      "feldor: ignoring 'x': feldor always converts "
                      "BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"OneIgnored",
                      {"mybookmarks.html"},
                      std::nullopt,
                      "",
                      "feldor: ignoring 'mybookmarks.html': feldor always "
                      "converts BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"ThreeIgnored",
                      {"a", "-v", "b"},
                      std::nullopt,
                      "",
                      "feldor: ignoring 'a', '-v' and 'b': feldor always "
                      "converts BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{
            "DoubleDashAloneIsNoArgument", {"--"}, std::nullopt, "", ""},
        ArgumentsCase{"DoubleDashEndsTheOptions",
                      {"--", "--help"},
                      std::nullopt,
                      "",
                      "feldor: ignoring '--help': feldor always converts "
                      "BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"SecondDoubleDashIsAnArgument",
                      {"--", "--"},
                      std::nullopt,
                      "",
                      "feldor: ignoring '--': feldor always converts "
                      "BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"HelpNoticesTheOtherArguments",
                      {"--help", "extra"},
                      0,
                      usageText(),
                      "feldor: ignoring 'extra': feldor always converts "
                      "BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"ANamedFileGetsItsCommand",
                      {"x", "new-export.html"},
                      std::nullopt,
                      "",
                      "feldor: ignoring 'x' and 'new-export.html': "
                      "BOOKMARK.HTM of the current directory is converted "
                      "instead; to convert new-export.html: feldor-prepare -o "
                      "BOOKMARK.HTM new-export.html && feldor\n"},
        ArgumentsCase{"ANamedFileIsShellQuoted",
                      {"my export's.html"},
                      std::nullopt,
                      "",
                      "feldor: ignoring 'my export's.html': BOOKMARK.HTM of "
                      "the current directory is converted instead; to "
                      "convert my export's.html: feldor-prepare -o "
                      "BOOKMARK.HTM 'my export'\\''s.html' && feldor\n"},
        ArgumentsCase{"ANamedFileLikeAnOption",
                      {"--", "-old.htm"},
                      std::nullopt,
                      "",
                      "feldor: ignoring '-old.htm': BOOKMARK.HTM of the "
                      "current directory is converted instead; to convert "
                      "-old.htm: feldor-prepare -o BOOKMARK.HTM -- -old.htm "
                      "&& feldor\n"},
        // Quoted as the hints quote a name: only letters, digits and
        // "._-/" stand bare.
        ArgumentsCase{"ANamedFileWithOtherSignsIsQuoted",
                      {"a_b-c+d=e,f:g@h%i.html"},
                      std::nullopt,
                      "",
                      "feldor: ignoring 'a_b-c+d=e,f:g@h%i.html': "
                      "BOOKMARK.HTM of the current directory is converted "
                      "instead; to convert a_b-c+d=e,f:g@h%i.html: "
                      "feldor-prepare -o BOOKMARK.HTM "
                      "'a_b-c+d=e,f:g@h%i.html' && feldor\n"},
        ArgumentsCase{"ARequestGivesNoCommandForAFile",
                      {"--version", "new-export.html"},
                      0,
                      "feldor " FELDOR_VERSION "\n",
                      "feldor: ignoring 'new-export.html': feldor always "
                      "converts BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"TheInputItselfGetsNoCommand",
                      {"./bookmark.htm"},
                      std::nullopt,
                      "",
                      "feldor: ignoring './bookmark.htm': feldor always "
                      "converts BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"ADirectoryIsNoFile",
                      {"exports"},
                      std::nullopt,
                      "",
                      "feldor: ignoring 'exports': feldor always converts "
                      "BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"},
        ArgumentsCase{"NearMissesAreIgnored",
                      {"-help", "--Help"},
                      std::nullopt,
                      "",
                      "feldor: ignoring '-help' and '--Help': feldor always "
                      "converts BOOKMARK.HTM in the current directory (feldor "
                      "--help)\n"}),
    [](const testing::TestParamInfo<ArgumentsCase>& tested) {
      // The name becomes the last part of the test's full name, where GoogleTest accepts no spaces
      // or dashes and no duplicates.
      return tested.param.name;
    });

// Walks the text line by line, from one line break to the next. The limit of 79 leaves the last
// column of the terminal free; a line that starts at 0 and has its break at 79 just passes. Bytes
// are counted, which equals columns as long as the text is plain ASCII.
TEST(UsageTest, FitsAnEightyColumnTerminal) {
  const std::string usage = usageText();
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    // Ends the test at once, since the steps below need a real position: npos + 1 is 0, and the
    // loop would begin again from the top for ever.
    ASSERT_NE(end, std::string::npos) << "every line ends";
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    // Steps over the line break; after the last one start equals the size and the loop ends.
    start = end + 1;
  }
}

// The help says what the run and its hints go by: the header's length,
// the command that readies an export, the status of a run that succeeds.
TEST(UsageTest, SaysWhatTheRunAndItsHintsGoBy) {
  const std::string usage = usageText();
  // The expected passages are built from the constants the program uses, so the help fails here
  // when it falls behind a changed header length or command. The line breaks are part of the
  // match: wrapping the paragraph differently, or putting text directly after the command, needs a
  // change here too. The last entry is made a std::string because the list's elements must share
  // one type.
  for (const std::string& said :
       {"its\nfirst " + std::to_string(kHeaderLineCount) +
            " lines are skipped as the header.",
        "feldor-prepare(1):\n\n  " + std::string(kPrepareCommand) +
            " && feldor\n\n",
        std::string("The exit status is 0 when the page is written;")}) {
    // An expectation rather than an assertion, so one run reports each passage that is not found.
    EXPECT_NE(usage.find(said), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace feldor
