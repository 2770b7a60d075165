// The rewrite against an HTML5 parser: every real export, and exports made
// at random full of comments, raw-text elements, CDATA and odd attributes,
// read by the parser as it stands and as rewritten, must give the same
// bookmarks (address, title, description), folders (name, description,
// nesting) and separators in the same order; the page the rewrite converts
// into must show every bookmark under its own folder's heading and every
// folder's description centred under it, with status 0 and nothing on
// standard error.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/export_generator.h"
#include "support/param_name.h"
#include "support/rewrite_check.h"

namespace feldor::prepare {
namespace {

using testing_support::checkRewrite;
using testing_support::RewriteCheck;

// Lines joined with CR LF.
std::string crLfLines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (const std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// The rewrite in the form it is to have, written by hand, passes every
// check: the folders named by their paths, or their own names, a folder's
// heading written again in a comment where its list goes on after a
// subfolder, the export's title over the top list's last bookmark, and a
// folder's description on the line shown centred under its heading.
TEST(Html5RewriteCheckTest, TheRewriteInItsFormPassesEveryCheck) {
  const std::string exported =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n"
      "<H1>Menu</H1>\n<DL><p>\n"
      "    <DT><A HREF=\"a\" ADD_DATE=\"1\">A</A>\n    <HR>\n"
      "    <DT><H3 FOLDED ADD_DATE=\"2\">Work</H3>\n    <DD>About work\n"
      "    <DL><p>\n        <DT><A HREF=\"b\">B</A>\n        <DD>Bee\n"
      "        <DT><H3>Projects</H3>\n        <DL><p>\n"
      "            <DT><A HREF=\"c\">C</A>\n        </DL><p>\n"
      "        <DT><A HREF=\"d\">D</A>\n    </DL><p>\n"
      "    <DT><A HREF=\"e\">E</A>\n</DL><p>\n";
  for (const bool folderNames : {false, true}) {
    SCOPED_TRACE(folderNames ? "names" : "paths");
    const std::string projectsHeading =
        std::string("        <DT><H3 FOLDED>") +
        (folderNames ? "Projects" : "Work &rsaquo; Projects") + "</H3>";
    const std::string rewrite = crLfLines({
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
        "<TITLE>Bookmarks</TITLE>",
        "<H1>Menu</H1>",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "<DL><p>",
        "    <DT><A HREF=\"a\" ADD_DATE=\"1\">A</A>",
        "    <HR>",
        "    <DT><H3 FOLDED ADD_DATE=\"2\">Work</H3>",
        "",
        "    <DD>About work",
        "    <DL><p>",
        "        <DT><A HREF=\"b\">B</A>",
        "        <DD>Bee",
        projectsHeading,
        "",
        "        <DL><p>",
        "            <DT><A HREF=\"c\">C</A>",
        "        </DL><p>",
        "        <!--FOLDED>Work  -->",
        "",
        "        <!--<DL><p>-->",
        "        <DT><A HREF=\"d\">D</A>",
        "    </DL><p>",
        "    <!--FOLDED>Menu  -->",
        "",
        "    <!--<DL><p>-->",
        "    <DT><A HREF=\"e\">E</A>",
        "</DL><p>",
    });
    const RewriteCheck check =
        testing_support::checkRewriteOf(exported, rewrite, folderNames);
    EXPECT_EQ(check.difference, "");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.standardError, "");
    EXPECT_TRUE(testing_support::placedWell(check.placement))
        << testing::PrintToString(check.placement);
    EXPECT_EQ(check.placement.bookmarks, 5u);
    EXPECT_EQ(check.placement.folderDescriptionsShown, 1u);
  }
}

struct CorpusCase {
  const char* file;
  bool folderNames;  // --names
};

void PrintTo(const CorpusCase& c, std::ostream* out) {
  *out << c.file << (c.folderNames ? " names" : " paths");
}

class Html5CorpusTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(Html5CorpusTest, RewriteReadsAsTheExportAndPlacesEveryBookmark) {
  const CorpusCase& c = GetParam();
  const auto exported = testing_support::readCorpusFile(c.file);
  if (!exported) GTEST_SKIP() << "the corpus is not here";
  const RewriteCheck check = checkRewrite(*exported, c.folderNames);
  EXPECT_EQ(check.exported.outsideTheReading, std::vector<std::string>());
  EXPECT_FALSE(check.exported.entries.empty());
  EXPECT_EQ(check.difference, "");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.standardError, "");
  EXPECT_TRUE(testing_support::placedWell(check.placement))
      << testing::PrintToString(check.placement);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, Html5CorpusTest, testing::ValuesIn([] {
      std::vector<CorpusCase> cases;
      for (const char* file :
           {"chrome2011-crlf-icons.htm", "delicious-export-dd.htm",
            "firefox2017-dd-hr-icons.htm", "firefox2020-longlines-large.htm",
            "firefox2024-csp-icons.htm", "ie8-bom-crlf-folded.htm",
            "netscape4-1997-crcrlf.htm", "netscape4-unix-latin1-dd.htm",
            "netscape4-win-crlf-folded.htm", "safari-readinglist-tabs.htm"}) {
        cases.push_back({file, false});
        cases.push_back({file, true});
      }
      return cases;
    }()),
    testing_support::PrintedName());

// The exports made at random: each one's first fault, for the first few
// that have one, and how many have one.
TEST(Html5GeneratedTest, RewriteReadsAsTheExportAndPlacesEveryBookmark) {
  constexpr std::uint64_t kExports = 300;
  constexpr std::size_t kShown = 3;
  std::size_t faulty = 0;
  std::string shown;
  for (std::uint64_t seed = 1; seed <= kExports; ++seed) {
    const std::string exported = testing_support::generateExport(seed);
    const bool folderNames = seed % 3 == 0;
    const RewriteCheck check = checkRewrite(exported, folderNames);
    ASSERT_EQ(check.exported.outsideTheReading, std::vector<std::string>())
        << "seed " << seed;
    std::string fault = check.difference;
    if (check.status != 0 || !check.standardError.empty()) {
      fault += "status " + std::to_string(check.status) + ": " +
               check.standardError + "\n";
    }
    if (!testing_support::placedWell(check.placement)) {
      fault += testing::PrintToString(check.placement) + "\n";
    }
    if (fault.empty()) continue;
    if (++faulty <= kShown) {
      shown += "seed " + std::to_string(seed) +
               (folderNames ? " (names)" : "") + ":\n" + fault;
    }
  }
  EXPECT_EQ(faulty, 0u) << shown;
}

}  // namespace
}  // namespace feldor::prepare
