// The built program on a terminal that the test plays itself, for how the
// run treats the terminal's mode: a terminal that cannot draw (TERM unset,
// empty or "dumb"), standard input that is not the terminal the run draws
// on, a background job of a shell script, and an interrupt at the prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/input_pipe.h"
#include "support/posix/pseudo_terminal.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"
#include "support/terminal_emulator.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::feldorBinary;
using testing_support::inputOfRules;
using testing_support::InputPipe;
using testing_support::kKeyPrompt;
using testing_support::PseudoTerminal;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TerminalEmulator;
using testing_support::TmuxSession;

std::string feldor() {
  return shellQuote(feldorBinary().string());
}

// --- A terminal that cannot draw ------------------------------------------

struct TermCase {
  const char* name;
  std::string setting;  // the shell command that sets TERM

  friend void PrintTo(const TermCase& c, std::ostream* out) { *out << c.name; }
};

class PlainTerminalTest : public testing::TestWithParam<TermCase> {};

// The run writes plain lines, as to a file, and asks the terminal nothing;
// its report still waits for a key, read from the user's terminal raw.
TEST_P(PlainTerminalTest, GetsPlainLinesAndTheKeyPrompt) {
  TempDir dir;  // no BOOKMARK.HTM
  PseudoTerminal terminal(GetParam().setting + "; exec " + feldor(), dir.path(),
                          {});
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt, 10s)) << terminal.output();
  std::this_thread::sleep_for(200ms);  // past the pause before the wait
  terminal.type("k");
  EXPECT_EQ(terminal.finish(10s), 53);
  EXPECT_EQ(terminal.output().find('\x1b'), std::string::npos)
      << terminal.output();
  TerminalEmulator screen(80, 24, ' ');
  screen.feed(terminal.output());
  EXPECT_GT(screen.rowStartingWith("File not found in module FELDOR   at "), 0)
      << screen.text();
  EXPECT_TRUE(terminal.echoes());
  EXPECT_TRUE(terminal.readsLines());
}

INSTANTIATE_TEST_SUITE_P(Terms, PlainTerminalTest,
                         testing::Values(TermCase{"Unset", "unset TERM"},
                                         TermCase{"Empty", "export TERM="},
                                         TermCase{"Dumb", "export TERM=dumb"}),
                         [](const testing::TestParamInfo<TermCase>& tested) {
                           return std::string(tested.param.name);
                         });

// Ctrl-C at the prompt of a plain terminal ends the run as an interrupt,
// with the user's mode given back.
TEST(PlainTerminalTest, InterruptAtThePromptGivesTheModeBack) {
  TempDir dir;
  PseudoTerminal terminal("exec " + feldor(), dir.path(), {"TERM=dumb"});
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt, 10s)) << terminal.output();
  std::this_thread::sleep_for(200ms);
  ASSERT_FALSE(terminal.readsLines()) << "the prompt reads one key";
  terminal.type("\x03");
  EXPECT_EQ(terminal.finish(10s), 128 + SIGINT);
  EXPECT_TRUE(terminal.echoes());
  EXPECT_TRUE(terminal.readsLines());
}

// --- Standard input that is not the terminal ------------------------------

// Another terminal, for standard input or output: what is written to it is
// read and dropped, as a window shows it.
class OtherTerminal {
 public:
  OtherTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    name_ = ptsname(master_);
    reader_ = std::thread([this] {
      while (!done_) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) continue;
        char bytes[4096];
        if (read(master_, bytes, sizeof bytes) <= 0) {
          std::this_thread::sleep_for(5ms);
        }
      }
    });
  }
  ~OtherTerminal() {
    done_ = true;
    reader_.join();
    close(master_);
  }
  OtherTerminal(const OtherTerminal&) = delete;
  OtherTerminal& operator=(const OtherTerminal&) = delete;
  const std::string& name() const { return name_; }
  bool echoes() const {
    termios mode{};
    tcgetattr(master_, &mode);
    return (mode.c_lflag & ECHO) != 0;
  }

 private:
  int master_ = -1;
  std::string name_;
  std::atomic<bool> done_{false};
  std::thread reader_;
};

