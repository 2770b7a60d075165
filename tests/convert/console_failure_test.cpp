// A console that takes nothing changes nothing but what is shown: as with
// any Unix tool, a failing write to standard output or to the terminal
// leaves the page complete and the exit status as it would have been.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/whole_run.h"

namespace feldor {
namespace {

using testing_support::WholeRun;

using conversion_cases::InputCase;

// Selects which console stream is made to fail: `outputFails` for Redirected, `terminalFails` for
// Terminal.
enum class Route { Redirected, Terminal };

struct FailingConsoleCase {
  InputCase input;
  Route route;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of `FailingConsoleCase`.
void PrintTo(const FailingConsoleCase& c, std::ostream* out) {
  *out << c.input.name << (c.route == Route::Terminal ? "OnATerminal" : "");
}

class FailingConsoleTest : public testing::TestWithParam<FailingConsoleCase> {
 protected:
  // Both runs of a test come through here and differ only in `consoleFails`, so a difference in
  // their results comes from the failing console.
  void arrange(WholeRun& run, bool consoleFails) const {
    run.files.addFile("BOOKMARK.HTM", GetParam().input.input);
    if (GetParam().route == Route::Terminal) {
      // This assignment replaces the whole console, so the flags are set after it; set earlier,
      // they would be lost.
      run.console = testing_support::FakeConsoleHost::terminal(80, 25, 3);
      run.console.isConsole = true;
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

  // Checked against the case's own status too, since two runs that are wrong in the same way would
  // still agree with each other.
  EXPECT_EQ(failing.status, GetParam().input.status);
  EXPECT_EQ(failing.status, working.status);
  // Two missing pages would compare equal below, so the test stops here without one.
  ASSERT_TRUE(failing.page());
  EXPECT_EQ(failing.page(), working.page());
  EXPECT_EQ(failing.console.outputBytes + failing.console.terminalBytes, "")
      << "nothing reached the console";
  // Without an attempted write, the check for empty output would pass and prove nothing.
  EXPECT_GT(failing.console.outputWrites + failing.console.terminalWrites, 0);
  EXPECT_EQ(failing.files.openHandles(), 0u);
  EXPECT_EQ(failing.stringSpaceInUse, 0);
}

std::vector<FailingConsoleCase> failingConsoleCases() {
  std::vector<FailingConsoleCase> cases;
  for (const InputCase& input : conversion_cases::endingCases()) {
    cases.push_back({input, Route::Redirected});
    cases.push_back({input, Route::Terminal});
  }
  return cases;
}

// Test names must be unique within the suite, so both routes add a suffix: an input named X gives
// XRedirected and XOnATerminal.
INSTANTIATE_TEST_SUITE_P(
    Routes, FailingConsoleTest, testing::ValuesIn(failingConsoleCases()),
    [](const testing::TestParamInfo<FailingConsoleCase>& tested) {
      return std::string(tested.param.input.name) +
             (tested.param.route == Route::Terminal ? "OnATerminal"
                                                    : "Redirected");
    });

}  // namespace
}  // namespace feldor
