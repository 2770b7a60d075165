// The built program as a user meets it after a failure and on the command
// line: in a directory of its own, standard output and standard error on
// pipes. Standard output and the page stay as they are without the hint;
// the hint is one line on standard error, and its command mends the input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using conversion_cases::bookmarkFile;
using conversion_cases::header;
using conversion_cases::progressOutput;
using testing_support::BinaryResult;
using testing_support::feldorBinary;
using testing_support::maskedAddress;
using testing_support::maskedReport;
using testing_support::ProgramOptions;
using testing_support::runBinary;
using testing_support::TempDir;
using testing_support::withCrLf;

// The report is added with no test for 0, so `error` must be a code that ended the run; a
// successful run is compared with progressOutput alone. The report holds a masked address, so the
// real output has to go through maskedAddress before the two are compared.
std::string expectedOutput(int passes, int error) {
  return progressOutput(passes) + maskedReport(errorMessage(error));
}

// The directory's path as the program sees it.
std::string pathOf(const TempDir& dir) {
  // Resolving symbolic links matters where the temporary directory is reached through one: the
  // path given to TempDir and the path in a hint could then be spelled differently. The directory
  // must still exist, because canonical throws otherwise.
  return std::filesystem::canonical(dir.path()).string();
}

// Every file of the directory with its bytes.
std::map<std::string, std::string> filesIn(const TempDir& dir) {
  // Keyed by name, so two directories with the same files compare equal whatever order the
  // iterator visits them in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // An entry that is not a regular file, such as a directory, counts by its name alone; its
    // empty text keeps readFile away from something it could not read as a file.
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? testing_support::readFile(entry.path()) : "";
  }
  return files;
}

// One failing run. The case carries functions rather than finished text because the directory, and
// with it any path in the hint, exists only once the test body has made its TempDir.
struct HintRunCase {
  const char* name;
  // Puts the files in place; false when the case cannot run here.
  std::function<bool(const TempDir&)> setUp;
  // Serves twice: as the exit status of the process and as the error number whose message the
  // report on standard output must show. Both checks rely on the two being the same number.
  int status;
  int passes;  // progress lines before the report
  // The hint, given the directory's path.
  std::function<std::string(const std::string&)> hint;
  // Whether the hint ends in a command that mends the input.
  bool mends = false;
};

void PrintTo(const HintRunCase& c, std::ostream* out) {
  *out << c.name;
}

// Builds a setUp step that stores a corpus file under `name`. The two pointers are captured as
// pointers, so they must outlive the test registration, as string literals do. A corpus file that
// cannot be read gives false, which skips the case instead of failing it.
std::function<bool(const TempDir&)> corpusAs(const char* file, const char* name,
                                             bool crlf) {
  return [=](const TempDir& dir) {
    const auto exported = testing_support::readCorpusFile(file);
    if (!exported) return false;
    dir.write(name, crlf ? withCrLf(*exported) : *exported);
    return true;
  };
}

// The bytes are captured by value: the step runs long after this call has returned and its
// parameter is gone.
std::function<bool(const TempDir&)> bookmarks(std::string bytes) {
  return [bytes](const TempDir& dir) {
    dir.write("BOOKMARK.HTM", bytes);
    return true;
  };
}

// Wraps a hint that does not mention the directory, so that it fits the same field as the hints
// that do.
std::function<std::string(const std::string&)> text(std::string hint) {
  return [hint](const std::string&) { return hint; };
}

class HintEndToEndTest : public testing::TestWithParam<HintRunCase> {};

