// A named pipe in place of an input file, held open by the test: the
// program reading it gets what was written and then waits for more, until
// the pipe is closed.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace feldor::testing_support {

class InputPipe {
 public:
  // Makes the pipe at `path` and writes `bytes` into it.
  InputPipe(const std::filesystem::path& path, std::string_view bytes);
  ~InputPipe() { close(); }
  InputPipe(const InputPipe&) = delete;
  InputPipe& operator=(const InputPipe&) = delete;

  // The test's end of the pipe, for a child process to close.
  int fd() const { return fd_; }

  // Ends the input: the reader gets the end of the file.
  void close();

 private:
  int fd_ = -1;
};

// An input that keeps growing while the test does something else: from
// its construction until stop(), a thread of its own writes `line` into
// the pipe over and over, one every `pause`. It ends by itself when a
// write fails.
class PipeFeeder {
 public:
  PipeFeeder(const InputPipe& pipe, std::string line,
             std::chrono::milliseconds pause);
  ~PipeFeeder() { stop(); }
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

  // Ends the writes, and gives how many lines were written whole.
  int stop();

 private:
  std::atomic<bool> feeding_{true};
  std::atomic<int> fed_{0};
  std::thread thread_;
};

}  // namespace feldor::testing_support
