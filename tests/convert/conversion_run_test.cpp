// The run around the line rules: the start, the header skip, the files'
// opening order, the counting and the end.
#include "convert/conversion_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/conversion_cases.h"
#include "convert/in_process_conversion.h"
#include "runtime/console/console.h"
#include "support/expected_output.h"
#include "support/fake_console_host.h"

namespace feldor {
namespace {

using conversion_cases::bookmarkFile;
using conversion_cases::convertInProcess;
using conversion_cases::fourteenLines;
using conversion_cases::header;
using conversion_cases::InProcessRun;
using conversion_cases::progressOutput;
using Call = testing_support::FakeFileServices::Call;

// Whether any call was made about the output file.
bool outputTouched(const InProcessRun& run) {
  // Matches on the name in the record and not on the kind of call, so an attempt to open or create
  // the page counts as much as a write.
  const auto& calls = run.files.calls();
  return std::any_of(calls.begin(), calls.end(), [](const auto& record) {
    return record.name == "FELDOR.HTM";
  });
}

// The header uses up the input, so no pass is made. The output is opened all the same, which is
// why the page is empty here and not absent.
TEST(ConversionRunTest, ExactlyTheHeaderGivesEmptyPageAndNoProgressLine) {
  InProcessRun run;
  convertInProcess(run, header());
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.page, "");
  EXPECT_EQ(run.console, "\r\n\r\n");
  EXPECT_EQ(run.files.openHandles(), 0u);
  EXPECT_EQ(run.stringSpaceLeftInUse, 0);
}

TEST(ConversionRunTest, ShortHeaderEndsBeforeOutputIsTouched) {
  InProcessRun run;
  convertInProcess(run, fourteenLines());
  EXPECT_EQ(run.error, kInputPastEndOfFile);
  EXPECT_EQ(run.page, std::nullopt);
  EXPECT_FALSE(outputTouched(run));
  EXPECT_EQ(run.console, "\r\n\r\n");
  EXPECT_EQ(run.files.openHandles(), 0u);
}

// The third argument is a page from before the run, which must survive an input that cannot be
// converted.
TEST(ConversionRunTest, ShortHeaderLeavesExistingOutputAlone) {
  InProcessRun run;
  convertInProcess(run, fourteenLines(), "an older page\r\n");
  EXPECT_EQ(run.error, kInputPastEndOfFile);
  EXPECT_EQ(run.page, "an older page\r\n");
  EXPECT_FALSE(outputTouched(run));
}

TEST(ConversionRunTest, MissingInputIsFileNotFoundAfterTheEmptyLines) {
  InProcessRun run;
  convertInProcess(run, std::nullopt);
  EXPECT_EQ(run.error, kFileNotFound);
  EXPECT_EQ(run.console, "\r\n\r\n");
  EXPECT_FALSE(outputTouched(run));
}

// The new page is far shorter than 10,000 bytes: if the file were not cut, old bytes would remain
// after its end.
TEST(ConversionRunTest, ExistingLargerOutputIsReplaced) {
  InProcessRun run;
  convertInProcess(run, bookmarkFile({"<HR>"}), std::string(10000, 'x'));
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.page, conversion_cases::separator());
}

TEST(ConversionRunTest, InputOpenedBeforeOutputAndBothClosed) {
  InProcessRun run;
  convertInProcess(run, bookmarkFile({"<HR>"}));
  const auto& calls = run.files.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().call, Call::OpenRead);
  EXPECT_EQ(calls.front().name, "BOOKMARK.HTM");
  // The range up to this record holds what happened before the output was touched. The assertion
  // after it matters, since a range up to end() would let a read at any time pass.
  const auto firstOnOutput = std::find_if(
      calls.begin(), calls.end(),
      [](const auto& record) { return record.name == "FELDOR.HTM"; });
  ASSERT_NE(firstOnOutput, calls.end());
  // The header is read before the output file is opened.
  EXPECT_TRUE(std::any_of(calls.begin(), firstOnOutput, [](const auto& record) {
    return record.call == Call::Read;
  }));
  EXPECT_EQ(run.files.openHandles(), 0u);
}

TEST(ConversionRunTest, LinesWithoutMarkersAreEachCountedAndShown) {
  InProcessRun run;
  convertInProcess(run, bookmarkFile({"one", "two", "three", "", "five"}));
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.page, "");
  EXPECT_EQ(run.console, progressOutput(5));
}

// The link's pass takes the description too, so two body lines make one pass.
TEST(ConversionRunTest, DescriptionReadAheadIsNotCounted) {
  InProcessRun run;
  convertInProcess(
      run, bookmarkFile({"<DT><A HREF=\"a.htm\">A</A>", "<DD>The letter A"}));
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.console, progressOutput(1));
}

// A float holds 16,777,215 + 1 exactly, but 16,777,217 has no float and rounds back to 16,777,216,
// so the count stands still there. The text keeps seven digits after a blank in the sign's place.
TEST(LineCountTest, GrowsByOneAndStopsAtTwoToTheTwentyFourth) {
  ProgramState state;
  countLine(state);
  EXPECT_EQ(state.lineCount, 1.0f);
  state.lineCount = 16777215.0f;
  countLine(state);
  EXPECT_EQ(state.lineCount, 16777216.0f);
  countLine(state);
  EXPECT_EQ(state.lineCount, 16777216.0f);
  EXPECT_EQ(formatSingle(state.lineCount).bytes(), " 1.677722E+07");
}

TEST(LineCountTest, ProgressShowsTheSameCountOnceItStopsGrowing) {
  testing_support::FakeConsoleHost host;
  Console console(host);
  console.start();
  ProgramState state;
  startProgress(console, state);
  state.lineCount = 16777215.0f;
  // Flushes before measuring, so earlier output is not taken for this pass's, and again
  // afterwards, so the new bytes have reached the host.
  const auto shownAfterCounting = [&] {
    console.flushOutput();
    const std::size_t before = host.outputBytes.size();
    countLine(state);
    showProgress(console, state);
    console.flushOutput();
    return host.outputBytes.substr(before);
  };
  const std::string expected = testing_support::progressLine("1.677722E+07");
  // The first call reaches 2^24; the later two count without effect and still show their line.
  EXPECT_EQ(shownAfterCounting(), expected);
  EXPECT_EQ(shownAfterCounting(), expected);
  EXPECT_EQ(shownAfterCounting(), expected);
}

}  // namespace
}  // namespace feldor
