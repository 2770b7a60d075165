// Sequential text channels: the input and output files of the run, each
// bound to a channel number, read and written through 512-byte buffers.
// Every failure raises a RunError; nothing is returned as a status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "runtime/run/run_error.h"
#include "runtime/text/byte_string.h"
#include "runtime/text/string_operations.h"
#include "runtime/text/string_space.h"

namespace feldor {

// Which RunError a failed host file operation becomes. The answer depends on
// the operation as well as on the kind of failure: a missing file is "File
// not found" when reading but "Too many files" never, a full disk is "Disk
// full" only when writing or closing, and so on.
// The error number for a failure of `kind` in `operation`. A write-out
// that took only part of its bytes is `writeOutError`'s case.
// REQUIRES: kind != HostFailureKind::None.
int runErrorForHost(HostOperation operation, HostFailureKind kind);

// The error number for a write-out that was given `given` bytes and took
// `accepted` of them with a failure of `kind`, or 0 when it took them all.
// Fewer bytes taken than given is a full disk, as are NoSpace and TooLarge
// with none taken.
int writeOutError(HostFailureKind kind, std::size_t accepted,
                  std::size_t given);

// Whether the error leaves the output channel closed and released: a full
// disk during a write-out does; every other write-out failure leaves the
// channel open.
bool writeOutClosesChannel(int runError);

// One open sequential text file bound to a channel number, with its 512-byte
// buffer. The channel table owns every TextChannel from its opening to its
// close; the record's storage is charged to the StringSpace meanwhile.
enum class ChannelMode { Input, Output };

struct ChannelRecord;

struct TextChannel {
  static constexpr int kBufferSize = 512;

  // What one open channel takes from the StringSpace: its buffer and its
  // fields (number, mode, handle, counts and flags, 16 bytes).
  static constexpr int kStorage = kBufferSize + 16;

  // An input line is gathered in pieces of this many bytes, each joined to
  // the text gathered so far: a longer line needs room for about twice the
  // bytes read so far while it is read.
  static constexpr int kPieceSize = 255;

  std::int16_t number = 0;
  ChannelMode mode = ChannelMode::Input;
  FileHandle handle = -1;
  // Output: the bytes waiting, from the start. Input: the block in use,
  // read to kBufferSize on, with the bytes of the block before it that are
  // still needed moved in front of it, so that a line that goes on into the
  // next block stands in one run. Aligned for the scan that marks the bytes
  // with a rule of their own.
  alignas(64) std::array<char, 2 * kBufferSize> buffer{};
  // Input: the end of the valid bytes in `buffer`.
  int filled = 0;
  // Input: index of the next byte to hand out. Output: bytes waiting.
  int position = 0;
  // Input: where the bytes from `position` on that have a rule of their own
  // (CR, 0 and 26) stand, in order, found once when their block is read, and
  // `filled` after them. Of the bytes moved in front of a block at most one
  // is listed (a CR a line ends with at the end of its block).
  std::array<std::uint16_t, kBufferSize + 2> stopAt{};
  // Input: the index in `stopAt` of the first of them at or after
  // `position`.
  int nextStop = 0;
  // Input: the bytes of the line being read that no longer stand in one
  // run: those before a dropped byte 0 and a refill, or more than a block.
  std::string carried;

  // Input: true until the file is found exhausted; never true again.
  bool moreInput = false;
  // Output: true until the first write-out, which cuts the file first.
  bool cutPending = false;
  // Where the storage was taken, to give it back there.
  StringSpace* space = nullptr;
  // What the channel table keeps of this channel beyond its close.
  ChannelRecord* record = nullptr;
};

// What the table keeps of a channel from the attempt to open it on, after
// it is closed too, so that a failure can be explained to the user.
struct ChannelRecord {
  // The file as opened (the entry found, in its own letter case), or as
  // asked when it did not open.
  std::string name;
  // Lines read whole, every one, counted far beyond what any file holds.
  std::uint64_t linesRead = 0;
  // Whether any CR byte has been read.
  bool carriageReturnSeen = false;
  // The 1-based line that holds the byte 26 that ended the input (a line
  // that starts with it counts as the line after the last one read), or 0
  // when nothing but the end of the file ended it; and whether any byte
  // followed that 26 in the block it was found in. Bytes of blocks never
  // read are not known.
  std::uint64_t endOfTextLine = 0;
  bool bytesAfterEndOfText = false;
  // Whether the last read stopped with an error in the middle of a line
  // (the end of the input is not such an error), and the bytes it had
  // gathered of that line by then.
  bool readFailed = false;
  std::string unfinishedLine;
  // Input: when it was not found by its name as it stands and the directory
  // could not be read to find it in another letter case, why.
  HostFailure lookupFailure;
  // Output: when it was opened without the locks that keep other writers
  // out, because what kind of file it is could not be told, why.
  HostFailure lockFailure;
  // Input: the bytes read from the file, and what the file was when it was
  // opened and when its end was found (nothing where the host cannot tell,
  // or before the end).
  std::uint64_t bytesRead = 0;
  std::optional<FileStamp> openedAs;
  std::optional<FileStamp> endedAs;

