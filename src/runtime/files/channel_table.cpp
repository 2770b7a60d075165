#include "runtime/files/channel_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace feldor {

namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEndOfText = 26;  // Ctrl-Z: nothing after it is read

// A line is gathered in pieces of this many bytes, each joined to the text
// gathered so far.
constexpr int kPieceSize = 255;

constexpr int kNoByte = -1;

// Collects the bytes of one line straight into its value, as if in pieces
// of kPieceSize bytes: each full piece is joined to the text gathered so far
// once the next byte comes (and the last at the end), and each join needs
// room for the old and the joined value at once.
class LineGatherer {
 public:
  explicit LineGatherer(CallSite where) : where_(where) {}

  // Keeps the bytes, in turn.
  void keepRun(const char* bytes, std::size_t count) {
    while (count > 0) {
      if (pending_ == kPieceSize) join();
      const std::size_t taken =
          std::min(count, static_cast<std::size_t>(kPieceSize - pending_));
      line_.appendUnsettled(std::string_view(bytes, taken));
      pending_ += static_cast<int>(taken);
      bytes += taken;
      count -= taken;
    }
  }

  ByteString finish() {
    join();
    return std::move(line_);
  }

  // A copy of the bytes gathered so far.
  std::string gatheredSoFar() const { return std::string(line_.bytes()); }

 private:
  void join() {
    if (pending_ == 0) return;
    if (joined_ + pending_ > ByteString::kMaxLength) {
      raiseRunError(kOutOfStringSpace, where_);
    }
    line_.settleJoin(where_);
    joined_ += pending_;
    pending_ = 0;
  }

  CallSite where_;
  ByteString line_;
  int joined_ = 0;   // bytes whose storage the value holds
  int pending_ = 0;  // bytes kept since, at most one piece
};

// Where the first `stop` byte at or after `from` stands in the buffer, or
// its end.
int nextStop(const TextChannel& input, int from, unsigned char stop) {
  const char* const base = input.buffer.data();
  const void* found = std::memchr(
      base + from, stop, static_cast<std::size_t>(input.filled - from));
  return found == nullptr
             ? input.filled
             : static_cast<int>(static_cast<const char*>(found) - base);
}

// How many bytes from `position` on need no rule of their own: up to the
// next CR, byte 0 or byte 26 in the buffer, or its end. Bytes 0 and 26 are
// rare: where the next of each stands is kept, and looked for again only
// once it has been passed.
std::size_t ordinaryRun(TextChannel& input) {
  const int position = input.position;
  if (input.zeroAt < position) input.zeroAt = nextStop(input, position, 0);
  if (input.endOfTextAt < position) {
    input.endOfTextAt = nextStop(input, position, kEndOfText);
  }
  const int limit = std::min(input.zeroAt, input.endOfTextAt);
  const char* const start = input.buffer.data() + position;
  const void* found = std::memchr(start, kCarriageReturn,
                                  static_cast<std::size_t>(limit - position));
  return found == nullptr ? static_cast<std::size_t>(limit - position)
                          : static_cast<std::size_t>(
                                static_cast<const char*>(found) - start);
}

// The cause of an error that stands for a failed host call about a channel.
ErrorCause hostCause(std::int16_t channel, HostOperation operation,
                     int hostError) {
  return ErrorCause{channel, hostError, operation, true};
}

[[noreturn]] void raiseHostError(HostOperation operation, int hostError,
                                 std::int16_t channel, CallSite where) {
  raiseRunError(runErrorForHost(operation, hostError), where,
                hostCause(channel, operation, hostError));
}

}  // namespace

ChannelTable::ChannelTable(FileServices& files) : files_(files) {}

ChannelTable::~ChannelTable() {
  // Whatever is still open is let go without writing anything more.
  for (const auto& channel : open_) {
    files_.close(channel->handle);
    channel->space->give(TextChannel::kStorage);
  }
}

bool ChannelTable::anyOpen() const {
  return !open_.empty();
}

const ChannelRecord* ChannelTable::record(std::int16_t number) const {
  const auto found = records_.find(number);
  return found == records_.end() ? nullptr : &found->second;
}