TEST_P(HintEndToEndTest, OneLineOnStandardErrorAndNothingElseChanged) {
  const HintRunCase& c = GetParam();
  TempDir dir;
  if (!c.setUp(dir)) GTEST_SKIP() << "cannot be set up here";

  const BinaryResult result = runBinary(feldorBinary(), dir.path());

  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(maskedAddress(result.standardOutput),
            expectedOutput(c.passes, c.status));
  EXPECT_EQ(result.standardError, "feldor: " + c.hint(pathOf(dir)) + "\n");

  if (c.mends) {
    // The command, pasted into a shell in that directory, mends the input.
    const std::string& line = result.standardError;
    const std::string command = line.substr(
        line.find("with: ") + 6, line.size() - 1 - 6 - line.find("with: "));
    const std::string shell = "cd " +
                              testing_support::shellQuote(dir.path().string()) +
                              " && " + command;
    ASSERT_EQ(std::system(shell.c_str()), 0) << command;
    const BinaryResult mended = runBinary(feldorBinary(), dir.path());
    EXPECT_EQ(mended.exitStatus, 0);
    // What is left on standard error only says what the rules lost.
    std::istringstream lines(mended.standardError);
    for (std::string lost; std::getline(lines, lost);) {
      EXPECT_TRUE(lost.starts_with("feldor: ")) << lost;
      EXPECT_NE(lost.find("feldor-prepare -o BOOKMARK.HTM EXPORT"),
                std::string::npos)
          << lost;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HintEndToEndTest,
    testing::Values(
        HintRunCase{
            "LfCorpusExport",
            corpusAs("netscape4-unix-latin1-dd.htm", "bookmark.htm", false),
            kOutOfStringSpace, 0,
            text("bookmark.htm has no CR line ends (its lines end in "
                 "LF alone), so it reads as one line; "
                 "convert the export with feldor-prepare -o BOOKMARK.HTM "
                 "EXPORT, or give it CR LF "
                 "line ends with: sed -i 's/$/\\r/' bookmark.htm"),
            true},
        HintRunCase{
            "LfCorpusExportWithIcons",
            corpusAs("firefox2024-csp-icons.htm", "Bookmark.Htm", false),
            kOutOfStringSpace, 0,
            text("Bookmark.Htm has no CR line ends (its lines end "
                 "in LF alone), so it reads as one line; "
                 "convert the export with feldor-prepare -o BOOKMARK.HTM "
                 "EXPORT, or give it CR LF "
                 "line ends and drop its icon data with: sed -i -E "
                 "'s/ ICON=\"[^\"]*\"//g; s/$/\\r/' Bookmark.Htm"),
            true},
        HintRunCase{"CrLfFirefoxExportWithIcons",
                    corpusAs("firefox2024-csp-icons.htm", "BOOKMARK.HTM", true),
                    kOutOfStringSpace, 11,
                    text("line 27 of BOOKMARK.HTM is too long to hold: "
                         "reading it stopped after 29,580 bytes, as a line "
                         "being read needs room for about twice the bytes "
                         "read so far, and that did not fit beside line 26 "
                         "before it (1,493 bytes) and the texts the rules "
                         "still held (34 bytes) in the 60,314 bytes of string "
                         "space left beside the two files' buffers; it "
                         "carries icon data (ICON=\"data:...\"), which the "
                         "page does not use; feldor-prepare -o BOOKMARK.HTM "
                         "EXPORT drops it, or drop it with: sed -i -E "
                         "'s/ ICON=\"[^\"]*\"//g' BOOKMARK.HTM"),
                    true},
        // Lines that end in CR LF, the first of them too long: the command
        // drops the icons and keeps the line ends.
        HintRunCase{
            "CrLfFileWithALongFirstLine",
            bookmarks("<!DOCTYPE NETSCAPE-Bookmark-file-1 ICON=\"data:" +
                      std::string(40000, 'i') + "\">" +
                      header().substr(header().find("\r\n")) +
                      bookmarkFile({"<HR>"}).substr(header().size())),
            kOutOfStringSpace, 0,
            text("line 1 of BOOKMARK.HTM is too long to hold: reading it "
                 "stopped after 30,600 bytes, as a line being read needs "
                 "room for about twice the bytes read so far, and that did "
                 "not fit in the 60,842 bytes of string space left beside "
                 "the input's buffer; it carries icon data "
                 "(ICON=\"data:...\"), which the "
                 "page does not use; feldor-prepare -o BOOKMARK.HTM "
                 "EXPORT drops it, or drop it with: sed -i -E "
                 "'s/ ICON=\"[^\"]*\"//g' BOOKMARK.HTM"),
            true},
        HintRunCase{"MissingInput", [](const TempDir&) { return true; },
                    kFileNotFound, 0,
                    [](const std::string& directory) {
                      return "there is no BOOKMARK.HTM (in any letter case) "
                             "in " +
                             directory +
                             "; run feldor in the directory that holds your "
                             "bookmark file";
                    }},
        HintRunCase{"FourteenHeaderLines",
                    bookmarks(header().substr(0, header().rfind("<DT><A"))),
                    kInputPastEndOfFile, 0,
                    text("BOOKMARK.HTM ends after 14 of the 15 header lines "
                         "that come before the bookmarks; feldor-prepare "
                         "-o BOOKMARK.HTM EXPORT gives an export a header of "
                         "15 lines")},
        HintRunCase{"EndAfterALink",
                    bookmarks(bookmarkFile({"<DT><A HREF=\"a.htm\">A</A>"})),
                    kInputPastEndOfFile, 1,
                    text("BOOKMARK.HTM ends right after line 16, where a "
                         "heading or a link still needs the line after it")},
        HintRunCase{"HeadingWithFourBytesAfterItsTagEnd",
                    bookmarks(bookmarkFile({"<HR>", "<DT><H3 FOLDED>ab/H"})),
                    kIllegalFunctionCall, 2,
                    text("the heading on line 17 of BOOKMARK.HTM has fewer "
                         "than 5 bytes after the \">\" that follows FOLDED "
                         "(its name and \"</H3>\")")},
        HintRunCase{"FolderNameHoldingFolded",
                    bookmarks(bookmarkFile(
                        {"<HR>", "<DT><H3 ADD_DATE=\"1\">Was FOLDED</H3>",
                         "<DD>", "<DL><p>"})),
                    kIllegalFunctionCall, 2,
                    text("the folder on line 17 of BOOKMARK.HTM has FOLDED in "
                         "its name, which was taken as its mark, so its "
                         "heading was cut from the \">\" after that word, "
                         "where fewer than 5 bytes are left; feldor-prepare "
                         "-o BOOKMARK.HTM EXPORT writes FOLDED in names so "
                         "that it is not taken as the mark")},
        HintRunCase{"LinkWithoutClosingQuote",
                    bookmarks(bookmarkFile({"<DT><A HREF=\"a.htm>A</A>"})),
                    kIllegalFunctionCall, 1,
                    text("the link on line 16 of BOOKMARK.HTM has no closing "
                         "double quote after its address")},
        HintRunCase{"ReadOnlyOutput",
                    [](const TempDir& dir) {
                      if (geteuid() == 0) return false;  // root writes anyway
                      dir.write("BOOKMARK.HTM", bookmarkFile({"<HR>"}));
                      dir.write("FELDOR.HTM", "old");
                      return chmod((dir / "FELDOR.HTM").c_str(), 0444) == 0;
                    },
                    kPathFileAccessError, 0,
                    [](const std::string& directory) {
                      return "cannot open FELDOR.HTM in " + directory +
                             " for writing: Permission denied";
                    }},
        HintRunCase{"DirectoryInPlaceOfOutput",
                    [](const TempDir& dir) {
                      dir.write("BOOKMARK.HTM", bookmarkFile({"<HR>"}));
                      return std::filesystem::create_directory(dir /
                                                               "feldor.htm");
                    },
                    kPathFileAccessError, 0,
                    [](const std::string& directory) {
                      return "cannot open feldor.htm in " + directory +
                             " for writing: Is a directory";
                    }},
        // Each file by the name it was found by.
        HintRunCase{"OutputIsALinkToTheInputFoundInAnotherCase",
                    [](const TempDir& dir) {
                      dir.write("bookmark.htm", bookmarkFile({"<HR>"}));
                      std::filesystem::create_symlink("bookmark.htm",
                                                      dir / "Feldor.htm");
                      return true;
                    },
                    kPermissionDenied, 0,
                    [](const std::string& directory) {
                      return "Feldor.htm in " + directory +
                             " is the same file as bookmark.htm (a link to "
                             "it), so writing the page would destroy "
                             "bookmark.htm; remove Feldor.htm and run feldor "
                             "again";
                    }},
        HintRunCase{"DirectoryInPlaceOfInput",
                    [](const TempDir& dir) {
                      return std::filesystem::create_directory(dir /
                                                               "Bookmark.htm");
                    },
                    kPathFileAccessError, 0,
                    [](const std::string& directory) {
                      return "cannot open Bookmark.htm in " + directory +
                             " for reading: Is a directory";
                    }}),
    [](const testing::TestParamInfo<HintRunCase>& tested) {
      return tested.param.name;
    });

// The counterpart of the failure cases: one <HR> makes one pass, and a run that neither fails nor
// loses anything must leave standard error empty, so that scripts can take output there as a sign
// of trouble.
TEST(HintEndToEndRunTest, SuccessfulRunWritesNothingToStandardError) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", conversion_cases::plainBookmarkFile({"<HR>"}));
  const BinaryResult result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, progressOutput(1));
  EXPECT_EQ(result.standardError, "");
}

