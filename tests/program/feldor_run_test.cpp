#include "program/feldor_run.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/expected_page.h"
#include "support/fake_console_host.h"
#include "support/fake_file_services.h"
#include "support/fake_process.h"

namespace feldor {
namespace {

using testing_support::FakeConsoleHost;
using testing_support::FakeFileServices;
using testing_support::FakeProcess;

const ByteString kOutput = ByteString::literal("OUT.HTM");

// Program steps for the tests: each opens an output channel, writes to it
// and then ends or fails.
void writeAndEnd(Runtime& runtime) {
  runtime.channels.openOutput(kOutput, 2);
  runtime.channels.writeText(2, ByteString::literal("kept"));
}

void writeAndFail(Runtime& runtime) {
  writeAndEnd(runtime);
  raiseRunError(kInputPastEndOfFile);
}

void failWithUnknownNumber(Runtime&) {
  raiseRunError(1);
}

struct RunFixture : testing::Test {
  // One log of the host's events, standard output's writes among them.
  RunFixture() { console.events = &process.events; }

  int run(RunSteps steps) {
    return runSteps(Host{files, console, process}, steps);
  }

  FakeFileServices files;
  FakeConsoleHost console;
  FakeProcess process;
};

TEST(FatalErrorReportTest, IsOneLineBetweenLineEnds) {
  EXPECT_EQ(fatalErrorReport(RunError(62, ErrorAddress{0x1A2B, 0x0090})),
            "\r\nInput past end of file in module FELDOR   at address "
            "1A2B:0090\r\n");
  EXPECT_EQ(fatalErrorReport(RunError(200, ErrorAddress{0, 0xBEEF})),
            "\r\nUnprintable error in module FELDOR   at address "
            "0000:BEEF\r\n");
}

using RunStepsTest = RunFixture;

TEST_F(RunStepsTest, NormalEndClosesFilesWithStatusZero) {
  process.inputIsConsole = console.isConsole = true;

  EXPECT_EQ(run(writeAndEnd), 0);

  EXPECT_EQ(files.contents("OUT.HTM"), "kept");
  EXPECT_EQ(files.openHandles(), 0u);
  EXPECT_EQ(console.standardOutput, "") << "no report and no prompt";
}

TEST(RunKeysTest, TypedKeysAreHiddenOnlyWhileTheScreenIsDrawn) {
  struct Case {
    bool terminal;
    bool fails;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false},
                        Case{false, true}}) {
    FakeFileServices files;
    FakeConsoleHost console =
        c.terminal ? FakeConsoleHost::terminal(80, 25, 1) : FakeConsoleHost();
    FakeProcess process;
    process.inputIsConsole = console.isConsole = c.terminal;
    // Whether keys were hidden at each write to standard output.
    std::vector<bool> hiddenAtWrite;
    console.beforeStandardOutput = [&] {
      hiddenAtWrite.push_back(process.keysHidden);
    };

    runSteps(Host{files, console, process},
             c.fails ? writeAndFail : writeAndEnd);

    // Given back at the end of a run on the terminal, and never hidden on
    // another.
    EXPECT_EQ(process.keysGivenBack, c.terminal);
    EXPECT_FALSE(process.keysHidden);
    if (c.fails && c.terminal) {
      // Hidden during the report, given back before the key prompt reads
      // the key its own way.
      ASSERT_GE(hiddenAtWrite.size(), 4u);
      EXPECT_TRUE(hiddenAtWrite.front());
      EXPECT_FALSE(hiddenAtWrite[hiddenAtWrite.size() - 2]) << "the prompt";
    }
  }
}

TEST_F(RunStepsTest, FatalErrorReportsClosesAndGivesItsNumber) {
  EXPECT_EQ(run(writeAndFail), 62);

  EXPECT_EQ(files.contents("OUT.HTM"), "kept");
  EXPECT_EQ(files.openHandles(), 0u);
  EXPECT_EQ(console.standardOutput.rfind("\r\nInput past end of file in "
                                         "module FELDOR   at address ",
                                         0),
            0u)
      << console.standardOutput;
}

