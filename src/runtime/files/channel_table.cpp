#include "runtime/files/channel_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "runtime/assume.h"
#include "runtime/scan/scan.h"

namespace feldor {

namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEndOfText = 26;  // Ctrl-Z: nothing after it is read

constexpr int kPieceSize = TextChannel::kPieceSize;

constexpr int kNoByte = -1;

// The two bytes at `at` as one number, so that a CR LF is found on one
// comparison.
std::uint16_t bytePair(const char* at) {
  std::uint16_t pair;
  std::memcpy(&pair, at, sizeof pair);
  return pair;
}
constexpr std::uint16_t kCarriageReturnLineFeed =
    std::endian::native == std::endian::little
        ? kCarriageReturn | kLineFeed << 8
        : kCarriageReturn << 8 | kLineFeed;

static_assert(TextChannel::kBufferSize == scan::kStopBlockBytes);

// Where an input block is read to in the channel's buffer.
constexpr int kBlockAt = TextChannel::kBufferSize;

// The storage a line takes while it is gathered, as if it were gathered in
// pieces of kPieceSize bytes: each full piece is joined to the text gathered
// so far once the next byte comes (and the last at the end), and each join
// needs room for the old and the joined value at once. Only the counts are
// kept here; the bytes are copied into the line's value once, at the end.
class PieceCount {
 public:
  explicit PieceCount(CallSite where) : where_(where) {}
  ~PieceCount() {
    if (charge_ != 0) space_->give(charge_);
  }
  PieceCount(const PieceCount&) = delete;
  PieceCount& operator=(const PieceCount&) = delete;

  // Counts `count` more bytes kept, joining each full piece a byte follows.
  void keep(int count) {
    const int kept = kept_ + count;
    if (kept > joined_ + kPieceSize) [[unlikely]]
      joinPiecesBefore(kept);
    kept_ = kept;
  }

  // The bytes counted so far; after a failed join, those gathered then.
  int kept() const { return kept_; }

  // Puts the line's value in `line`: `first` followed by `second`, which
  // together are every byte counted, joined as the last piece. `line` keeps
  // its old value when there is no room for the new one.
  void finish(ByteString& line, std::string_view first,
              std::string_view second) {
    if (kept_ > ByteString::kMaxLength) {
      raiseRunError(kOutOfStringSpace, where_);
    }
    line.assignJoin(first, second, where_);
    if (charge_ != 0) space_->give(std::exchange(charge_, 0));
  }

 private:
  // Joins every full piece that ends before `kept` bytes.
  void joinPiecesBefore(int kept) {
    while (joined_ + kPieceSize < kept) {
      const int joined = joined_ + kPieceSize;
      if (joined > ByteString::kMaxLength) {
        kept_ = joined;
        raiseRunError(kOutOfStringSpace, where_);
      }
      if (space_ == nullptr) space_ = &StringSpace::current();
      const int charge = StringSpace::occupancy(joined);
      if (!space_->fits(charge)) {
        kept_ = joined;
        space_->refuse(charge, where_);
      }
      space_->take(charge, where_);
      space_->give(charge_);
      charge_ = charge;
      joined_ = joined;
    }
  }

