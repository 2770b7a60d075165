// The console's bytes on their way to redirected standard output: gathered
// in a buffer and written in large pieces, when the buffer fills, when
// `kMaxHold` has passed since the last write-out (checked as bytes come),
// and whenever the owner asks. A failed write loses its bytes, nothing more.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "host/host.h"

namespace feldor {

class StreamOutput {
 public:
  static constexpr std::size_t kCapacity = 16384;
  static constexpr std::chrono::nanoseconds kMaxHold =
      std::chrono::milliseconds(100);

  explicit StreamOutput(ConsoleHost& host);

  void put(char byte) {
    buffer_ += byte;
    if (buffer_.size() >= kCapacity) flush();
  }
  void append(std::string_view bytes);

  // Writes out what is held if it has waited long enough.
  void flushIfDue();
  void flush();

 private:
  ConsoleHost& host_;
  std::string buffer_;
  std::chrono::nanoseconds lastFlush_;
};

}  // namespace feldor