TEST_F(RunStepsTest, PromptOnlyWhenBothEndsAreTheConsole) {
  struct Case {
    bool input, output, prompt;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, false},
                       Case{false, true, false}, Case{true, true, true}}) {
    FakeFileServices caseFiles;
    FakeConsoleHost caseConsole;
    FakeProcess caseProcess;
    caseProcess.inputIsConsole = c.input;
    caseConsole.isConsole = c.output;
    caseConsole.events = &caseProcess.events;

    runSteps(Host{caseFiles, caseConsole, caseProcess}, writeAndFail);

    const std::string report =
        fatalErrorReport(RunError(62, ErrorAddress{})).substr(0, 26);
    const std::vector<std::string> promptEvents = {
        "out:\r\n", "out:Hit any key to return to system",
        "pause",    "discard",
        "key",      "out:\r\n"};
    const auto& events = caseProcess.events;
    const bool prompted = events.size() >= promptEvents.size() &&
                          std::equal(promptEvents.begin(), promptEvents.end(),
                                     events.end() - promptEvents.size());
    EXPECT_EQ(prompted, c.prompt) << c.input << c.output;
    EXPECT_EQ(caseConsole.standardOutput.find("Hit any") != std::string::npos,
              c.prompt);
  }
}

// The prompt as the key waits end: shown again after a stop, left without
// its line end once the run is in the background, not shown at all when
// the run is in the background from the first.
TEST(RunPromptTest, FollowsHowTheWaitForTheKeyEnds) {
  using enum KeyWait;
  struct Case {
    const char* name;
    bool inForeground;
    std::vector<KeyWait> waits;
    int prompts;
    bool lineEndAfter;
  };
  for (const Case& c : {
           Case{"Pressed", true, {Pressed}, 1, true},
           Case{"StoppedOnce", true, {Interrupted, Pressed}, 2, true},
           Case{"StoppedTwice",
                true,
                {Interrupted, Interrupted, Pressed},
                3,
                true},
           Case{"SentToTheBackground", true, {Background}, 1, false},
           Case{"StoppedThenSentToTheBackground",
                true,
                {Interrupted, Background},
                2,
                false},
           Case{"InTheBackground", false, {}, 0, false},
       }) {
    SCOPED_TRACE(c.name);
    FakeFileServices files;
    FakeConsoleHost console;
    FakeProcess process;
    console.events = &process.events;
    process.inputIsConsole = console.isConsole = true;
    process.inForeground = c.inForeground;
    process.keyWaits = c.waits;

    EXPECT_EQ(runSteps(Host{files, console, process}, writeAndFail), 62);

    std::vector<std::string> expected;
    for (int prompt = 0; prompt < c.prompts; ++prompt) {
      for (const char* event :
           {"out:\r\n", "out:Hit any key to return to system", "pause",
            "discard", "key"}) {
        expected.emplace_back(event);
      }
    }
    if (c.lineEndAfter) expected.emplace_back("out:\r\n");
    const auto& events = process.events;
    const auto reportEnd =
        std::find_if(events.begin(), events.end(), [](const std::string& e) {
          return e.find("at address") != std::string::npos;
        });
    ASSERT_NE(reportEnd, events.end());
    // After the report's text, its line end, then the prompts.
    EXPECT_EQ(std::vector<std::string>(reportEnd + 2, events.end()), expected);
    EXPECT_EQ(files.contents("OUT.HTM"), "kept");
  }
}

TEST_F(RunStepsTest, OutputIsClosedBeforeThePromptWaits) {
  process.inputIsConsole = console.isConsole = true;
  files.addFile("OUT.HTM");  // so that the only close is the final one
  files.failNth(FakeFileServices::Call::Close, 1, HostFailureKind::DeviceFault);

  EXPECT_EQ(run(writeAndFail), 62);

  // The close failure is reported before the prompt, as a second report.
  const std::string& out = console.standardOutput;
  const auto second = out.find("\r\nDevice I/O error in module FELDOR");
  const auto prompt = out.find("Hit any key");
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(second, prompt);
  EXPECT_EQ(files.openHandles(), 0u);
}

