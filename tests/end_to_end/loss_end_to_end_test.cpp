// What the built program says it lost, on every real export as it is and
// with the line ends and icons mended, on the sample and the worked example:
// one line per kind on standard error after a run that ends normally,
// nothing for a file in the expected form; standard output stays the
// progress alone.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion_cases.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::BinaryResult;
using testing_support::feldorBinary;
using testing_support::runBinary;
using testing_support::TempDir;

// Each line of standard error up to its first ";": what was lost, how many
// and where, without what to do about it.
std::vector<std::string> heads(const std::string& standardError) {
  // An empty standard error gives an empty list, since the first getline already fails on it, so a
  // silent run can be compared with a list of no lines.
  std::vector<std::string> found;
  std::istringstream lines(standardError);
  for (std::string line; std::getline(lines, line);) {
    // A line without a ";" is kept whole: find then gives npos, and substr takes that as up to the
    // end.
    found.push_back(line.substr(0, line.find(';')));
  }
  return found;
}

// The export with CR LF line ends and without its icons (each
// ` ICON="..."`), as the hints say.
std::string mended(const std::string& exported) {
  // The leading space belongs to the match, so that it goes with the attribute and leaves no gap
  // before what follows. The match is in capitals and needs the "=" right after ICON, so an
  // attribute such as ICON_URI stays.
  static constexpr std::string_view kIcon = " ICON=\"";
  std::string kept;
  std::size_t from = 0;
  for (std::size_t icon;
       (icon = exported.find(kIcon, from)) != std::string::npos;) {
    // The search starts behind the opening quote, which it would otherwise find as the closing
    // one. In A HREF="x" ICON="y" with the space before ICON at 10, the seven characters of the
    // mark end at 16, the value is at 17 and the closing quote at 18, so copying goes on from 19.
    const std::size_t end = exported.find('"', icon + kIcon.size());
    // An icon with no closing quote ends the search, and the text from the last cut on, this icon
    // included, is kept as it stands.
    if (end == std::string::npos) break;
    kept.append(exported, from, icon - from);
    from = end + 1;
  }
  kept.append(exported, from);
  return testing_support::withCrLf(kept);
}

enum class Form { AsItIs, Mended };

// One run over a corpus file: the form it is written in, the exit status expected and the messages
// expected, in the order they are printed.
struct ExportCase {
  const char* file;
  Form form;
  int status;
  std::vector<std::string> lost;  // the heads of standard error's lines
};

// GoogleTest finds this through the namespace of ExportCase, so it has to stay beside it; a
// failing case is then shown by file and form.
void PrintTo(const ExportCase& c, std::ostream* out) {
  *out << c.file << (c.form == Form::AsItIs ? " as it is" : " mended");
}

// The message parts below are joined into kExportCases while the program starts up. Objects in one
// source file are initialised from top to bottom, so these strings must stay above the table. The
// verb is left to the table because it changes with the count: "1 folder has", "36 folders have".
const std::string kHeader =
    " in the first 15 lines, which are skipped unseen as the file's header";
const std::string kUnmarked = " no FOLDED mark and got no heading";
const std::string kCentred =
    " were written centred, tags and all, not as links or headings";
const std::string kCentredWhy =
    ": the second line after a folder line is centred unless it opens the "
    "folder's list, which it does only when the folder has its description "
    "line";
const std::string kOneLine =
    "feldor: BOOKMARK.HTM has no CR line ends (its lines end in LF alone), "
    "so it reads as one line";

