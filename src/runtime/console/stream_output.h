// The console's bytes on their way to redirected standard output: gathered
// in a buffer and written in large pieces, when the buffer fills, when
// `kMaxHold` has passed since the last write-out (checked as bytes come),
// and whenever the owner asks. A failed write loses its bytes, nothing more.
#pragma once

#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/console_host.h"

namespace feldor {

class StreamOutput {
 public:
  static constexpr std::size_t kCapacity = 16384;
  static constexpr std::chrono::nanoseconds kMaxHold =
      std::chrono::milliseconds(100);

  explicit StreamOutput(ConsoleHost& host);

  void put(char byte) { append(std::string_view(&byte, 1)); }
  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() <= room_ - held_) {
      std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
      held_ += bytes.size();
    } else {
      appendGrowing(bytes);
    }
    if (held_ >= kCapacity) flush();
  }

  // Writes out what is held if it has waited long enough.
  void flushIfDue();
  void flush();

 private:
  // Appends bytes that do not fit in the room the buffer has, growing it.
  void appendGrowing(std::string_view bytes);

  ConsoleHost& host_;
  // `held_` bytes waiting in a buffer of `room_` bytes.
  std::unique_ptr<char[]> buffer_;
  std::size_t room_ = 0;
  std::size_t held_ = 0;
  std::chrono::nanoseconds lastFlush_;
};

}  // namespace feldor