TEST_F(RunStepsTest, FullDiskAtTheEndIsReportedOnce) {
  files.acceptPartOfWrite(1, 2);

  EXPECT_EQ(run(writeAndEnd), 61);

  const std::string& out = console.standardOutput;
  EXPECT_EQ(out.rfind("\r\nDisk full in module FELDOR   at address ", 0), 0u)
      << out;
  EXPECT_EQ(out.find("Disk full", 10), std::string::npos)
      << "the channel that failed is not touched again";
  EXPECT_EQ(files.contents("OUT.HTM"), "ke");
}

TEST_F(RunStepsTest, SecondReportKeepsTheFirstErrorAsStatus) {
  files.acceptPartOfWrite(1, 0);

  EXPECT_EQ(run(writeAndFail), 62);

  const std::string& out = console.standardOutput;
  const auto first = out.find("Input past end of file");
  const auto second = out.find("Disk full");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

TEST_F(RunStepsTest, NumberWithoutMessageIsUnprintable) {
  EXPECT_EQ(run(failWithUnknownNumber), 1);
  EXPECT_EQ(console.standardOutput.rfind("\r\nUnprintable error in module", 0),
            0u);
}

// The hint's line after the report and the prompt, with its line end; a
// hint with nothing to say writes nothing.
TEST_F(RunStepsTest, HintIsWrittenWithItsLineEndUnlessEmpty) {
  for (const std::string hint : {"feldor: why", ""}) {
    process = FakeProcess();
    console.events = &process.events;

    EXPECT_EQ(runSteps(Host{files, console, process}, writeAndFail,
                       [&hint](const RunFailure&) { return hint; }),
              62);

    EXPECT_EQ(process.standardError, hint.empty() ? "" : hint + "\n");
  }
}

// A hint or notes that cannot be made leave the run as it was: the report
// and the status stay, and nothing goes to standard error.
TEST_F(RunStepsTest, HintAndNotesThatCannotBeMadeWriteNothing) {
  const FailureHint noMemory = [](const RunFailure&) -> std::string {
    throw std::bad_alloc();
  };
  const FailureHint failing = [](const RunFailure&) -> std::string {
    raiseRunError(kIllegalFunctionCall);
  };
  for (const FailureHint& hint : {noMemory, failing}) {
    process = FakeProcess();
    console.standardOutput.clear();

    EXPECT_EQ(runSteps(Host{files, console, process}, writeAndFail, hint), 62);

    EXPECT_EQ(console.standardOutput.rfind("\r\nInput past end of file", 0),
              0u);
    EXPECT_EQ(process.standardError, "");
  }

  process = FakeProcess();
  EXPECT_EQ(
      runSteps(Host{files, console, process}, writeAndEnd, {},
               []() -> std::vector<std::string> { throw std::bad_alloc(); }),
      0);
  EXPECT_EQ(process.standardError, "");
  EXPECT_EQ(files.contents("OUT.HTM"), "kept");
}

TEST_F(RunStepsTest, ConsoleOutputComesBeforeTheReport) {
  auto steps = [](Runtime& runtime) {
    runtime.console.writeLine(ByteString::literal("progress"));
    raiseRunError(kFileNotFound);
  };
  std::string consoleBytesAtReport = "(no report)";
  console.beforeStandardOutput = [&] {
    if (console.standardOutput.empty()) {
      consoleBytesAtReport = console.outputBytes;
    }
  };

  EXPECT_EQ(run(steps), 53);

  EXPECT_EQ(consoleBytesAtReport, "progress\r\n");
  ASSERT_FALSE(process.events.empty());
  EXPECT_EQ(process.events.front(), "signals");
}

TEST(RunStartTest, NoMemoryAtStartEndsBeforeTheFirstStep) {
  FakeFileServices files;
  // A console host that runs out of memory as soon as it is asked anything.
  FakeConsoleHost console;
  console.questionRunsOutOfMemory = true;
  FakeProcess process;
  process.inputIsConsole = console.isConsole = true;

  EXPECT_EQ(runSteps(Host{files, console, process}, writeAndEnd), 7);

  EXPECT_EQ(console.standardOutput, "\r\nOut of memory\r\n")
      << "no location and no prompt";
  EXPECT_FALSE(files.exists("OUT.HTM")) << "the steps never ran";
}

// A run started inside another's steps shares the enclosing run's memory
// reserve: its end leaves that reserve, and the handler that gives it
// back, in place for the enclosing run's own end.
TEST(RunStartTest, RunInsideARunLeavesTheEnclosingReserve) {
  const std::new_handler before = std::get_new_handler();
  std::new_handler outerHandler = nullptr;
  std::new_handler afterInner = nullptr;
  FakeFileServices files;
  FakeConsoleHost console;
  FakeProcess process;
  const auto outerSteps = [&](Runtime& runtime) {
    outerHandler = std::get_new_handler();
    FakeFileServices innerFiles;
    FakeConsoleHost innerConsole;
    FakeProcess innerProcess;
    EXPECT_EQ(
        runSteps(Host{innerFiles, innerConsole, innerProcess}, writeAndEnd), 0);
    EXPECT_EQ(innerFiles.contents("OUT.HTM"), "kept");
    afterInner = std::get_new_handler();
    writeAndEnd(runtime);
  };

  EXPECT_EQ(runSteps(Host{files, console, process}, outerSteps), 0);

  EXPECT_NE(outerHandler, nullptr);
  EXPECT_EQ(afterInner, outerHandler);
  EXPECT_EQ(std::get_new_handler(), before);
  EXPECT_EQ(files.contents("OUT.HTM"), "kept");
}

void writeToConsoleThenRunOut(Runtime& runtime) {
  runtime.channels.openOutput(kOutput, 2);
  runtime.channels.writeText(2, ByteString::literal("kept"));
  runtime.console.writeLine(ByteString::literal("progress"));
  throw std::bad_alloc();
}

TEST(ReportWithoutMemoryTest, ConsoleThatRunsOutStillEndsWithTheReport) {
  FakeFileServices files;
  // A console host with no memory left for what goes to standard output.
  FakeConsoleHost console;
  console.outputRunsOutOfMemory = true;
  FakeProcess process;

  EXPECT_EQ(runSteps(Host{files, console, process}, writeToConsoleThenRunOut),
            7);

  const std::string report = fatalErrorReport(RunError(7, ErrorAddress{}));
  EXPECT_EQ(console.standardOutput.substr(0, 16), report.substr(0, 16));
  EXPECT_EQ(console.standardOutput.size(), report.size());
  EXPECT_EQ(files.contents("OUT.HTM"), "kept") << "the files are closed";
}

// With no memory to look at its arguments the program runs as without
// them: no notice, and BOOKMARK.HTM converted.
TEST(RunFeldorTest, ArgumentsThatCannotBeLookedAtAreLeftOut) {
  FakeFileServices files;
  const std::string input = std::string(15, '\r') + "<HR>\r\n";
  files.addFile("BOOKMARK.HTM", input);
  files.addFile("notes.htm", "x");
  files.isFileRunsOutOfMemory = true;
  FakeConsoleHost console;
  FakeProcess process;
  std::string name = "feldor";
  std::string argument = "notes.htm";
  char* const arguments[] = {name.data(), argument.data()};

  EXPECT_EQ(runFeldor(Host{files, console, process}, arguments), 0);

  EXPECT_EQ(process.standardError, "");
  EXPECT_TRUE(testing_support::isPageOf(files.contents("FELDOR.HTM"), input));
  EXPECT_EQ(files.contents("notes.htm"), "x");
}

}  // namespace
}  // namespace feldor
