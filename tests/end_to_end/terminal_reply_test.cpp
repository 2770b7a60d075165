// The built program on a terminal that the test plays itself: the answer
// to the cursor-position question as a terminal may give it (whole, in
// pieces, broken, never), signals while the run waits for it or for a key,
// and the terminal closed while the run asks.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/pseudo_terminal.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"
#include "support/terminal_emulator.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::expectPageOf;
using testing_support::feldorBinary;
using testing_support::PseudoTerminal;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TerminalEmulator;
using testing_support::workedExampleInput;

constexpr std::string_view kQuestion = "\x1b[6n";
// Where the progress line is drawn on a 24-row terminal: on the row below
// an answer of row 5, or above the bottom row when there is no answer.
constexpr int kBelowRowFive = 6;
constexpr int kAboveBottomRow = 22;

// What a terminal of columns x rows shows once it took `output`.
TerminalEmulator screenOf(std::string_view output, int columns = 80,
                          int rows = 24) {
  TerminalEmulator screen(columns, rows, ' ');
  screen.feed(output);
  return screen;
}

// The row of `screen` that shows the progress line; 0 for none.
int progressRowOn(const TerminalEmulator& screen) {
  return screen.rowStartingWith(testing_support::kProgressText);
}

std::string feldorCommand() {
  return "exec " + shellQuote(feldorBinary().string());
}

// --- The answer to the cursor question ---------------------------------------

struct AnswerCase {
  const char* name;
  std::string first;   // sent as soon as the question comes
  std::string second;  // sent a little later, when not empty
  bool used;           // the answer's row 5 decides where the run draws

  friend void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class CursorAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(CursorAnswerTest, DecidesTheRowOfTheProgressLine) {
  const AnswerCase& c = GetParam();
  TempDir dir;
  dir.write("BOOKMARK.HTM", workedExampleInput());
  PseudoTerminal terminal(feldorCommand(), dir.path(), {"TERM=xterm"});
  ASSERT_TRUE(terminal.waitFor(kQuestion, 10s));
  terminal.type(c.first);
  if (!c.second.empty()) {
    std::this_thread::sleep_for(30ms);
    terminal.type(c.second);
  }
  EXPECT_EQ(terminal.finish(10s), 0);
  const TerminalEmulator screen = screenOf(terminal.output());
  EXPECT_EQ(progressRowOn(screen), c.used ? kBelowRowFive : kAboveBottomRow)
      << screen.text();
  expectPageOf(dir, workedExampleInput());
  EXPECT_TRUE(terminal.echoes());
  EXPECT_TRUE(terminal.readsLines());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CursorAnswerTest,
    testing::Values(
        AnswerCase{"Whole", "\x1b[5;1R", "", true},
        // The terminal sends its answer in two parts; the first holds no R.
        AnswerCase{"InTwoParts", "\x1b[5;", "1R", true},
        AnswerCase{"FinalByteFirst", "\x1b[5", ";1R", true},
        // Broken answers, then nothing: the run waits out its short while.
        AnswerCase{"WithoutSemicolon", "\x1b[5R", "", false},
        AnswerCase{"WithoutDigits", "\x1b[;R", "", false},
        AnswerCase{"WithoutR", "\x1b[5;1", "", false},
        AnswerCase{"BrokenThenWhole", "\x1b[R", "\x1b[5;1R", true},
        AnswerCase{"None", "", "", false}),
    [](const testing::TestParamInfo<AnswerCase>& tested) {
      return std::string(tested.param.name);
    });

// A signal while the run waits for the answer (a SIGCONT from another
// program) does not end the wait: the answer that follows is still taken.
TEST(CursorQuestionTest, SignalWhileWaitingForTheAnswerKeepsWaiting) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", workedExampleInput());
  PseudoTerminal terminal(feldorCommand(), dir.path(), {"TERM=xterm"});
  ASSERT_TRUE(terminal.waitFor(kQuestion, 10s));
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(kill(terminal.pid(), SIGCONT), 0);
  std::this_thread::sleep_for(30ms);
  terminal.type("\x1b[5;1R");
  EXPECT_EQ(terminal.finish(10s), 0);
  const TerminalEmulator screen = screenOf(terminal.output());
  EXPECT_EQ(progressRowOn(screen), kBelowRowFive) << screen.text();
  expectPageOf(dir, workedExampleInput());
}

// The window closed while the run asks, with hang-ups ignored as nohup
// sets them: the run stops waiting and writes its page.
TEST(CursorQuestionTest, TerminalClosedWhileAskingLetsTheRunGoOn) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", workedExampleInput());
  PseudoTerminal terminal("trap '' HUP; " + feldorCommand(), dir.path(),
                          {"TERM=xterm"});
  ASSERT_TRUE(terminal.waitFor(kQuestion, 10s));
  const auto asked = std::chrono::steady_clock::now();
  terminal.hangUp();
  EXPECT_EQ(terminal.finish(10s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 150ms)
      << "the end of the terminal ends the wait";
  expectPageOf(dir, workedExampleInput());
}

// --- The key prompt ------------------------------------------------------