struct InputCase {
  const char* name;
  // How the shell starts the run; {other} stands for the other terminal.
  std::string commandLine;
  // A background job of a script ignores interrupts and quits.
  bool interruptsIgnored;

  friend void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }
};

class ForeignInputTest : public testing::TestWithParam<InputCase> {};

// The run draws on the terminal but leaves its mode alone (typed keys stay
// shown), and the other terminal's too; it ends without a prompt.
TEST_P(ForeignInputTest, LeavesTheTerminalsModesAlone) {
  const InputCase& c = GetParam();
  TempDir dir;
  InputPipe bookmarks(dir / "BOOKMARK.HTM", inputOfRules(40));
  OtherTerminal other;
  std::string commandLine = c.commandLine;
  if (const auto at = commandLine.find("{other}"); at != std::string::npos) {
    commandLine.replace(at, 7, other.name());
  }
  PseudoTerminal terminal(
      "F=" + feldor() + "; " + commandLine + "; echo status=$? >status",
      dir.path(), {"TERM=xterm"});
  // The progress line is drawn (on one terminal or the other).
  ASSERT_TRUE(
      TmuxSession::waitUntil([&] { return dir.exists("FELDOR.HTM"); }, 10s));
  terminal.readFor(300ms);
  EXPECT_TRUE(terminal.echoes());
  EXPECT_TRUE(other.echoes());
  if (c.interruptsIgnored) {
    const pid_t pid = std::stoi(dir.read("pid"));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    ASSERT_EQ(kill(pid, SIGQUIT), 0);
    terminal.readFor(200ms);
  }
  bookmarks.close();
  EXPECT_EQ(terminal.finish(10s), 0);
  EXPECT_EQ(dir.read("status"), "status=0\n");
  testing_support::expectPageOf(dir, inputOfRules(40));
  EXPECT_EQ(terminal.output().find(kKeyPrompt), std::string::npos);
  EXPECT_TRUE(terminal.echoes());
  EXPECT_TRUE(other.echoes());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ForeignInputTest,
    testing::Values(InputCase{"File", "\"$F\" <BOOKMARK.HTM", false},
                    InputCase{"Pipe", ": | \"$F\"", false},
                    InputCase{"AnotherTerminal", "\"$F\" <{other}", false},
                    // The run draws on another terminal than the one it reads.
                    InputCase{"OutputToAnotherTerminal", "\"$F\" >{other}",
                              false},
                    // Standard input from /dev/null, in the script's process
                    // group: still the terminal's foreground.
                    InputCase{"BackgroundJobOfAScript",
                              "\"$F\" & echo $! >pid; wait $!", true}),
    [](const testing::TestParamInfo<InputCase>& tested) {
      return std::string(tested.param.name);
    });

// A failure with standard input and output on two different terminals: no
// one can be expected to type the key on the terminal that shows no prompt,
// so the run writes its report and ends without a prompt and without
// waiting, whichever of the two is the shell's.
class TwoTerminalsReportTest : public testing::TestWithParam<InputCase> {};

TEST_P(TwoTerminalsReportTest, EndsWithoutAKey) {
  const InputCase& c = GetParam();
  TempDir dir;  // no BOOKMARK.HTM
  OtherTerminal other;
  std::string commandLine = c.commandLine;
  commandLine.replace(commandLine.find("{other}"), 7, other.name());
  PseudoTerminal terminal(
      "F=" + feldor() + "; " + commandLine + "; echo status=$? >status",
      dir.path(), {"TERM=xterm"});
  EXPECT_EQ(terminal.finish(5s), 0) << "no key is awaited";
  EXPECT_EQ(dir.read("status"), "status=53\n");
  EXPECT_EQ(terminal.output().find(kKeyPrompt), std::string::npos);
  EXPECT_TRUE(terminal.echoes());
  EXPECT_TRUE(terminal.readsLines());
  EXPECT_TRUE(other.echoes());
}

INSTANTIATE_TEST_SUITE_P(Inputs, TwoTerminalsReportTest,
                         testing::Values(InputCase{"InputFromAnotherTerminal",
                                                   "\"$F\" <{other}", false},
                                         InputCase{"OutputToAnotherTerminal",
                                                   "\"$F\" >{other}", false}),
                         [](const testing::TestParamInfo<InputCase>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace feldor
