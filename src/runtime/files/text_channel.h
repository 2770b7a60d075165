// One open sequential text file bound to a channel number, with its 512-byte
// buffer. The channel table owns every TextChannel from its opening to its
// close; the record's storage is charged to the StringSpace meanwhile.
#pragma once

#include <array>
#include <cstdint>

#include "host/file_services.h"
#include "runtime/text/string_space.h"

namespace feldor {

enum class ChannelMode { Input, Output };

struct ChannelRecord;

struct TextChannel {
  static constexpr int kBufferSize = 512;

  // What one open channel takes from the StringSpace: its buffer and its
  // fields (number, mode, handle, counts and flags, 16 bytes).
  static constexpr int kStorage = kBufferSize + 16;

  std::int16_t number = 0;
  ChannelMode mode = ChannelMode::Input;
  FileHandle handle = -1;
  std::array<char, kBufferSize> buffer{};
  // Input: valid bytes in `buffer`.
  int filled = 0;
  // Input: index of the next byte to hand out. Output: bytes waiting.
  int position = 0;
  // Input: where the first byte 0 and the first byte 26 at or after some
  // index up to `position` stand in `buffer` (`filled` when there is
  // none), found when the buffer is filled and again only once `position`
  // has passed them.
  int zeroAt = 0;
  int endOfTextAt = 0;
  // Input: true until the file is found exhausted; never true again.
  bool moreInput = false;
  // Output: true until the first write-out, which cuts the file first.
  bool cutPending = false;
  // Where the storage was taken, to give it back there.
  StringSpace* space = nullptr;
  // What the channel table keeps of this channel beyond its close.
  ChannelRecord* record = nullptr;
};

}  // namespace feldor
