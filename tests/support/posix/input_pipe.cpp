/*
 * Makes a named pipe, fills it and lets a thread go on adding lines through a copy of the
 * descriptor's number, so the feeder has to stop before the pipe is closed.
 */
#include "support/posix/input_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace feldor::testing_support {

InputPipe::InputPipe(const std::filesystem::path& path,
                     std::string_view bytes) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  // Opened for reading too, so that the open does not wait for a reader.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("open " + path.string());
  // One write has to take all the bytes: more than the pipe has room for would block here unless
  // something reads.
  if (::write(fd_, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write " + path.string());
  }
}

void InputPipe::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

PipeFeeder::PipeFeeder(const InputPipe& pipe, std::string line,
                       std::chrono::milliseconds pause)
    : thread_([this, fd = pipe.fd(), line = std::move(line), pause] {
        while (feeding_) {
          if (::write(fd, line.data(), line.size()) !=
              static_cast<ssize_t>(line.size())) {
            return;
          }
          ++fed_;
          std::this_thread::sleep_for(pause);
        }
      }) {}

// The thread looks at the flag only between lines, so the join can last a whole pause; a second
// call skips it.
int PipeFeeder::stop() {
  feeding_ = false;
  if (thread_.joinable()) thread_.join();
  return fed_;
}

}  // namespace feldor::testing_support