const ExportCase kExportCases[] = {
    {"chrome2011-crlf-icons.htm",
     Form::AsItIs,
     0,
     {"feldor: 3 bookmarks and 2 folders are" + kHeader + " (first at line 9)",
      "feldor: 36 folders have" + kUnmarked + " (first at line 30)"}},
    {"delicious-export-dd.htm", Form::AsItIs, 14, {kOneLine}},
    {"delicious-export-dd.htm",
     Form::Mended,
     0,
     {"feldor: 7 bookmarks are" + kHeader + " (first at line 9)",
      "feldor: 1 description was not kept (at line 16): a description is "
      "kept only on the line right after its bookmark"}},
    {"firefox2017-dd-hr-icons.htm", Form::AsItIs, 14, {kOneLine}},
    {"firefox2017-dd-hr-icons.htm",
     Form::Mended,
     0,
     {"feldor: 3 bookmarks and 1 folder are" + kHeader + " (first at line 10)",
      "feldor: 11 folders have" + kUnmarked + " (first at line 20)"}},
    {"firefox2020-longlines-large.htm", Form::AsItIs, 14, {kOneLine}},
    {"firefox2020-longlines-large.htm",
     Form::Mended,
     0,
     {"feldor: 1 bookmark and 2 folders are" + kHeader + " (first at line 10)",
      "feldor: 23 folders have" + kUnmarked + " (first at line 16)",
      "feldor: 1 separator was not seen (at line 236): a separator counts "
      "only on a line no other rule takes"}},
    {"firefox2024-csp-icons.htm", Form::AsItIs, 14, {kOneLine}},
    {"firefox2024-csp-icons.htm",
     Form::Mended,
     0,
     {"feldor: 2 bookmarks and 1 folder are" + kHeader + " (first at line 12)",
      "feldor: 1 folder has" + kUnmarked + " (at line 19)",
      "feldor: 2 separators were not seen (first at line 25): a separator "
      "counts only on a line no other rule takes"}},
    {"ie8-bom-crlf-folded.htm",
     Form::AsItIs,
     0,
     {"feldor: 3 bookmarks and 2 folders are" + kHeader + " (first at line 8)",
      "feldor: 4 bookmarks" + kCentred + " (first at line 21)" + kCentredWhy}},
    {"netscape4-1997-crcrlf.htm",
     Form::AsItIs,
     0,
     {"feldor: 7 folders have" + kUnmarked + " (first at line 22)"}},
    {"netscape4-unix-latin1-dd.htm", Form::AsItIs, 14, {kOneLine}},
    {"netscape4-unix-latin1-dd.htm",
     Form::Mended,
     0,
     {"feldor: 3 folders are" + kHeader + " (first at line 10)",
      "feldor: 2 folders have" + kUnmarked + " (first at line 332)",
      "feldor: 42 bookmarks and 7 folders" + kCentred + " (first at line 35)" +
          kCentredWhy}},
    {"netscape4-win-crlf-folded.htm",
     Form::AsItIs,
     0,
     {"feldor: 5 bookmarks and 2 folders are" + kHeader + " (first at line 7)",
      "feldor: 7 folders have" + kUnmarked + " (first at line 256)",
      "feldor: 119 bookmarks and 30 folders" + kCentred +
          " (first at line 26)" + kCentredWhy}},
    {"safari-readinglist-tabs.htm", Form::AsItIs, 14, {kOneLine}},
    {"safari-readinglist-tabs.htm",
     Form::Mended,
     0,
     {"feldor: 2 bookmarks and 3 folders are" + kHeader + " (first at line 6)",
      "feldor: 135 bookmarks and 43 folders" + kCentred +
          " (first at line 18)" + kCentredWhy}},
};

class ExportLossTest : public testing::TestWithParam<ExportCase> {};