// Keys typed during the short pause before the prompt waits are thrown
// away, also when a signal (the window resized) comes in the pause.
TEST(KeyPromptPauseTest, SignalInThePauseStillThrowsAwayKeysTypedInIt) {
  TempDir dir;  // no BOOKMARK.HTM: the report and the prompt
  PseudoTerminal terminal(feldorCommand(), dir.path(), {"TERM=xterm"});
  ASSERT_TRUE(terminal.waitFor(kQuestion, 10s));
  terminal.type("\x1b[5;1R");
  ASSERT_TRUE(terminal.waitFor(testing_support::kKeyPrompt, 10s));
  ASSERT_EQ(kill(terminal.pid(), SIGWINCH), 0);
  std::this_thread::sleep_for(30ms);
  terminal.type("a");
  EXPECT_FALSE(terminal.finish(400ms)) << "still waiting for a key";
  terminal.type("k");
  EXPECT_EQ(terminal.finish(10s), 53);
  EXPECT_TRUE(terminal.echoes());
  EXPECT_TRUE(terminal.readsLines());
}

// The window closed at the prompt, with hang-ups ignored: the key's read
// finds the end of the terminal, and the run ends as after a key.
TEST(KeyPromptPauseTest, TerminalClosedAtThePromptEndsTheRun) {
  TempDir dir;
  PseudoTerminal terminal("trap '' HUP; " + feldorCommand(), dir.path(),
                          {"TERM=xterm"});
  ASSERT_TRUE(terminal.waitFor(kQuestion, 10s));
  terminal.type("\x1b[5;1R");
  ASSERT_TRUE(terminal.waitFor(testing_support::kKeyPrompt, 10s));
  std::this_thread::sleep_for(200ms);  // past the pause before the wait
  terminal.hangUp();
  EXPECT_EQ(terminal.finish(10s), 53);
}

// --- The window's size -------------------------------------------------

// A terminal that cannot tell its window's size (support/posix/system_faults.h)
// is taken for 80 x 25: unanswered, the run draws above the bottom row of
// that, not of the real 40 x 10.
TEST(UnknownWindowSizeTest, IsTakenForEightyByTwentyFive) {
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "size known" : "size unknown");
    TempDir dir;
    dir.write("BOOKMARK.HTM", workedExampleInput());
    std::vector<std::string> environment = {"TERM=xterm"};
    if (!known) {
      for (std::string& entry : testing_support::systemFaultsEnvironment(
               "ioctl:TIOCGWINSZ:1+:EIO")) {
        environment.push_back(std::move(entry));
      }
    }
    PseudoTerminal terminal(feldorCommand(), dir.path(), environment, 40, 10);
    EXPECT_EQ(terminal.finish(10s), 0);
    // Drawn on the terminal's own 10 rows, or as if on 25 of them.
    const TerminalEmulator screen = screenOf(terminal.output(), 80, 25);
    EXPECT_EQ(progressRowOn(screen), known ? 8 : 23) << screen.text();
    expectPageOf(dir, workedExampleInput());
  }
}

// ---- A terminal that does not answer -------------------------------------

// Under script(1) with its output to a pipe, the terminal is a pty whose
// other end only records: the cursor question goes unanswered, and after
// its short wait the run draws from the window's bottom row and converts.
// Its input stays open without a key for a second, so that no end of
// input reaches the pty while the run asks. script(1) starts the run
// through $SHELL -c, which bash replaces by the run and dash waits for:
// either way no shell that keeps jobs is over the run, so nothing reads
// the terminal after it and it does not wait for a late answer.
class UnansweredTerminalTest : public testing::TestWithParam<const char*> {};

TEST_P(UnansweredTerminalTest, CursorQuestionTimesOutAndTheRunGoesOn) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", workedExampleInput());
  testing_support::ProgramOptions options;
  options.searchPath = true;
  options.environment = {"TERM=xterm", std::string("SHELL=") + GetParam()};
  options.arguments = {
      "-c", "sleep 1 | script -qfec " +
                shellQuote(shellQuote(feldorBinary().string())) + " /dev/null"};

  const auto started = std::chrono::steady_clock::now();
  const testing_support::BinaryResult result =
      testing_support::runBinary("sh", dir.path(), options);

  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
  // The pty's session ends with the run: it does not wait for an answer
  // that nobody would read after it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
  EXPECT_EQ(result.standardOutput.rfind("\x1b[6n", 0), 0u);
  // The pty tells no size: the run takes it for 80 x 25.
  const TerminalEmulator screen = screenOf(result.standardOutput, 80, 25);
  EXPECT_EQ(progressRowOn(screen), 23)
      << "the progress line above the bottom row\n"
      << screen.text();
  expectPageOf(dir, workedExampleInput());
}

INSTANTIATE_TEST_SUITE_P(Shells, UnansweredTerminalTest,
                         testing::Values("/bin/bash", "/bin/sh"),
                         [](const testing::TestParamInfo<const char*>& shell) {
                           return std::string(shell.param).substr(5);
                         });

}  // namespace
}  // namespace feldor
