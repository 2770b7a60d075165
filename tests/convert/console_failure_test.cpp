// A console that takes nothing changes nothing but what is shown: as with
// any Unix tool, a failing write to standard output or to the terminal
// leaves the page complete and the exit status as it would have been.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

namespace feldor {
namespace {

using testing_support::TempDir;
using testing_support::WholeRun;

std::filesystem::path examples() {
  return std::filesystem::path(FELDOR_SOURCE_DIR) / "examples";
}

// The worked example, and an input whose last link has no line after it.
struct InputCase {
  const char* name;
  std::string input;
  int status;
};

void PrintTo(const InputCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<InputCase> inputCases() {
  return {
      {"WorkedExample", testing_support::readFile(examples() / "BOOKMARK.HTM"),
       0},
      {"EndsInsideALink",
       conversion_cases::bookmarkFile(
           {"<HR>", "<DT><A HREF=\"a.htm\" ADD_DATE=\"1\">A</A>"}),
       kInputPastEndOfFile},
  };
}

enum class Route { Redirected, Terminal };

struct FailingConsoleCase {
  InputCase input;
  Route route;
};

void PrintTo(const FailingConsoleCase& c, std::ostream* out) {
  *out << c.input.name << (c.route == Route::Terminal ? "OnATerminal" : "");
}

class FailingConsoleTest : public testing::TestWithParam<FailingConsoleCase> {
 protected:
  void arrange(WholeRun& run, bool consoleFails) const {
    run.files.addFile("BOOKMARK.HTM", GetParam().input.input);
    if (GetParam().route == Route::Terminal) {
      run.console = testing_support::FakeConsoleHost::terminal(80, 25, 3);
      run.process.outputIsConsole = true;
      run.console.terminalFails = consoleFails;
    } else {
      run.console.outputFails = consoleFails;
    }
  }
};

TEST_P(FailingConsoleTest, PageAndStatusAreAsWithAWorkingConsole) {
  WholeRun working;
  arrange(working, false);
  testing_support::runWholeConversion(working);
  WholeRun failing;
  arrange(failing, true);
  testing_support::runWholeConversion(failing);

  EXPECT_EQ(failing.status, GetParam().input.status);
  EXPECT_EQ(failing.status, working.status);
  ASSERT_TRUE(failing.page());
  EXPECT_EQ(failing.page(), working.page());
  EXPECT_EQ(failing.console.outputBytes + failing.console.terminalBytes, "")
      << "nothing reached the console";
  EXPECT_GT(failing.console.outputWrites + failing.console.terminalWrites, 0);
  EXPECT_EQ(failing.files.openHandles(), 0u);
  EXPECT_EQ(failing.stringSpaceInUse, 0);
}

std::vector<FailingConsoleCase> failingConsoleCases() {
  std::vector<FailingConsoleCase> cases;
  for (const InputCase& input : inputCases()) {
    cases.push_back({input, Route::Redirected});
    cases.push_back({input, Route::Terminal});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, FailingConsoleTest, testing::ValuesIn(failingConsoleCases()),
    [](const testing::TestParamInfo<FailingConsoleCase>& info) {
      return std::string(info.param.input.name) +
             (info.param.route == Route::Terminal ? "OnATerminal"
                                                  : "Redirected");
    });

// Runs the built program in `directory` with standard output a pipe whose
// reader has gone before the program starts, as in `feldor | true`. The
// program starts with the signal dispositions a shell gives it.
int runIntoClosedPipe(const std::filesystem::path& directory, int& signal) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  close(out[0]);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDERR_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    const std::string program = testing_support::feldorBinary();
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ClosedPipeTest : public testing::TestWithParam<InputCase> {};

TEST_P(ClosedPipeTest, RunEndsAsWithAReader) {
  const InputCase& c = GetParam();
  TempDir withReader;
  withReader.write("BOOKMARK.HTM", c.input);
  const auto expected = testing_support::runBinary(
      testing_support::feldorBinary(), withReader.path());
  ASSERT_EQ(expected.exitStatus, c.status);

  TempDir dir;
  dir.write("BOOKMARK.HTM", c.input);
  int signal = 0;
  const int status = runIntoClosedPipe(dir.path(), signal);

  EXPECT_EQ(signal, 0) << strsignal(signal);
  EXPECT_EQ(status, c.status);
  ASSERT_TRUE(dir.exists("FELDOR.HTM"));
  EXPECT_EQ(dir.read("FELDOR.HTM"), withReader.read("FELDOR.HTM"));
  if (c.status == 0) {
    EXPECT_EQ(dir.read("FELDOR.HTM"),
              testing_support::readFile(examples() / "FELDOR.expected.HTM"));
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ClosedPipeTest,
                         testing::ValuesIn(inputCases()),
                         [](const testing::TestParamInfo<InputCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace feldor
