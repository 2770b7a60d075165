/*
 * Gathers bytes for the host in a buffer that grows for an oversized append and keeps its larger
 * size after a flush.
 */
#include "runtime/console/stream_output.h"

#include <algorithm>

namespace feldor {

StreamOutput::StreamOutput(ConsoleHost& host)
    : host_(host),
      buffer_(std::make_unique<char[]>(kCapacity)),
      room_(kCapacity),
      lastFlush_(host.now()) {}

void StreamOutput::appendGrowing(std::string_view bytes) {
  // Doubling may fall short: 16000 held plus 40000 new needs 56000, above 32768.
  const std::size_t room = std::max(room_ * 2, held_ + bytes.size());
  auto grown = std::make_unique<char[]>(room);
  std::memcpy(grown.get(), buffer_.get(), held_);
  std::memcpy(grown.get() + held_, bytes.data(), bytes.size());
  buffer_ = std::move(grown);
  room_ = room;
  held_ += bytes.size();
}

void StreamOutput::flushIfDue() {
  if (held_ == 0) return;
  if (host_.now() - lastFlush_ >= kMaxHold) flush();
}

void StreamOutput::flush() {
  // Restarts the clock even when nothing is held.
  lastFlush_ = host_.now();
  if (held_ == 0) return;
  host_.writeOutput(std::string_view(buffer_.get(), held_));
  held_ = 0;
}

}  // namespace feldor