  CallSite where_;
  StringSpace* space_ = nullptr;
  int kept_ = 0;
  int joined_ = 0;  // bytes whose storage is held
  int charge_ = 0;  // what that storage takes
};

// `earlier` followed by `run`, gathered in `carried` (where `earlier` may
// be already).
[[gnu::noinline]] std::string_view gather(std::string& carried,
                                          std::string_view earlier,
                                          std::string_view run) {
  if (earlier.data() != carried.data()) carried.assign(earlier);
  carried.append(run);
  return carried;
}

// Keeps in the record that the read of a line stopped with an error, once
// it had gathered `first` and then `second` of it.
[[gnu::noinline]] void noteUnfinishedLine(ChannelRecord& record,
                                          std::string_view first,
                                          std::string_view second) {
  record.readFailed = true;
  try {
    record.unfinishedLine = first;
    record.unfinishedLine.append(second);
  } catch (const std::bad_alloc&) {
    // The line is only for the explanation; the error itself goes on.
  }
}

// The cause of an error that stands for a failed host call about a channel.
ErrorCause hostCause(std::int16_t channel, HostOperation operation,
                     const HostFailure& failure) {
  return ErrorCause{channel, failure, operation, true};
}

// Keeps in the record that the byte 26 at `at` ended the input, in the
// line after the `linesBefore` lines read before it. The 26 stays unread,
// so a read after the end meets it again: only the first meeting counts.
[[gnu::noinline]] void noteEndOfText(ChannelRecord& record,
                                     std::uint64_t linesBefore,
                                     const TextChannel& input, int at) {
  if (record.endOfTextLine != 0) return;
  record.endOfTextLine = linesBefore + 1;
  record.bytesAfterEndOfText = at + 1 < input.filled;
}

[[noreturn]] void raiseHostError(HostOperation operation,
                                 const HostFailure& failure,
                                 std::int16_t channel, CallSite where) {
  raiseRunError(runErrorForHost(operation, failure.kind), where,
                hostCause(channel, operation, failure));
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
  if (mode == ChannelMode::Input) {
    // Nothing read yet: the block in use is empty, at its place.
    channel->position = channel->filled = kBlockAt;
    channel->stopAt[0] = static_cast<std::uint16_t>(kBlockAt);
  }
  channel->cutPending = mode == ChannelMode::Output;
  channel->space = &space;
  channel->record = &record;
  const auto after = std::find_if(
      open_.begin(), open_.end(),
      [number](const auto& open) { return open->number > number; });
  TextChannel* const adopted = channel.get();
  open_.insert(after, std::move(channel));
  if (static_cast<std::uint16_t>(number) < kDirectNumbers) {
    byNumber_[static_cast<std::size_t>(number)] = adopted;
  }
}

void ChannelTable::release(TextChannel& channel) noexcept {
  channel.space->give(TextChannel::kStorage);
  if (static_cast<std::uint16_t>(channel.number) < kDirectNumbers) {
    byNumber_[static_cast<std::size_t>(channel.number)] = nullptr;
  }
  std::erase_if(
      open_, [&channel](const auto& open) { return open.get() == &channel; });
}

void ChannelTable::openInput(const ByteString& name, std::int16_t number,
                             CallSite where) {
  if (find(number) != nullptr) raiseRunError(kIllegalFunctionCall, where);
  ChannelRecord& record = startRecord(number, name);
  const OpenOutcome opened = files_.openRead(name.bytes());
  if (!opened.openedName.empty()) record.name = opened.openedName;
  record.lookupFailure = opened.lookupFailure;
  if (opened.failure.failed()) {
    raiseHostError(HostOperation::OpenRead, opened.failure, number, where);
  }
  adopt(number, ChannelMode::Input, opened.handle, record, where);
  record.openedAs = files_.stamp(opened.handle);
}

void ChannelTable::openOutput(const ByteString& name, std::int16_t number,
                              CallSite where) {
  if (find(number) != nullptr) raiseRunError(kIllegalFunctionCall, where);
  ChannelRecord& record = startRecord(number, name);
  OpenOutcome opened = files_.openWrite(name.bytes());
  if (opened.failure.kind == HostFailureKind::NotFound) {
    // No such file yet: make it empty, then open it as if it had been there.
    const OpenOutcome created = files_.create(name.bytes());
    if (created.failure.failed()) {
      raiseHostError(HostOperation::Create, created.failure, number, where);
    }
    if (const HostFailure closed = files_.close(created.handle);
        closed.failed()) {
      raiseHostError(HostOperation::Close, closed, number, where);
    }
    opened = files_.openWrite(name.bytes());
    if (opened.failure.kind == HostFailureKind::NotFound) {
      raiseRunError(
          kFileNotFound, where,
          hostCause(number, HostOperation::OpenWrite, opened.failure));
    }
  }
  if (!opened.openedName.empty()) record.name = opened.openedName;
  if (opened.failure.failed()) {
    raiseHostError(HostOperation::OpenWrite, opened.failure, number, where);
  }
  record.lockFailure = opened.lockFailure;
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

// Reads the next block once the byte after the block in use is needed, to
// kBlockAt, and moves the bytes of the block in use from `keepFrom` on (at
// most a block of them) in front of it first, so that they go on into it.
// Every position in the block in use goes down by the block's length less
// kBlockAt: `position` and the listed stops are moved here, a caller's own
// are its to move. False when no byte is left, the kept bytes still in
// place then. The end, once found, is final.
bool ChannelTable::refill(TextChannel& input, int keepFrom, CallSite where) {
  // Each caller stops at the end already; this keeps the end final for any
  // other.
  if (!input.moreInput) return false;
  char* const area = input.buffer.data();
  const int shift = input.filled - kBlockAt;
  std::memmove(area + keepFrom - shift, area + keepFrom,
               static_cast<std::size_t>(input.filled - keepFrom));
  input.position -= shift;
  // The stops still to come before the end of the block: none, or the CR a
  // line ends with at the block's last byte.
  std::uint16_t* stops = input.stopAt.data();
  if (const int stop = input.stopAt[static_cast<std::size_t>(input.nextStop)];
      stop < input.filled) {
    *stops++ = static_cast<std::uint16_t>(stop - shift);
  }
  *stops = static_cast<std::uint16_t>(kBlockAt);
  input.filled = kBlockAt;
  input.nextStop = 0;
  const TransferOutcome got = files_.readPaced(
      input.handle, std::span<char>(area + kBlockAt, TextChannel::kBufferSize),
      pacing_);
  if (got.failure.failed()) {
    raiseHostError(HostOperation::Read, got.failure, input.number, where);
  }
  if (got.count == 0) {
    input.moreInput = false;
    // What the file is now tells whether another program changed it while
    // it was read.
    input.record->endedAs = files_.stamp(input.handle);
    return false;
  }
  const int count = static_cast<int>(
      std::min<std::size_t>(got.count, TextChannel::kBufferSize));
  input.record->bytesRead += static_cast<std::uint64_t>(count);
  input.filled = kBlockAt + count;
  scan::findStops(area + kBlockAt, count, stops, kBlockAt);
  return true;
}

// A line ends at a CR that does not follow an LF, and an LF right after that
// CR goes with it; a byte 0 is dropped; a byte 26 stays unread and ends the
// input for good, as does the end of the file.
//
// Most lines end at the first byte with a rule of their own that they meet,
// a CR with an LF after it, within the first piece: such a line is one run
// of the buffer, taken here as it stands. When the run meets the end of the
// block in use first, the next block is read in behind it and the line
// tried again. Any other line is read by the rules one by one
// (readLineByRules) from its start.
void ChannelTable::readLine(std::int16_t number, ByteString& line,
                            CallSite where) {
  TextChannel& input = channel(number, ChannelMode::Input, where);
  const char* const bytes = input.buffer.data();
  while (true) {
    const int from = input.position;
    const int stop = input.stopAt[static_cast<std::size_t>(input.nextStop)];
    if (stop + 1 < input.filled && stop - from <= kPieceSize &&
        bytePair(bytes + stop) == kCarriageReturnLineFeed &&
        (stop == from ||
         static_cast<unsigned char>(bytes[stop - 1]) != kLineFeed)) [[likely]] {
      ChannelRecord& record = *input.record;
      record.carriageReturnSeen = true;
      ++input.nextStop;
      input.position = stop + 2;
      const std::string_view run(bytes + from,
                                 static_cast<std::size_t>(stop - from));
      try {
        line.assignJoin(run, {}, where);
      } catch (const RunError&) {
        noteUnfinishedLine(record, {}, run);
        throw;
      }
      ++record.linesRead;
      return;
    }
    // Only a line within its first piece that runs to the end of the block,
    // or to a CR that ends it there, is read on here: the byte after the
    // block is the next one it needs.
    if (stop + 1 < input.filled || stop - from > kPieceSize ||
        !input.moreInput) {
      break;
    }
    if (stop != input.filled) {
      if (static_cast<unsigned char>(bytes[stop]) != kCarriageReturn ||
          (stop != from &&
           static_cast<unsigned char>(bytes[stop - 1]) == kLineFeed)) {
        break;
      }
      input.record->carriageReturnSeen = true;
    }
    try {
      refill(input, from, where);
    } catch (const RunError&) {
      // The line read so far, up to its CR, and the block are gone.
      noteUnfinishedLine(
          *input.record, {},
          std::string_view(bytes + input.position,
                           static_cast<std::size_t>(stop - from)));
      input.position = input.filled;
      input.stopAt[0] = static_cast<std::uint16_t>(input.filled);
      input.nextStop = 0;
      throw;
    }
  }
  readLineByRules(input, line, where);
}

// A line that readLineByRules reads: where its bytes stand in the buffer,
// what is counted of them, and the steps the rules take on it. The ordinary
// bytes between two bytes with a rule of their own stand in the buffer as
// runs, each copied once into the line's value. A line that goes on into
// the next block has its start moved in front of it; only one broken up,
// or longer than a block, is gathered in `carried` first.
class ChannelTable::LineGathering {
 public:
  LineGathering(ChannelTable& table, TextChannel& input, CallSite where)
      : table_(table),
        input_(input),
        bytes_(input.buffer.data()),
        pieces_(where),
        where_(where),
        runFrom_(input.position),
        countedTo_(input.position) {}

  // Reads on, one byte with a rule of its own at a time, to the end of the
  // line or of the input.
  void readToLineEnd() {
    while (true) {
      if (input_.position == input_.filled) {
        lineEnd_ = input_.position;
        if (!readOn(input_.position)) return;
      }
      const int stop = passOrdinaryBytes();
      if (stop == input_.filled) continue;
      const unsigned char byte = byteAt(stop);
      if (byte == kEndOfText) {
        // It stays unread, and nothing after it is read.
        input_.moreInput = false;
        noteEndOfText(*input_.record, input_.record->linesRead, input_, stop);
        lineEnd_ = stop;
        return;
      }
      anyByte_ = true;
      input_.position = stop + 1;
      ++input_.nextStop;
      if (byte == 0) {
        dropZeroAt(stop);
      } else if (carriageReturnEndsLine(stop)) {
        takeLineEnd(stop);
        return;
      }
    }
  }

  // Whether the line has any byte: none when the input was at its end.
  bool anyByte() const { return anyByte_; }

  // Puts the whole line in `line`, which keeps its old value until then.
  void finishInto(ByteString& line) {
    pieces_.keep(lineEnd_ - countedTo_);
    countedTo_ = lineEnd_;
    pieces_.finish(line, earlier_, runUpTo(lineEnd_));
  }

  // Keeps in the record what had been gathered when the read failed.
  void noteUnfinished() const {
    noteUnfinishedLine(
        *input_.record, earlier_,
        std::string_view(
            bytes_ + runFrom_,
            static_cast<std::size_t>(pieces_.kept()) - earlier_.size()));
  }

 private:
  unsigned char byteAt(int at) const {
    return static_cast<unsigned char>(bytes_[at]);
  }
  std::string_view runUpTo(int end) const {
    return std::string_view(bytes_ + runFrom_,
                            static_cast<std::size_t>(end - runFrom_));
  }

  // Passes the ordinary bytes up to the next byte with a rule of its own,
  // or to the end of the valid bytes, and gives where that is.
  int passOrdinaryBytes() {
    const int stop = input_.stopAt[static_cast<std::size_t>(input_.nextStop)];
    if (stop > input_.position) {
      anyByte_ = true;
      previous_ = byteAt(stop - 1);
    }
    input_.position = stop;
    return stop;
  }

  // A byte 0 is dropped: the run before it is kept, the next starts after.
  void dropZeroAt(int stop) {
    carry(stop);
    runFrom_ = countedTo_ = stop + 1;
    previous_ = 0;
  }

  // A CR ends the line, unless it comes right after an LF: then it is an
  // ordinary byte of the line.
  bool carriageReturnEndsLine(int stop) {
    pieces_.keep(stop - countedTo_);
    countedTo_ = stop;
    input_.record->carriageReturnSeen = true;
    if (previous_ == kLineFeed) {
      previous_ = kCarriageReturn;
      return false;
    }
    return true;
  }

  // The line ends at the CR at `stop`: an LF right after it goes with it, a
  // byte 26 ends the input, any other byte starts the next line.
  void takeLineEnd(int stop) {
    lineEnd_ = stop;
    if (input_.position == input_.filled && !readOn(stop)) return;
    const unsigned char next = byteAt(input_.position);
    if (next == kLineFeed) {
      ++input_.position;
    } else if (next == kEndOfText) {
      input_.moreInput = false;
      // The line ending here is counted only once it is in.
      noteEndOfText(*input_.record, input_.record->linesRead + 1, input_,
                    input_.position);
    }
  }

  // Keeps the run up to `end` in `earlier_`, counted. Only the first run is
  // kept where it stands; with any run after it, empty or not, both go to
  // `carried`.
  void carry(int end) {
    pieces_.keep(end - countedTo_);
    const std::string_view run = runUpTo(end);
    earlier_ = earlier_.empty() ? run : gather(input_.carried, earlier_, run);
    runFrom_ = countedTo_ = end;
  }

  // Counts the line's bytes up to `end` (the end of the block in use, or a
  // CR at its last byte) and reads the next block. The run goes in front of
  // it when it is the whole line so far and fits; anything else of the line
  // is in `carried` first. False when no byte is left.
  bool readOn(int end) {
    pieces_.keep(end - countedTo_);
    countedTo_ = end;
    if (!input_.moreInput) return false;
    int keepFrom = runFrom_;
    if (!earlier_.empty() ||
        input_.filled - runFrom_ > TextChannel::kBufferSize) {
      earlier_ = gather(input_.carried, earlier_, runUpTo(end));
      runFrom_ = end;
      keepFrom = input_.filled;
    }
    const int shift = input_.filled - kBlockAt;
    runFrom_ -= shift;
    countedTo_ -= shift;
    lineEnd_ -= shift;
    return table_.refill(input_, keepFrom, where_);
  }

  ChannelTable& table_;
  TextChannel& input_;
  const char* const bytes_;
  PieceCount pieces_;
  CallSite where_;
  // The bytes of the line before those in the current run, counted: none,
  // one run of the block in use, or `carried`.
  std::string_view earlier_;
  // The bytes of the line still in the buffer run from `runFrom_` to the
  // position; those before `countedTo_` are counted.
  int runFrom_;
  int countedTo_;
  int lineEnd_ = 0;
  bool anyByte_ = false;
  int previous_ = kNoByte;  // the byte read last, in this line
};

// The rules of readLine, one byte with a rule of its own at a time.
void ChannelTable::readLineByRules(TextChannel& input, ByteString& line,
                                   CallSite where) {
  LineGathering gathering(*this, input, where);
  try {
    gathering.readToLineEnd();
    if (gathering.anyByte()) gathering.finishInto(line);
  } catch (const RunError&) {
    gathering.noteUnfinished();
    throw;
  }
  if (!gathering.anyByte()) {
    raiseRunError(kInputPastEndOfFile, where, {input.number});
  }
  ++input.record->linesRead;
}

bool ChannelTable::atEnd(std::int16_t number, CallSite where) {
  TextChannel& input = channel(number, ChannelMode::Input, where);
  if (!input.moreInput) return true;
  if (input.position == input.filled && !refill(input, input.filled, where)) {
    return true;
  }
  if (static_cast<unsigned char>(
          input.buffer[static_cast<std::size_t>(input.position)]) ==
      kEndOfText) {
    input.moreInput = false;
    noteEndOfText(*input.record, input.record->linesRead, input,
                  input.position);
    return true;
  }
  return false;
}

void ChannelTable::storeAcrossBlocks(std::int16_t number,
                                     std::string_view first,
                                     std::string_view second, bool endLine,
                                     CallSite where) {
  TextChannel& output = channel(number, ChannelMode::Output, where);
  // Fills the room the buffer has, then writes it out when the next byte
  // has no room, not as soon as it is full.
  const auto put = [&](const char* from, std::size_t count) {
    while (true) {
      const std::size_t room =
          static_cast<std::size_t>(TextChannel::kBufferSize - output.position);
      const std::size_t taken = std::min(room, count);
      if (taken != 0) {
        std::memcpy(output.buffer.data() + output.position, from, taken);
      }
      output.position += static_cast<int>(taken);
      if (taken == count) return;
      from += taken;
      count -= taken;
      writeOut(output, where);
    }
  };
  put(first.data(), first.size());
  put(second.data(), second.size());
  if (endLine) put("\r\n", 2);
}

// Hands the waiting bytes to the file, cutting the file to zero length first
// at the first write-out. Afterwards the buffer is empty, whatever the
// outcome.
void ChannelTable::writeOut(TextChannel& output, CallSite where) {
  if (output.cutPending) {
    output.cutPending = false;
    if (const HostFailure cut = files_.cut(output.handle); cut.failed()) {
      output.position = 0;
      failWriteOut(output, runErrorForHost(HostOperation::WriteOut, cut.kind),
                   cut, where);
    }
  }
  if (output.position == 0) return;
  const auto given = static_cast<std::size_t>(output.position);
  output.position = 0;
  const TransferOutcome written = files_.write(
      output.handle, std::string_view(output.buffer.data(), given));
  if (const int error =
          writeOutError(written.failure.kind, written.count, given);
      error != 0) {
    failWriteOut(output, error, written.failure, where);
  }
}

void ChannelTable::failWriteOut(TextChannel& output, int error,
                                const HostFailure& failure, CallSite where) {
  const ErrorCause cause =
      hostCause(output.number, HostOperation::WriteOut, failure);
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
  const HostFailure closed = files_.close(open.handle);
  release(open);
  if (closed.failed()) {
    raiseHostError(HostOperation::Close, closed, number, where);
  }
}

void ChannelTable::closeAll(CallSite where) {
  while (!open_.empty()) closeChannel(*open_.front(), where);
}

// --- Which RunError a failed host operation becomes ---------------------

namespace {

// Failures that mean the same in every operation: the file held by another
// program or on a write-protected disk, and failures of the device itself.
int anyOperationError(HostFailureKind kind) {
  switch (kind) {
    case HostFailureKind::Held:
    case HostFailureKind::ReadOnly:
      return kPermissionDenied;
    case HostFailureKind::DeviceFault:
      return kDeviceIoError;
    case HostFailureKind::DeviceGone:
      return kDeviceUnavailable;
    case HostFailureKind::NoMedium:
      return kDiskNotReady;
    case HostFailureKind::WrongMedium:
      return kDiskMediaError;
    case HostFailureKind::Denied:
    case HostFailureKind::IsDirectory:
    case HostFailureKind::BadHandle:
      return kPathFileAccessError;
    default:
      return 0;
  }
}

}  // namespace

int runErrorForHost(HostOperation operation, HostFailureKind kind) {
  FELDOR_ASSUME(kind != HostFailureKind::None);
  if (const int common = anyOperationError(kind); common != 0) {
    return common;
  }
  // Every operation has its case: the return after the switch only keeps
  // the compiler from warning.
  switch (operation) {
    case HostOperation::OpenRead:
      return kFileNotFound;
    case HostOperation::OpenWrite:
      return kTooManyFiles;
    case HostOperation::Create:
      return kind == HostFailureKind::NotFound ||
                     kind == HostFailureKind::NotADirectory
                 ? kFileNotFound
                 : kTooManyFiles;
    case HostOperation::Read:
      return kDeviceIoError;
    case HostOperation::WriteOut:
      return kind == HostFailureKind::NoSpace ||
                     kind == HostFailureKind::TooLarge
                 ? kDiskFull
                 : kDeviceIoError;
    case HostOperation::Close:
      return kind == HostFailureKind::NoSpace ? kDiskFull : kDeviceIoError;
  }
  return kDeviceIoError;
}

int writeOutError(HostFailureKind kind, std::size_t accepted,
                  std::size_t given) {
  if (accepted >= given) return 0;
  if (accepted > 0 || kind == HostFailureKind::None) return kDiskFull;
  return runErrorForHost(HostOperation::WriteOut, kind);
}

bool writeOutClosesChannel(int runError) {
  return runError == kDiskFull;
}

}  // namespace feldor