// Writes the export in the form asked for, runs the program on it and compares the status and the
// heads of the messages. Progress and hints are checked just for runs that end with status 0.
TEST_P(ExportLossTest, SaysWhatTheRulesLost) {
  const ExportCase& c = GetParam();
  const auto exported = testing_support::readCorpusFile(c.file);
  if (!exported) GTEST_SKIP() << "the corpus is not here";
  TempDir dir;
  dir.write("BOOKMARK.HTM",
            c.form == Form::AsItIs ? *exported : mended(*exported));
  const BinaryResult result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, c.status);
  // The lists are compared whole, so a missing, extra or reordered message fails. The full text is
  // printed on failure because heads() has cut the hints off.
  EXPECT_EQ(heads(result.standardError), c.lost) << result.standardError;
  if (c.status == 0) {
    // The table holds no number of passes, so the last one printed is read back and the whole
    // output is built again from it. This checks the form of the progress and that nothing else is
    // mixed in, not the number itself.
    const std::size_t last = result.standardOutput.rfind("# ");
    // Has to stop the test here: npos + 2 wraps round to 1, and the number would be read from the
    // wrong place.
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(result.standardOutput,
              conversion_cases::progressOutput(
                  std::stoi(result.standardOutput.substr(last + 2))));
    // Every line says what to do.
    std::istringstream lines(result.standardError);
    for (std::string line; std::getline(lines, line);) {
      // The search takes in the "; " before the hint and the space after EXPORT, so the hint must
      // follow the loss directly and go on to say what the tool does.
      EXPECT_NE(line.find("; feldor-prepare -o BOOKMARK.HTM EXPORT "),
                std::string::npos)
          << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportLossTest, testing::ValuesIn(kExportCases),
    [](const testing::TestParamInfo<ExportCase>& tested) {
      std::string name;
      // GoogleTest takes letters, digits and underscores in these names, so the name stops at the
      // first dot and other characters become "_": ie8-bom-crlf-folded.htm gives
      // ie8_bom_crlf_folded_AsItIs.
      for (const char* p = tested.param.file; *p != '\0' && *p != '.'; ++p) {
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      // The form keeps the names apart where a file has two rows; GoogleTest refuses duplicates.
      return name + (tested.param.form == Form::AsItIs ? "_AsItIs" : "_Mended");
    });

TEST(SampleLossTest, TheSampleLosesNothing) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", testing_support::workedExampleInput());
  const BinaryResult result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  testing_support::expectPageOf(dir, testing_support::workedExampleInput());
}

// Lines of other forms than the export's: each entry is counted where it
// is lost and nowhere else.
TEST(SampleLossTest, OtherFormsCountOnlyWhatIsLost) {
  TempDir dir;
  dir.write("BOOKMARK.HTM",
            conversion_cases::plainBookmarkFile(
                {"<dt><a\thref=\"a.htm\">A</a>", "<dt><a name=\"top\">Top</a>",
                 "<HR><dt><a href=\"b.htm\">B</a>",
                 "<dt><h3 FOLDED>On <a href=\"x\"> tags</h3>", "<DD>",
                 "<DL><p>", "<dt><h3 FOLDED<HR>Tools</h3>", "<DD>", "<DL><p>",
                 "</DL><p>", "</DL><p>"}));
  const BinaryResult result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            "feldor: 1 separator was not seen (at line 22): a separator "
            "counts only on a line no other rule takes; feldor-prepare -o "
            "BOOKMARK.HTM "
            "EXPORT puts each one on a line of its own\n"
            "feldor: 2 bookmarks were not seen because they are written in "
            "lower case (the marks are matched in capitals) (first at line "
            "16); feldor-prepare -o BOOKMARK.HTM EXPORT writes the tags in "
            "capitals\n");
}

TEST(SampleLossTest, TheRulesExampleLosesItsCentredLink) {
  TempDir dir;
  const conversion_cases::RuleCase example = conversion_cases::workedExample();
  // The header goes first because entries in the first 15 lines are skipped, and each body line
  // gets its CR LF since a file without CR reads as one line.
  std::string input = conversion_cases::plainHeader();
  for (const std::string_view line : example.body) {
    input.append(line).append("\r\n");
  }
  dir.write("BOOKMARK.HTM", input);
  const BinaryResult result = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  // The example states its own number of passes, so here the count is checked too, unlike in
  // ExportLossTest.
  EXPECT_EQ(result.standardOutput,
            conversion_cases::progressOutput(example.passes));
  testing_support::expectPageOf(dir, input);
  // The wording for a single entry is spelt out because kCentred has the plural; the reason after
  // the position is the same for both.
  EXPECT_EQ(
      result.standardError,
      "feldor: 1 bookmark was written centred, tags and all, not as a link "
      "or a heading (at line 28)" +
          kCentredWhy +
          "; feldor-prepare -o BOOKMARK.HTM EXPORT gives every folder a "
          "description line\n");
}

}  // namespace
}  // namespace feldor
