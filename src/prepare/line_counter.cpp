#include "prepare/line_counter.h"

#include <cstring>

namespace feldor::prepare {

namespace {

// The LF bytes among `count` bytes: a plain loop, which compilers turn into
// vector instructions where the processor has them.
std::size_t lineFeeds(const char* bytes, std::size_t count) {
  std::size_t found = 0;
  for (std::size_t i = 0; i < count; ++i) found += bytes[i] == '\n' ? 1 : 0;
  return found;
}

}  // namespace

void LineCounter::block(std::string_view bytes, std::uint64_t offset) {
  block_ = bytes;
  offset_ = offset;
  counted_ = 0;
  // A CR that ended the block before is a line end of its own unless this
  // block starts with its LF.
  if (afterCarriageReturn_ && !bytes.empty()) {
    if (bytes.front() != '\n') ++lines_;
    afterCarriageReturn_ = false;
  }
}

std::uint64_t LineCounter::lineOf(std::uint64_t offset) {
  countTo(static_cast<std::size_t>(offset - offset_));
  return lines_ + 1;
}

void LineCounter::endBlock() {
  countTo(block_.size());
}

// Counts the line ends that end before `end`: each LF, and each CR that no
// LF follows, which is known once the byte after it is (the first of the
// next block, for a CR at the end of one).
void LineCounter::countTo(std::size_t end) {
  if (end <= counted_) return;
  const char* const start = block_.data() + counted_;
  const std::size_t count = end - counted_;
  lines_ += lineFeeds(start, count);
  for (const void* found = std::memchr(start, '\r', count); found != nullptr;) {
    const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) -
                                             block_.data());
    if (cr + 1 == block_.size()) {
      afterCarriageReturn_ = true;
    } else if (block_[cr + 1] != '\n') {
      ++lines_;
    }
    if (cr + 1 >= end) break;
    found = std::memchr(block_.data() + cr + 1, '\r', end - cr - 1);
  }
  counted_ = end;
}

}  // namespace feldor::prepare