struct RequestCase {
  const char* name;
  const char* argument;
  // Without its line end. The test cuts the output at the first LF, so a CR before that LF would
  // remain in the text and make the comparison fail.
  const char* firstLine;  // of standard output
};

void PrintTo(const RequestCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandLineEndToEndTest : public testing::TestWithParam<RequestCase> {};

// Checks that a request is answered instead of a conversion, by comparing the directory before and
// after the run.
TEST_P(CommandLineEndToEndTest, AnswersAndTouchesNoFile) {
  const RequestCase& c = GetParam();
  ProgramOptions options;
  options.arguments = {c.argument};
  // Each half shows something different. With files, a conversion would replace the older page.
  // Without them, a conversion would end with the missing-input status, so status 0 shows that the
  // input is not needed for an answer.
  for (const bool withFiles : {true, false}) {
    TempDir dir;
    if (withFiles) {
      dir.write("BOOKMARK.HTM", bookmarkFile({"<HR>"}));
      dir.write("FELDOR.HTM", "an older page\r\n");
    }
    const auto before = filesIn(dir);

    const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput.substr(0, result.standardOutput.find('\n')),
              c.firstLine);
    EXPECT_EQ(result.standardOutput.back(), '\n');
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(filesIn(dir), before) << "with files: " << withFiles;
  }
}