ChannelRecord& ChannelTable::startRecord(std::int16_t number,
                                         const ByteString& name) {
  ChannelRecord& record = records_[number];
  record = ChannelRecord{};
  record.name = name.bytes();
  return record;
}

TextChannel* ChannelTable::find(std::int16_t number) const {
  for (const auto& channel : open_) {
    if (channel->number == number) return channel.get();
  }
  return nullptr;
}

TextChannel& ChannelTable::channel(std::int16_t number, ChannelMode mode,
                                   CallSite where) const {
  TextChannel* found = find(number);
  if (found == nullptr || found->mode != mode) {
    raiseRunError(kIllegalFunctionCall, where);
  }
  return *found;
}

void ChannelTable::adopt(std::int16_t number, ChannelMode mode,
                         FileHandle handle, ChannelRecord& record,
                         CallSite where) {
  StringSpace& space = StringSpace::current();
  if (!space.fits(TextChannel::kStorage)) {
    files_.close(handle);
    raiseRunError(kOutOfMemory, where, {number});
  }
  auto channel = std::make_unique<TextChannel>();
  space.take(TextChannel::kStorage, where, kOutOfMemory);
  channel->number = number;
  channel->mode = mode;
  channel->handle = handle;
  channel->moreInput = mode == ChannelMode::Input;
  channel->cutPending = mode == ChannelMode::Output;
  channel->space = &space;
  channel->record = &record;
  const auto after = std::find_if(
      open_.begin(), open_.end(),
      [number](const auto& open) { return open->number > number; });
  open_.insert(after, std::move(channel));
}

void ChannelTable::release(TextChannel& channel) noexcept {
  channel.space->give(TextChannel::kStorage);
  std::erase_if(
      open_, [&channel](const auto& open) { return open.get() == &channel; });
}

void ChannelTable::openInput(const ByteString& name, std::int16_t number,
                             CallSite where) {
  if (find(number) != nullptr) raiseRunError(kIllegalFunctionCall, where);
  ChannelRecord& record = startRecord(number, name);
  const OpenOutcome opened = files_.openRead(name.bytes());
  if (!opened.openedName.empty()) record.name = opened.openedName;
  if (opened.error != 0) {
    raiseHostError(HostOperation::OpenRead, opened.error, number, where);
  }
  adopt(number, ChannelMode::Input, opened.handle, record, where);
}

void ChannelTable::openOutput(const ByteString& name, std::int16_t number,
                              CallSite where) {
  if (find(number) != nullptr) raiseRunError(kIllegalFunctionCall, where);
  ChannelRecord& record = startRecord(number, name);
  OpenOutcome opened = files_.openWrite(name.bytes());
  if (opened.error == ENOENT) {
    // No such file yet: make it empty, then open it as if it had been there.
    const OpenOutcome created = files_.create(name.bytes());
    if (created.error != 0) {
      raiseHostError(HostOperation::Create, created.error, number, where);
    }
    if (const int closed = files_.close(created.handle); closed != 0) {
      raiseHostError(HostOperation::Close, closed, number, where);
    }
    opened = files_.openWrite(name.bytes());
    if (opened.error == ENOENT) {
      raiseRunError(kFileNotFound, where,
                    hostCause(number, HostOperation::OpenWrite, ENOENT));
    }
  }
  if (!opened.openedName.empty()) record.name = opened.openedName;
  if (opened.error != 0) {
    raiseHostError(HostOperation::OpenWrite, opened.error, number, where);
  }
  // A file that is open already (the input, through a link or by its own
  // name) would be cut or overwritten by its own output: refused before
  // anything is cut.
  for (const auto& open : open_) {
    if (files_.sameFile(opened.handle, open->handle)) {
      files_.close(opened.handle);
      ErrorCause cause;
      cause.channel = number;
      cause.sameFileAs = open->number;
      raiseRunError(kPermissionDenied, where, cause);
    }
  }
  adopt(number, ChannelMode::Output, opened.handle, record, where);
}

