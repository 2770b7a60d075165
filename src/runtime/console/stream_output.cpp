#include "runtime/console/stream_output.h"

namespace feldor {

StreamOutput::StreamOutput(ConsoleHost& host)
    : host_(host), lastFlush_(host.now()) {
  buffer_.reserve(kCapacity);
}

void StreamOutput::append(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kCapacity) flush();
}

void StreamOutput::flushIfDue() {
  if (buffer_.empty()) return;
  if (host_.now() - lastFlush_ >= kMaxHold) flush();
}

void StreamOutput::flush() {
  lastFlush_ = host_.now();
  if (buffer_.empty()) return;
  host_.writeOutput(buffer_);
  buffer_.clear();
}

}  // namespace feldor
