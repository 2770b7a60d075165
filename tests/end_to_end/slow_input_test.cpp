// A run whose input comes slowly, through a pipe, or without end, from a
// device: what it has shown so far reaches standard output meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/input_pipe.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using namespace std::chrono_literals;
using testing_support::feldorBinary;
using testing_support::InputPipe;
using testing_support::StartedProgram;
using testing_support::TempDir;

TEST(SlowInputTest, RedirectedProgressIsWrittenWhileTheRunWaits) {
  TempDir dir;
  const std::string input = testing_support::inputOfRules(2);
  InputPipe bookmarks(dir / "BOOKMARK.HTM", input);

  StartedProgram program(feldorBinary(), dir.path());

  // Both progress lines arrive while the input stays open.
  const std::string expected = testing_support::progressOutput(2);
  EXPECT_EQ(program.readOutput(expected.size(), 5s), expected);

  // The end of the input ends the run normally.
  bookmarks.close();
  EXPECT_EQ(program.finish().exitStatus, 0);
  testing_support::expectPageOf(dir, input);
}

TEST(SlowInputTest, RedirectedOutputIsWrittenWhileEndlessInputKeepsTheRunBusy) {
  // Zero bytes are dropped, so no line ever ends and the reads never wait:
  // the two opening empty lines must still arrive.
  TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir / "BOOKMARK.HTM");

  StartedProgram program(feldorBinary(), dir.path());
  const auto start = std::chrono::steady_clock::now();

  const std::string expected = "\r\n\r\n";
  EXPECT_EQ(program.readOutput(expected.size(), 3s), expected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);

  // The run never ends by itself.
  kill(program.pid(), SIGKILL);
  EXPECT_EQ(program.finish().termSignal, SIGKILL);
  EXPECT_FALSE(dir.exists("FELDOR.HTM") && !dir.read("FELDOR.HTM").empty());
}

}  // namespace
}  // namespace feldor
