// A named pipe in place of an input file, held open by the test: the
// program reading it gets what was written and then waits for more, until
// the pipe is closed.
#pragma once

#include <filesystem>
#include <string_view>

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

}  // namespace feldor::testing_support