// Gives the next byte of the input, or kNoByte when none is left. The buffer
// is refilled only when it is used up; a byte 26 stays unread and ends the
// input for good.
inline int ChannelTable::readByte(TextChannel& channel, CallSite where) {
  if (!channel.moreInput) return kNoByte;
  if (channel.position == channel.filled) {
    const TransferOutcome got =
        files_.readPaced(channel.handle, channel.buffer, pacing_);
    if (got.error != 0) {
      raiseHostError(HostOperation::Read, got.error, channel.number, where);
    }
    if (got.count == 0) {
      channel.moreInput = false;
      return kNoByte;
    }
    channel.filled = static_cast<int>(
        std::min<std::size_t>(got.count, channel.buffer.size()));
    channel.position = 0;
    channel.zeroAt = nextStop(channel, 0, 0);
    channel.endOfTextAt = nextStop(channel, 0, kEndOfText);
  }
  const auto byte =
      static_cast<unsigned char>(channel.buffer[channel.position++]);
  if (byte == kEndOfText) {
    --channel.position;
    channel.moreInput = false;
    return kNoByte;
  }
  return byte;
}

void ChannelTable::readLine(std::int16_t number, ByteString& line,
                            CallSite where) {
  TextChannel& input = channel(number, ChannelMode::Input, where);
  ChannelRecord& record = *input.record;
  LineGatherer gathered(where);
  ByteString whole;
  bool endOfInput = false;
  try {
    int byte = readByte(input, where);
    endOfInput = byte == kNoByte;
    int previous = kNoByte;
    while (byte != kNoByte) {
      if (byte == kCarriageReturn) {
        record.carriageReturnSeen = true;
        if (previous != kLineFeed) {
          // The line ends here; an LF right after the CR goes with it, any
          // other byte starts the next line.
          const int next = readByte(input, where);
          if (next != kNoByte && next != kLineFeed) --input.position;
          break;
        }
      }
      // The byte goes in (a byte 0 is dropped) with the ordinary bytes
      // waiting after it in the buffer, as one run.
      const char* const taken = input.buffer.data() + input.position - 1;
      const std::size_t run = ordinaryRun(input);
      if (byte != 0) {
        gathered.keepRun(taken, run + 1);
      } else if (run > 0) {
        gathered.keepRun(taken + 1, run);
      }
      previous = static_cast<unsigned char>(taken[run]);
      input.position += static_cast<int>(run);
      byte = readByte(input, where);
    }
    if (!endOfInput) whole = gathered.finish();
  } catch (const RunError&) {
    record.readFailed = true;
    try {
      record.unfinishedLine = gathered.gatheredSoFar();
    } catch (const std::bad_alloc&) {
      // The line is only for the explanation; the error itself goes on.
    }
    throw;
  }
  if (endOfInput) raiseRunError(kInputPastEndOfFile, where, {number});
  // The receiving variable keeps its old value until the whole line is in.
  line = std::move(whole);
  ++record.linesRead;
}

bool ChannelTable::atEnd(std::int16_t number, CallSite where) {
  TextChannel& input = channel(number, ChannelMode::Input, where);
  if (readByte(input, where) == kNoByte) return true;
  --input.position;
  return false;
}

void ChannelTable::store(std::int16_t number, std::string_view bytes,
                         bool endLine, CallSite where) {
  TextChannel& output = channel(number, ChannelMode::Output, where);
  constexpr char kLineEnd[] = {kCarriageReturn, kLineFeed};
  // Usually everything fits in the room the buffer has left.
  const std::size_t whole = bytes.size() + (endLine ? 2 : 0);
  if (whole <=
      static_cast<std::size_t>(TextChannel::kBufferSize - output.position)) {
    char* const into = output.buffer.data() + output.position;
    if (!bytes.empty()) std::memcpy(into, bytes.data(), bytes.size());
    if (endLine) std::memcpy(into + bytes.size(), kLineEnd, 2);
    output.position += static_cast<int>(whole);
    return;
  }
  for (std::string_view part :
       {bytes, endLine ? std::string_view(kLineEnd, 2) : std::string_view()}) {
    while (!part.empty()) {
      // The buffer is written out when the next byte has no room, not as
      // soon as it is full.
      if (output.position == TextChannel::kBufferSize) writeOut(output, where);
      const std::size_t room =
          static_cast<std::size_t>(TextChannel::kBufferSize - output.position);
      const std::size_t taken = std::min(room, part.size());
      std::memcpy(output.buffer.data() + output.position, part.data(), taken);
      output.position += static_cast<int>(taken);
      part.remove_prefix(taken);
    }
  }
}

