// A run whose input comes slowly, through a pipe, or without end, from a
// device: what it has shown so far reaches standard output meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "support/input_pipe.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::feldorBinary;
using testing_support::InputPipe;
using testing_support::TempDir;

TEST(SlowInputTest, RedirectedProgressIsWrittenWhileTheRunWaits) {
  TempDir dir;
  std::string input;
  for (int line = 0; line < 15; ++line) input += "header\r\n";
  input += "<HR>\r\n<HR>\r\n";
  InputPipe bookmarks(dir / "BOOKMARK.HTM", input);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(bookmarks.fd());
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const std::string program = feldorBinary().string();
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);

  // Both progress lines arrive while the input stays open.
  const std::string progress = std::string(79, ' ') + "\r\nProcessing Line # ";
  const std::string expected =
      "\r\n\r\n" + progress + "1 \r\n" + progress + "2 \r\n";
  std::string got;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.size() < expected.size() &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, expected);

  // The end of the input ends the run normally.
  bookmarks.close();
  char rest[256];
  while (read(out[0], rest, sizeof rest) > 0) {
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("FELDOR.HTM"), "<HR>\r\n<HR>\r\n");
}

TEST(SlowInputTest, RedirectedOutputIsWrittenWhileEndlessInputKeepsTheRunBusy) {
  // Zero bytes are dropped, so no line ever ends and the reads never wait:
  // the two opening empty lines must still arrive.
  TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir / "BOOKMARK.HTM");

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const std::string program = feldorBinary().string();
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);

  const std::string expected = "\r\n\r\n";
  std::string got;
  const auto start = std::chrono::steady_clock::now();
  while (got.size() < expected.size() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    pollfd ready{out[0], POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, expected);
  EXPECT_LT(waited, std::chrono::milliseconds(1500));

  // The run never ends by itself.
  kill(child, SIGKILL);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(dir.exists("FELDOR.HTM") && !dir.read("FELDOR.HTM").empty());
}

}  // namespace
}  // namespace feldor