// FELDOR_VERSION is joined to the text before it by the compiler, so the build must define it as a
// string literal.
INSTANTIATE_TEST_SUITE_P(
    Requests, CommandLineEndToEndTest,
    testing::Values(
        RequestCase{"Help", "--help", "Usage: feldor [--help | --version]"},
        RequestCase{"ShortHelp", "-h", "Usage: feldor [--help | --version]"},
        RequestCase{"Version", "--version", "feldor " FELDOR_VERSION}),
    [](const testing::TestParamInfo<RequestCase>& tested) {
      return tested.param.name;
    });

// A plain TEST, so it runs once and takes no RequestCase, although it shares its suite name with
// the parameterized class above.
TEST(CommandLineEndToEndTest, HelpNamesTheFilesAndWhereTheStatusesAre) {
  ProgramOptions options;
  options.arguments = {"--help"};
  TempDir dir;
  const std::string usage =
      runBinary(feldorBinary(), dir.path(), options).standardOutput;
  // The parts are looked for one by one, so their order in the usage text is free. kProgressText
  // is passed on as a plain character pointer and therefore has to end in a zero byte.
  for (const char* part :
       {"BOOKMARK.HTM", "FELDOR.HTM", "current directory",
        testing_support::kProgressText.data(), "feldor(1)"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

// Makes the same run twice, with and without arguments, and expects the notice on standard error
// to be the only difference. The expected hint, output and files come from the run without
// arguments, so the test does not depend on their wording.
TEST(CommandLineEndToEndTest, IgnoredArgumentsAreNamedFirstThenTheSameRun) {
  struct Run {
    std::string input;  // BOOKMARK.HTM, or empty for none
    std::string hint;   // what follows the notice, given the directory
  };
  ProgramOptions options;
  options.arguments = {"mybookmarks.html", "--force"};
  const std::string notice =
      "feldor: ignoring 'mybookmarks.html' and '--force': feldor always "
      "converts BOOKMARK.HTM in the current directory (feldor --help)\n";
  // The first input converts; its <HR> gives the link the following line it needs. The empty text
  // stands for no input file at all, so the second round fails and shows the notice standing
  // before a failure hint.
  for (const std::string& input :
       {bookmarkFile({"<DT><A HREF=\"a.htm\">A</A>", "<HR>"}), std::string()}) {
    TempDir plain;
    TempDir withArguments;
    if (!input.empty()) {
      plain.write("BOOKMARK.HTM", input);
      withArguments.write("BOOKMARK.HTM", input);
    }

    const BinaryResult expected = runBinary(feldorBinary(), plain.path());
    const BinaryResult result =
        runBinary(feldorBinary(), withArguments.path(), options);

    EXPECT_EQ(result.exitStatus, expected.exitStatus);
    EXPECT_EQ(maskedAddress(result.standardOutput),
              maskedAddress(expected.standardOutput));
    std::string hint = expected.standardError;
    // The two runs have different directories, and the missing-input hint names its own. The path
    // is swapped for the other one before comparing; a hint without a path is left as it is.
    if (const auto at = hint.find(pathOf(plain)); at != std::string::npos) {
      hint.replace(at, pathOf(plain).size(), pathOf(withArguments));
    }
    EXPECT_EQ(result.standardError, notice + hint);
    EXPECT_EQ(filesIn(withArguments), filesIn(plain));
  }
}

}  // namespace
}  // namespace feldor

namespace feldor {
namespace {

// The longest line of each kind that converts, on a file of 15 header lines
// of 10 bytes each: the string space holds the line and the copies its rule
// makes, and the line read before it until the new one is in. One byte more
// and the hint says which limit that was, with the lengths.
struct LimitCase {
  const char* name;
  std::size_t limit;  // bytes in the line of that kind that still fits
  std::size_t failingLine;
  const char* cause;  // what the hint says of the line one byte longer
  // Given a length, returns the lines after the header, one of them exactly that long, without
  // line ends.
  std::function<std::vector<std::string>(std::size_t)> body;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.name;
}

// `lead`, filler and `tail`, `length` bytes in all.
std::string lineOf(std::string_view lead, char filler, std::string_view tail,
                   std::size_t length) {
  // `length` must be at least the size of `lead` and `tail` together, or the unsigned subtraction
  // wraps round to a huge count. For the link line at its limit, 20104 - 20 - 4 leaves 20080
  // filler bytes.
  return std::string(lead) +
         std::string(length - lead.size() - tail.size(), filler) +
         std::string(tail);
}

const LimitCase kLimitCases[] = {
    {"PlainLine", 30208, 16,
     "reading it stopped after 30,209 bytes, as a line being read needs room "
     "for about twice the bytes read so far, and that did not fit beside line "
     "15 before it (10 bytes) in the 60,314 bytes of string space left beside "
     "the two files' buffers",
     [](std::size_t n) {
       return std::vector<std::string>{std::string(n, 'x')};
     }},
    {"LinkLine", 20104, 16,
     "the link rule holds this link line of 20,105 bytes and up to two "
     "copies of the 20,101 bytes it keeps of it at once (its anchor tag with "
     "the rest of the line, and the two joined), and string space had 20,100 "
     "of its 61,370 bytes left when it needed 20,104 more",
     [](std::size_t n) {
       return std::vector<std::string>{
           lineOf("<DT><A HREF=\"a.htm\">", 't', "</A>", n), "<DD>d"};
     }},
    {"DescriptionLine", 20095, 17,
     "the link rule holds this description line of 20,096 bytes and up to "
     "two copies of the 20,092 bytes of its description at once (the text "
     "after its first \">\", and \" - \" joined before it), and string space "
     "had 20,096 of its 61,370 bytes left when it needed 20,098 more",
     [](std::size_t n) {
       return std::vector<std::string>{"<DT><A HREF=\"a.htm\">A</A>",
                                       lineOf("<DD>", 'd', "", n)};
     }},
    {"HeadingLine", 15082, 16,
     "the heading rule holds this heading line of 15,083 bytes and up to "
     "three copies of its name of 15,063 bytes at once (the name, and the "
     "heading made of it in two steps), and string space had 15,084 of its "
     "61,370 bytes left when it needed 15,092 more",
     [](std::size_t n) {
       return std::vector<std::string>{
           lineOf("<DT><H3 FOLDED>", 'f', "</H3>", n), "<DD>", "<DL><p>"};
     }},
    // Two link lines in a row, each of them a link line that converts
    // alone: the second does not fit beside the first and the rest kept of
    // it.
    {"LinkAfterALongLink", 15086, 17,
     "reading it stopped after 15,087 bytes, as a line being read needs "
     "room for about twice the bytes read so far, and that did not fit "
     "beside line 16 before it (15,087 bytes) and the texts the rules still "
     "held (15,083 bytes) in the 60,314 bytes of string space left beside "
     "the two files' buffers",
     [](std::size_t n) {
       const std::string link =
           lineOf("<DT><A HREF=\"a.htm\">", 't', "</A>", n);
       return std::vector<std::string>{link, link, "<DD>d"};
     }},
};

class LineLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(LineLimitTest, ConvertsAtTheLimitAndOnePastSaysTheLimitThatApplied) {
  const LimitCase& c = GetParam();
  std::string header;
  for (int line = 0; line < 15; ++line) header += "<!-- h -->\r\n";
  for (const std::size_t length : {c.limit, c.limit + 1}) {
    std::string input = header;
    for (const std::string& line : c.body(length)) input += line + "\r\n";
    TempDir dir;
    dir.write("BOOKMARK.HTM", input);
    const BinaryResult result = runBinary(feldorBinary(), dir.path());
    if (length == c.limit) {
      EXPECT_EQ(result.exitStatus, 0) << result.standardError;
      EXPECT_EQ(result.standardError, "");
    } else {
      EXPECT_EQ(result.exitStatus, kOutOfStringSpace);
      EXPECT_EQ(result.standardError,
                "feldor: line " + std::to_string(c.failingLine) +
                    " of BOOKMARK.HTM is too long to hold: " + c.cause +
                    "; feldor-prepare -o BOOKMARK.HTM EXPORT keeps lines short "
                    "enough\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineLimitTest, testing::ValuesIn(kLimitCases),
                         [](const auto& tested) { return tested.param.name; });

// The file an argument names is a regular file of the directory the run
// is started in; a directory of that name is no file to convert.
TEST(CommandLineEndToEndTest, ANamedFileIsARegularFileNotADirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir / "exports");
  dir.write("new.html", "<DL><p>\n");
  ProgramOptions options;
  options.arguments = {"exports", "new.html"};

  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

  EXPECT_EQ(result.standardError.substr(0, result.standardError.find('\n')),
            "feldor: ignoring 'exports' and 'new.html': BOOKMARK.HTM of the "
            "current directory is converted instead; to convert new.html: "
            "feldor-prepare -o BOOKMARK.HTM new.html && feldor");
}

}  // namespace
}  // namespace feldor

namespace feldor {
namespace {

// BOOKMARK.HTM cut by another program while the run reads it: the host
// reads a regular file 64 KiB ahead, and before its second read the file
// is cut to 1,000 bytes. The run then ends on the line it had when the
// bytes stopped, `at` bytes into a link line; what it says names the cut.
struct CutCase {
  const char* name;
  std::size_t at;  // where in a link line the bytes read stop
  int status;
  const char* said;  // on standard error after "feldor: " and the cut
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class InputCutWhileReadTest : public testing::TestWithParam<CutCase> {};

TEST_P(InputCutWhileReadTest, SaysSoFirst) {
  constexpr std::size_t kReadAhead = 64 * 1024;
  const auto link = [](int i) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "<DT><A HREF=\"http://a.example/%05d.htm\">Link %05d</A>\r\n"
                  "<DD>About %05d\r\n",
                  i, i, i);
    return std::string(text);
  };
  const std::size_t each = link(0).size();
  // The last header line is padded so that the read ahead stops `at` bytes
  // into a link line.
  std::string header;
  for (int line = 0; line < 14; ++line) header += "<!-- h -->\r\n";
  const std::size_t lastLine = std::string_view("<!---->\r\n").size();
  const std::size_t pad =
      (kReadAhead - header.size() - lastLine - GetParam().at) % each;
  header += "<!--" + std::string(pad, '-') + "-->\r\n";
  std::string input = header;
  for (int i = 0; input.size() < 2 * kReadAhead; ++i) input += link(i);
  ASSERT_EQ((kReadAhead - header.size()) % each, GetParam().at);
  TempDir dir;
  dir.write("BOOKMARK.HTM", input);
  ProgramOptions options;
  options.systemFaults = "read:2:cut=1000";

  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

  EXPECT_EQ(result.exitStatus, GetParam().status);
  EXPECT_EQ(result.standardError,
            "feldor: BOOKMARK.HTM was cut while it was read: 65,536 bytes of "
            "it had been read, and it is now 1,000 bytes long; " +
                std::string(GetParam().said) +
                ": run feldor again once BOOKMARK.HTM is written whole\n");
  EXPECT_EQ(dir.read("BOOKMARK.HTM").size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Places, InputCutWhileReadTest,
    testing::Values(
        // In the link's address: the rules cannot cut it.
        CutCase{"InAnAddress", 20, kIllegalFunctionCall,
                "the run stopped on what it had read of it then"},
        // In the link's end tag: the link is written, and its rule needs
        // the next line.
        CutCase{"InALinksEndTag", 53, kInputPastEndOfFile,
                "the run stopped on what it had read of it then"},
        // Where no rule stops: the run ends normally, the page short.
        CutCase{"InAnEntryTag", 4, 0,
                "FELDOR.HTM may stop within a line or mix old lines and "
                "new"}),
    [](const testing::TestParamInfo<CutCase>& tested) {
      return std::string(tested.param.name);
    });

}  // namespace
}  // namespace feldor
