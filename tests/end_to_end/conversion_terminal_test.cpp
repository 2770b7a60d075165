// The built program in a real terminal (a tmux pane): the progress line on
// the row above the cursor, redrawn in place, and after a failure the report
// and the key prompt below it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::feldorBinary;
using testing_support::progressRow;
using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TmuxSession;

// Clears the pane and puts the cursor on row 1, then runs the program and
// keeps the pane for inspection.
std::string runFromTop(const TmuxSession& tmux) {
  return "printf '\\033[2J\\033[1;1H'; " + shellQuote(feldorBinary().string()) +
         "; echo $? > status; " + tmux.markCommand("done") + "; exec sleep 60";
}

class ConversionTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  TempDir dir;
};

TEST_F(ConversionTerminalTest, ExampleShowsItsLastCountAboveTheCursor) {
  const std::filesystem::path examples = testing_support::examplesDirectory();
  dir.write("BOOKMARK.HTM", readFile(examples / "BOOKMARK.HTM"));
  TmuxSession tmux;
  tmux.start(80, 25, runFromTop(tmux), dir.path());
  ASSERT_TRUE(tmux.waitForMark("done", 20s));

  const std::vector<std::string> rows = tmux.rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], progressRow(16));
  for (std::size_t row = 2; row < rows.size(); ++row) {
    EXPECT_EQ(rows[row], "") << "row " << row + 1;
  }
  const auto cursor = tmux.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.x, 0);
  EXPECT_EQ(cursor.y, 2);
  EXPECT_EQ(dir.read("status"), "0\n");
  testing_support::expectPageOf(dir, testing_support::workedExampleInput());
}

// What the run lost comes below the progress line once the terminal is
// given back: the cursor shown again, on the row after the last loss line.
TEST_F(ConversionTerminalTest, LossLinesFollowTheLastCountOnceTheScreenIsBack) {
  std::string input;
  for (int line = 0; line < 15; ++line) input += "<!-- h -->\r\n";
  input += "<DT><H3>Unmarked</H3>\r\n<DL><p>\r\n</DL><p>\r\n";
  dir.write("BOOKMARK.HTM", input);
  TmuxSession tmux;
  tmux.start(80, 25, runFromTop(tmux), dir.path());
  ASSERT_TRUE(tmux.waitForMark("done", 20s));

  const std::string line =
      "feldor: 1 folder has no FOLDED mark and got no heading (at line 16); "
      "feldor-prepare -o BOOKMARK.HTM EXPORT gives every folder its heading";
  const std::vector<std::string> rows = tmux.rows();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], progressRow(3));
  EXPECT_EQ(rows[2] + rows[3], line);
  EXPECT_EQ(rows[4], "");
  const auto cursor = tmux.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.x, 0);
  EXPECT_EQ(cursor.y, 4);
  EXPECT_EQ(dir.read("status"), "0\n");
}

TEST_F(ConversionTerminalTest, LargestExportEndsWithReportAndKeyPrompt) {
  // Its icon lines do not fit in the string space: the run stops there,
  // reports, and waits for a key because both ends are the terminal.
  const auto exported =
      testing_support::readCorpusFile("firefox2020-longlines-large.htm");
  if (!exported) GTEST_SKIP() << "the corpus is not here";
  const std::string& input = *exported;
  std::string crlf;
  for (char c : input) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  dir.write("BOOKMARK.HTM", crlf);
  TmuxSession tmux;
  tmux.start(80, 25, runFromTop(tmux), dir.path());
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return tmux.rows()[5] == testing_support::kKeyPrompt; }, 20s));
  const std::vector<std::string> rows = tmux.rows();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1].rfind(progressRow(""), 0), 0u) << rows[1];
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(testing_support::maskedAddress(rows[3]),
            "Out of string space in module FELDOR   at address XXXX:XXXX");
  EXPECT_EQ(rows[4], "");
  EXPECT_FALSE(tmux.exited());

  // Keys pressed before the prompt's pause is over are thrown away: press
  // one until the run ends.
  bool ended = false;
  for (int press = 0; press < 40 && !ended; ++press) {
    tmux.sendKeys({"x"});
    ended = tmux.waitForMark("done", 250ms);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(dir.read("status"), "14\n");
  EXPECT_TRUE(dir.exists("FELDOR.HTM"));
  // After the key, the hint on the rows below the prompt.
  const std::vector<std::string> after = tmux.rows();
  EXPECT_EQ(after[6].rfind("feldor: line 38 of BOOKMARK.HTM is too long", 0),
            0u)
      << after[6];
  EXPECT_EQ(tmux.cursor().y, 13) << "below the seven rows of the hint";
}

}  // namespace
}  // namespace feldor