  // Whether another program cut the input while it was read: at its end
  // the file was shorter than the bytes read from it.
  bool cutWhileRead() const { return endedAs && endedAs->size < bytesRead; }
  // Whether it changed otherwise: at its end it was not what it was when
  // opened.
  bool changedWhileRead() const {
    return !cutWhileRead() && openedAs && endedAs && *openedAs != *endedAs;
  }
};

class ChannelTable {
 public:
  explicit ChannelTable(FileServices& files);
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void openInput(const ByteString& name, std::int16_t number,
                 CallSite where = CallSite::current());
  void openOutput(const ByteString& name, std::int16_t number,
                  CallSite where = CallSite::current());

  // Reads the next line into `line`; 62 when no byte is left.
  [[gnu::flatten]] void readLine(std::int16_t number, ByteString& line,
                                 CallSite where = CallSite::current());

  // True when no more input is left. Consumes nothing.
  bool atEnd(std::int16_t number, CallSite where = CallSite::current());

  template <TextOperand Text>
  void writeLine(std::int16_t number, Text&& text,
                 CallSite where = CallSite::current()) {
    store(number, text.bytes(), {}, true, where);
    consumeOperand(std::forward<Text>(text));
  }

  template <TextOperand Text>
  void writeText(std::int16_t number, Text&& text,
                 CallSite where = CallSite::current()) {
    store(number, text.bytes(), {}, false, where);
    consumeOperand(std::forward<Text>(text));
  }

  // Writes the join of two variables or constants as writeText of
  // `concatenate(first, second)` would, without making it: the join is
  // checked and charged as concatenate does (5 when it would be longer than
  // 32,767 bytes, then 14 when it does not fit), its bytes go out from where
  // they stand, failing at the same byte with the same error, and its
  // storage is given back once they are written.
  void writeJoined(std::int16_t number, const ByteString& first,
                   const ByteString& second,
                   CallSite where = CallSite::current()) {
    const JoinHold joined(first, second, where);
    store(number, first.bytes(), second.bytes(), false, where);
  }

  // Writes out and closes every open channel.
  void closeAll(CallSite where = CallSite::current());

  bool anyOpen() const;

  // Something for every read of an input file to call now and then while
  // it goes on (see FileServices::readPaced): the run shows what the
  // console holds meanwhile. Empty by default.
  void paceReads(std::function<void()> pacing) { pacing_ = std::move(pacing); }

  // What is known of the channel of that number, open or closed; null when
  // no file was ever opened on it.
  const ChannelRecord* record(std::int16_t number) const;

 private:
  // Puts the bytes of `first`, then those of `second`, and CR LF after them
  // when `endLine`, into the output channel's buffer. Usually they fit in
  // the room it has left; the buffer is written out only when a byte finds
  // no room (storeAcrossBlocks).
  void store(std::int16_t number, std::string_view first,
             std::string_view second, bool endLine, CallSite where) {
    TextChannel* const output = find(number);
    const std::size_t whole = first.size() + second.size() + (endLine ? 2 : 0);
    if (output != nullptr && output->mode == ChannelMode::Output &&
        whole <= static_cast<std::size_t>(TextChannel::kBufferSize -
                                          output->position)) [[likely]] {
      char* const end = detail::copyJoined(
          output->buffer.data() + output->position, first, second);
      if (endLine) {
        end[0] = '\r';
        end[1] = '\n';
      }
      output->position += static_cast<int>(whole);
      return;
    }
    storeAcrossBlocks(number, first, second, endLine, where);
  }
  void storeAcrossBlocks(std::int16_t number, std::string_view first,
                         std::string_view second, bool endLine, CallSite where);

  // The open channel of that number, or null.
  TextChannel* find(std::int16_t number) const {
    if (static_cast<std::uint16_t>(number) < kDirectNumbers) [[likely]] {
      return byNumber_[static_cast<std::size_t>(number)];
    }
    for (const auto& channel : open_) {
      if (channel->number == number) return channel.get();
    }
    return nullptr;
  }
  TextChannel& channel(std::int16_t number, ChannelMode mode,
                       CallSite where) const;
  void adopt(std::int16_t number, ChannelMode mode, FileHandle handle,
             ChannelRecord& record, CallSite where);
  ChannelRecord& startRecord(std::int16_t number, const ByteString& name);
  bool refill(TextChannel& input, int keepFrom, CallSite where);
  // A line read by the rules one byte with a rule of its own at a time.
  class LineGathering;
  [[gnu::noinline]] void readLineByRules(TextChannel& input, ByteString& line,
                                         CallSite where);
  void writeOut(TextChannel& channel, CallSite where);
  [[noreturn]] void failWriteOut(TextChannel& channel, int error,
                                 const HostFailure& failure, CallSite where);
  void closeChannel(TextChannel& channel, CallSite where);
  void release(TextChannel& channel) noexcept;

  FileServices& files_;
  std::function<void()> pacing_;
  // The open channels, in ascending order of number.
  std::vector<std::unique_ptr<TextChannel>> open_;
  // The open channels of the low numbers the run uses, each at its number,
  // so that a write finds its channel without a search.
  static constexpr std::size_t kDirectNumbers = 16;
  std::array<TextChannel*, kDirectNumbers> byNumber_{};
  // A record for every channel number a file was opened on.
  std::map<std::int16_t, ChannelRecord> records_;
};

}  // namespace feldor