// Hands the waiting bytes to the file, cutting the file to zero length first
// at the first write-out. Afterwards the buffer is empty, whatever the
// outcome.
void ChannelTable::writeOut(TextChannel& output, CallSite where) {
  if (output.cutPending) {
    output.cutPending = false;
    if (const int cut = files_.cut(output.handle); cut != 0) {
      output.position = 0;
      failWriteOut(output, runErrorForHost(HostOperation::WriteOut, cut), cut,
                   where);
    }
  }
  if (output.position == 0) return;
  const auto given = static_cast<std::size_t>(output.position);
  output.position = 0;
  const TransferOutcome written = files_.write(
      output.handle, std::string_view(output.buffer.data(), given));
  if (const int error = writeOutError(written.error, written.count, given);
      error != 0) {
    failWriteOut(output, error, written.error, where);
  }
}

void ChannelTable::failWriteOut(TextChannel& output, int error, int hostError,
                                CallSite where) {
  const ErrorCause cause =
      hostCause(output.number, HostOperation::WriteOut, hostError);
  if (writeOutClosesChannel(error)) {
    files_.close(output.handle);
    release(output);
  }
  raiseRunError(error, where, cause);
}

// Writes out an output channel, closes its handle and releases it. When
// anything fails on the way the handle is closed and the channel released
// before the error is raised, so that it is never touched again.
void ChannelTable::closeChannel(TextChannel& open, CallSite where) {
  if (open.mode == ChannelMode::Output) {
    const std::int16_t number = open.number;
    try {
      writeOut(open, where);
    } catch (const RunError&) {
      if (TextChannel* still = find(number)) {
        files_.close(still->handle);
        release(*still);
      }
      throw;
    }
  }
  const std::int16_t number = open.number;
  const int closed = files_.close(open.handle);
  release(open);
  if (closed != 0) raiseHostError(HostOperation::Close, closed, number, where);
}

void ChannelTable::closeAll(CallSite where) {
  while (!open_.empty()) closeChannel(*open_.front(), where);
}

// --- Which RunError a failed host operation becomes ---------------------

namespace {

// Failures that mean the same in every operation: the file held by another
// program or on a write-protected disk, and failures of the device itself.
int anyOperationError(int hostError) {
  switch (hostError) {
    case ETXTBSY:
    case EWOULDBLOCK:
    case EROFS:
      return kPermissionDenied;
    case EIO:
      return kDeviceIoError;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case ENOMEDIUM:
      return kDiskNotReady;
    case EMEDIUMTYPE:
      return kDiskMediaError;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return kPathFileAccessError;
    default:
      return 0;
  }
}

}  // namespace

int runErrorForHost(HostOperation operation, int hostError) {
  if (const int common = anyOperationError(hostError); common != 0) {
    return common;
  }
  switch (operation) {
    case HostOperation::OpenRead:
      return kFileNotFound;
    case HostOperation::OpenWrite:
      return kTooManyFiles;
    case HostOperation::Create:
      return hostError == ENOENT || hostError == ENOTDIR ? kFileNotFound
                                                         : kTooManyFiles;
    case HostOperation::Read:
      return kDeviceIoError;
    case HostOperation::WriteOut:
      return hostError == ENOSPC || hostError == EDQUOT || hostError == EFBIG
                 ? kDiskFull
                 : kDeviceIoError;
    case HostOperation::Close:
      return hostError == ENOSPC || hostError == EDQUOT ? kDiskFull
                                                        : kDeviceIoError;
  }
  return kDeviceIoError;
}

int writeOutError(int hostError, std::size_t accepted, std::size_t given) {
  if (accepted >= given) return 0;
  if (accepted > 0 || hostError == 0) return kDiskFull;
  return runErrorForHost(HostOperation::WriteOut, hostError);
}

bool writeOutClosesChannel(int runError) {
  return runError == kDiskFull;
}

}  // namespace feldor
