// A standard output whose reader has gone before the program starts, as in
// `feldor | true`: the run ends as it ends with a reader, with the same
// page and exit status, and no signal ends it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "convert/conversion_cases.h"
#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_page.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::TempDir;

using conversion_cases::InputCase;

class ClosedPipeTest : public testing::TestWithParam<InputCase> {};

TEST_P(ClosedPipeTest, RunEndsAsWithAReader) {
  const InputCase& c = GetParam();
  TempDir dir;
  dir.write("BOOKMARK.HTM", c.input);
  testing_support::ProgramOptions readerGone;
  readerGone.outputReaderGone = true;
  const auto result = testing_support::runBinary(
      testing_support::feldorBinary(), dir.path(), readerGone);

  EXPECT_EQ(result.termSignal, 0) << strsignal(result.termSignal);
  EXPECT_EQ(result.exitStatus, c.status);
  testing_support::expectPageOf(dir, c.input);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ClosedPipeTest,
                         testing::ValuesIn(conversion_cases::endingCases()),
                         [](const testing::TestParamInfo<InputCase>& tested) {
                           return tested.param.name;
                         });

}  // namespace
}  // namespace feldor
