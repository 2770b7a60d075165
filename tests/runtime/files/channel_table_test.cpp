#include "runtime/files/channel_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "runtime/run/run.h"
#include "support/channel_lines.h"
#include "support/fake_file_services.h"
#include "support/param_name.h"
#include "support/run_error_of.h"

namespace feldor {
namespace {

using testing_support::errorOf;

using testing_support::FakeFileServices;
using testing_support::usualFailure;
using Call = FakeFileServices::Call;

const ByteString kInputName = ByteString::literal("IN.TXT");
const ByteString kOutputName = ByteString::literal("OUT.TXT");

ByteString text(std::string_view bytes) {
  return ByteString::literal(bytes);
}

// A fresh string space, a fake file system and a channel table over it.
class ChannelTableTest : public testing::Test {
 protected:
  ScopedStringSpace space_;
  FakeFileServices files_;
  ChannelTable channels_{files_};

  void openInputOn(std::string bytes) {
    files_.addFile(std::string(kInputName.bytes()), std::move(bytes));
    channels_.openInput(kInputName, 1);
  }

  // Every line up to the end, asking atEnd before each read as the
  // conversion does.
  std::vector<std::string> linesAskingAtEnd() {
    return testing_support::linesAskingAtEnd(channels_, 1);
  }

  // Every line up to the end, reading until 62.
  std::vector<std::string> linesReadingOn() {
    std::vector<std::string> lines;
    ByteString line;
    while (!errorOf([&] { channels_.readLine(1, line); })) {
      lines.emplace_back(line.bytes());
    }
    return lines;
  }
};

// ---- The bytes of a line -------------------------------------------------

struct LineCase {
  const char* label;
  std::string input;
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.label;
}

std::string operator""_b(const char* bytes, std::size_t size) {
  return std::string(bytes, size);
}

const std::string k511(511, 'x');
const std::string k600(600, 'y');

const LineCase kLineCases[] = {
    {"CrLf", "A\r\nB\r\n", {"A", "B"}},
    {"NoFinalEnd", "A\r\nB", {"A", "B"}},
    {"LoneCrEndsLine", "A\rB\r\n", {"A", "B"}},
    {"LfNeverEndsLine", "A\nB\r\n", {"A\nB"}},
    {"LfOnlyFileIsOneLine", "A\nB\nC\n", {"A\nB\nC\n"}},
    {"CrAfterLfStaysInLine", "A\n\rB\r\n", {"A\n\rB"}},
    {"CrAfterLfCrEndsLine", "A\n\r\rB", {"A\n\r", "B"}},
    {"ZeroBeforeCrCountsAsReadByte", "A\n\0\r"_b, {"A\n"}},
    {"CrCrLf", "A\r\r\n", {"A", ""}},
    {"CrLfAlone", "\r\n", {""}},
    {"CrLfCrLfIsTwoLines", "\r\n\r\n", {"", ""}},
    {"CrCr", "\r\r", {"", ""}},
    {"CtrlZEndsInput",
     "A\r\n\x1a"
     "B\r\n",
     {"A"}},
    {"CtrlZInsideLine",
     "AB\x1a"
     "CD\r\n",
     {"AB"}},
    {"CtrlZAfterCr",
     "A\r\x1a"
     "B",
     {"A"}},
    {"ZeroDropped", "A\0B\r\n"_b, {"AB"}},
    {"LineOfOnlyZero", "A\r\n\0"_b, {"A", ""}},
    {"EmptyFile", "", {}},
    {"CtrlZFirst", "\x1a", {}},
    {"HighBytesKept", "\xff\x80\x7f\r\n", {"\xff\x80\x7f"}},
    {"CrAt512LfAt513", k511 + "\r\nB\r\n", {k511, "B"}},
    {"CrAt512ByteAt513", k511 + "\rB", {k511, "B"}},
    {"CrAt512CtrlZAt513", k511 + "\r\x1a", {k511}},
    {"LfAt512CrAt513", k511 + "\n\rB\r\n", {k511 + "\n\rB"}},
    {"LineOf600", k600 + "\r\n" + "z", {k600, "z"}},
    {"LineOf255", std::string(255, 'a') + "\r\n", {std::string(255, 'a')}},
    {"LineOf256", std::string(256, 'a') + "\r\n", {std::string(256, 'a')}},
};

class LineSplittingTest : public ChannelTableTest,
                          public testing::WithParamInterface<LineCase> {};

TEST_P(LineSplittingTest, AskingAtEndBeforeEachRead) {
  openInputOn(GetParam().input);
  EXPECT_EQ(linesAskingAtEnd(), GetParam().lines);
  EXPECT_TRUE(channels_.atEnd(1));
  ByteString line = text("kept");
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEndOfFile);
  EXPECT_EQ(line.bytes(), "kept");
}

TEST_P(LineSplittingTest, ReadingWithoutAtEnd) {
  openInputOn(GetParam().input);
  EXPECT_EQ(linesReadingOn(), GetParam().lines);
  EXPECT_TRUE(channels_.atEnd(1));
}

INSTANTIATE_TEST_SUITE_P(Table, LineSplittingTest,
                         testing::ValuesIn(kLineCases),
                         [](const auto& tested) { return tested.param.label; });

// Where the byte 26 that ended the input stood, and whether anything came
// after it in its block, whichever way the reading meets it.
struct EndOfTextCase {
  const char* label;
  std::string input;
  std::uint32_t line;
  bool bytesAfter;
};

void PrintTo(const EndOfTextCase& c, std::ostream* out) {
  *out << c.label;
}

const EndOfTextCase kEndOfTextCases[] = {
    {"NoCtrlZ", "A\r\nB\r\n", 0, false},
    {"LastByte", "A\r\nB\r\n\x1a", 3, false},
    {"StartOfLineWithMore",
     "A\r\n\x1a"
     "B\r\n",
     2, true},
    {"InsideLine",
     "A\r\nB\x1a"
     "C",
     2, true},
    {"EndsLineAsLastByte", "A\r\nB\x1a", 2, false},
    {"AfterLoneCr",
     "A\r\x1a"
     "B",
     2, true},
    {"FirstByte",
     "\x1a"
     "A",
     1, true},
    {"LastByteOfBlock",
     k511 + "\x1a"
            "more",
     1, false},
    {"FirstByteOfSecondBlock",
     k511 + "\r\x1a"
            "B",
     2, true},
    {"AfterCrLfAcrossBlocks", k511 + "\r\n\x1a", 2, false},
};

class EndOfTextTest : public ChannelTableTest,
                      public testing::WithParamInterface<EndOfTextCase> {};

TEST_P(EndOfTextTest, RecordNamesItsLine) {
  for (const bool askAtEnd : {true, false}) {
    ChannelTable channels(files_);
    files_.addFile(std::string(kInputName.bytes()), GetParam().input);
    channels.openInput(kInputName, 1);
    if (askAtEnd) {
      testing_support::linesAskingAtEnd(channels, 1);
    } else {
      ByteString line;
      while (!errorOf([&] { channels.readLine(1, line); })) {
      }
    }
    const ChannelRecord& record = *channels.record(1);
    EXPECT_EQ(record.endOfTextLine, GetParam().line) << askAtEnd;
    EXPECT_EQ(record.bytesAfterEndOfText, GetParam().bytesAfter) << askAtEnd;
    channels.closeAll();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EndOfTextTest,
                         testing::ValuesIn(kEndOfTextCases),
                         [](const auto& tested) { return tested.param.label; });

TEST_F(ChannelTableTest, AtEndConsumesNothing) {
  openInputOn("AB\r\nC");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(channels_.atEnd(1));
  ByteString line;
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "AB");
  EXPECT_FALSE(channels_.atEnd(1));
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "C");
}

TEST_F(ChannelTableTest, ReadsWholeBlocksAndAsksAgainOnlyWhenUsedUp) {
  std::string input;
  for (int i = 0; i < 100; ++i)
    input += "line number " + std::to_string(i) + "\r\n";
  openInputOn(input);
  EXPECT_EQ(files_.count(Call::Read), 0u);  // nothing read at the open
  EXPECT_EQ(linesAskingAtEnd().size(), 100u);
  const auto reads = files_.callsOf(Call::Read);
  ASSERT_EQ(reads.size(), (input.size() + 511) / 512 + 1);
  for (const auto& read : reads) EXPECT_EQ(read.requested, 512u);
  EXPECT_EQ(reads.back().done, 0u);
  // Once the end is found, no more reads are made.
  EXPECT_TRUE(channels_.atEnd(1));
  EXPECT_EQ(files_.count(Call::Read), reads.size());
}

// What the input was when opened and when its end was found, and the bytes
// read, tell another program's change while it was read: cut below what was
// read, written over at the same length or longer, or left alone.
TEST_F(ChannelTableTest, RecordTellsTheInputChangedWhileItWasRead) {
  struct Case {
    const char* name;
    std::function<void(FakeFileServices&)> change;  // after the first read
    bool cut;
    bool changed;
    std::uint64_t read;
    std::uint64_t sizeAtEnd;
  };
  const std::string input = std::string(700, 'x') + "\r\n";
  const auto rewrite = [](std::string bytes) {
    return [bytes](FakeFileServices& files) {
      files.rewrite(std::string(kInputName.bytes()), bytes);
    };
  };
  const Case cases[] = {
      {"LeftAlone", [](FakeFileServices&) {}, false, false, 702, 702},
      {"CutBelowWhatWasRead", rewrite(input.substr(0, 511)), true, false, 512,
       511},
      {"CutToWhatWasRead", rewrite(input.substr(0, 512)), false, true, 512,
       512},
      {"WrittenOverAtItsLength", rewrite(std::string(702, 'y')), false, true,
       702, 702},
      {"Grown", rewrite(input + "more\r\n"), false, true, 708, 708},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileServices files;
    files.addFile(std::string(kInputName.bytes()), input);
    files.changeAfterRead(1, c.change);
    ChannelTable channels(files);
    channels.openInput(kInputName, 1);
    testing_support::linesAskingAtEnd(channels, 1);
    const ChannelRecord& record = *channels.record(1);
    EXPECT_EQ(record.cutWhileRead(), c.cut);
    EXPECT_EQ(record.changedWhileRead(), c.changed);
    EXPECT_EQ(record.bytesRead, c.read);
    ASSERT_TRUE(record.endedAs.has_value());
    EXPECT_EQ(record.endedAs->size, c.sizeAtEnd);
    ASSERT_TRUE(record.openedAs.has_value());
    EXPECT_EQ(record.openedAs->size, 702u);
    channels.closeAll();
  }
}

// Until its end is found, and where the host cannot tell, nothing is said
// changed.
TEST_F(ChannelTableTest, NoChangeIsToldBeforeTheEndOrWithoutStamps) {
  files_.addFile(std::string(kInputName.bytes()), std::string(600, 'x'),
                 FakeFileServices::Kind::Device);
  channels_.openInput(kInputName, 1);
  ByteString line;
  EXPECT_FALSE(channels_.atEnd(1));
  const ChannelRecord& record = *channels_.record(1);
  EXPECT_FALSE(record.endedAs.has_value());
  EXPECT_FALSE(record.openedAs.has_value());
  channels_.readLine(1, line);
  EXPECT_TRUE(channels_.atEnd(1));
  EXPECT_FALSE(record.cutWhileRead());
  EXPECT_FALSE(record.changedWhileRead());
  EXPECT_EQ(record.bytesRead, 600u);
}

TEST_F(ChannelTableTest, LineReplacesOldValueOnlyWhenComplete) {
  openInputOn("new\r\n");
  ByteString line = ByteString::make("old value", CallSite::current());
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "new");
  // The old value's storage went back: only the channel and the line stay.
  EXPECT_EQ(space_.space().used(),
            TextChannel::kStorage + StringSpace::occupancy(3));
}

// ---- Lines over blocks, checked against a byte-at-a-time reader -----------

// The line rules one byte at a time: the reader the block scan must agree
// with, whatever the bytes and wherever the blocks end. It also tells how
// far into the bytes it has looked, the end of the input counting as one
// more place, and it can be made to fail at a place, as a failed read makes
// the channel stop.
class ByteAtATimeReader {
 public:
  explicit ByteAtATimeReader(std::string bytes,
                             std::size_t failAt = std::string::npos)
      : bytes_(std::move(bytes)), failAt_(failAt) {}

  // The next line, none at the end; once `failed`, the bytes it had of the
  // line when it stopped.
  std::optional<std::string> readLine() {
    int byte = next();
    if (byte < 0 && !failed) return std::nullopt;
    std::string line;
    int previous = -1;
    while (byte >= 0) {
      if (byte == '\r') carriageReturnSeen = true;
      if (byte == '\r' && previous != '\n') {
        ++lineOfNext_;
        const int after = next();
        if (after >= 0 && after != '\n') --at_;
        break;
      }
      if (byte != 0) line += static_cast<char>(byte);
      previous = byte;
      byte = next();
    }
    return line;
  }

  bool carriageReturnSeen = false;
  bool failed = false;
  // The line that holds the byte 26 that ended the input, or 0.
  std::uint32_t endOfTextLine = 0;
  // The places looked at so far: every byte up to and including the last
  // one, and one more once the end of the input was met.
  std::size_t looked = 0;

 private:
  int next() {
    if (!more_) return -1;
    if (at_ >= failAt_) {
      more_ = false;
      failed = true;
      return -1;
    }
    looked = std::max(looked, at_ + 1);
    if (at_ == bytes_.size()) {
      more_ = false;
      return -1;
    }
    const auto byte = static_cast<unsigned char>(bytes_[at_++]);
    if (byte == 26) {
      endOfTextLine = lineOfNext_;
      --at_;
      more_ = false;
      return -1;
    }
    return byte;
  }

  std::string bytes_;
  std::size_t failAt_;
  std::size_t at_ = 0;
  bool more_ = true;
  std::uint32_t lineOfNext_ = 1;  // the line the next byte belongs to
};

// A file that comes in reads of the sizes given in turn (at most what is
// asked), as a pipe brings it, the read numbered `failingRead` (from 1)
// failing with a device fault; every other operation is refused.
class ChunkedInput final : public FileServices {
 public:
  static HostFailure denied() { return usualFailure(HostFailureKind::Denied); }

  ChunkedInput(std::string bytes, std::vector<std::size_t> sizes,
               std::size_t failingRead = 0)
      : bytes_(std::move(bytes)),
        sizes_(std::move(sizes)),
        failingRead_(failingRead) {}

  OpenOutcome openRead(std::string_view) override { return {{}, 3}; }
  OpenOutcome openWrite(std::string_view) override { return {denied(), -1}; }
  OpenOutcome create(std::string_view) override { return {denied(), -1}; }
  TransferOutcome read(FileHandle, std::span<char> into) override {
    asked.push_back(into.size());
    if (asked.size() == failingRead_) {
      return {usualFailure(HostFailureKind::DeviceFault), 0};
    }
    const std::size_t count = sizeOf(reads_++, at_, into.size());
    std::copy_n(bytes_.data() + at_, count, into.data());
    at_ += count;
    return {{}, count};
  }
  TransferOutcome write(FileHandle, std::string_view) override {
    return {denied(), 0};
  }
  HostFailure cut(FileHandle) override { return denied(); }
  HostFailure close(FileHandle) override { return {}; }
  std::string currentDirectory() override { return {}; }
  bool sameFile(FileHandle, FileHandle) override { return false; }

  // The bytes that come before the failing read; none when the end of the
  // input is found before it.
  std::size_t bytesBeforeFailing() const {
    if (failingRead_ == 0) return std::string::npos;
    std::size_t at = 0;
    for (std::size_t read = 0; read + 1 < failingRead_; ++read) {
      if (at == bytes_.size()) return std::string::npos;
      at += sizeOf(read, at, TextChannel::kBufferSize);
    }
    return at;
  }

  // The reads a reader that reads only when it needs the next byte makes
  // to look at `looked` places (as ByteAtATimeReader counts them), if none
  // fails.
  std::size_t readsToLook(std::size_t looked) const {
    std::size_t reads = 0;
    for (std::size_t at = 0; at < looked; ++reads) {
      if (at == bytes_.size()) return reads + 1;
      at += sizeOf(reads, at, TextChannel::kBufferSize);
    }
    return reads;
  }

  // The sizes asked for, read by read.
  std::vector<std::size_t> asked;

 private:
  std::size_t sizeOf(std::size_t read, std::size_t at, std::size_t room) const {
    return std::min({sizes_[read % sizes_.size()], room, bytes_.size() - at});
  }

  std::string bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t failingRead_;
  std::size_t at_ = 0;
  std::size_t reads_ = 0;
};

// Reads `bytes` line by line, coming in reads of `sizes`, as the
// byte-at-a-time reader does: each line, the CRs seen, the lines counted
// and the reads made by then (when atEnd is not asked, which looks ahead),
// each read of a whole block; with a failing read, the error and the line
// it leaves unfinished. The first difference is reported with `label`.
void expectByteAtATimeLines(const std::string& bytes,
                            const std::vector<std::size_t>& sizes,
                            bool askAtEnd, const std::string& label,
                            std::size_t failingRead = 0) {
  ScopedStringSpace space;
  ChunkedInput files(bytes, sizes, failingRead);
  ChannelTable channels(files);
  channels.openInput(kInputName, 1);
  ByteAtATimeReader reference(bytes, files.bytesBeforeFailing());
  for (std::uint32_t number = 1;; ++number) {
    const std::optional<std::string> expected = reference.readLine();
    if (askAtEnd) {
      ASSERT_EQ(channels.atEnd(1), !expected.has_value()) << label;
    }
    ByteString line;
    const auto error = errorOf([&] { channels.readLine(1, line); });
    const ChannelRecord& record = *channels.record(1);
    ASSERT_EQ(record.carriageReturnSeen, reference.carriageReturnSeen)
        << label << ", line " << number;
    ASSERT_EQ(record.linesRead, error ? number - 1 : number) << label;
    ASSERT_EQ(record.endOfTextLine, reference.endOfTextLine)
        << label << ", line " << number;
    for (const std::size_t asked : files.asked) {
      ASSERT_EQ(asked, std::size_t{TextChannel::kBufferSize}) << label;
    }
    if (!askAtEnd) {
      ASSERT_EQ(files.asked.size(), reference.failed
                                        ? failingRead
                                        : files.readsToLook(reference.looked))
          << label << ", line " << number;
    }
    if (reference.failed) {
      ASSERT_EQ(error, kDeviceIoError) << label << ", line " << number;
      ASSERT_TRUE(record.readFailed) << label;
      ASSERT_EQ(record.unfinishedLine, *expected)
          << label << ", line " << number;
      break;
    }
    if (!expected) {
      ASSERT_EQ(error, kInputPastEndOfFile) << label;
      break;
    }
    ASSERT_EQ(error, std::nullopt) << label << ", line " << number;
    ASSERT_EQ(line.bytes(), *expected) << label << ", line " << number;
  }
}

// Bytes that are mostly ordinary, with every byte a line has a rule for
// often enough to meet at the ends of blocks.
std::string mixedBytes(std::mt19937& random, std::size_t length) {
  static constexpr char kBytes[] = {'a',  'a',  'a', 'a',  'a',  'a',   '\r',
                                    '\n', '\0', 'b', '\r', '\n', '\x1a'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) {
    char byte = kBytes[pick(random)];
    // A byte 26 ends everything: rarely, so that most of the bytes count.
    if (byte == '\x1a' && random() % 8 != 0) byte = 'c';
    bytes += byte;
  }
  return bytes;
}

TEST(LinesOverBlocksTest, AgreeWithByteAtATimeReader) {
  std::mt19937 random(1234);
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = mixedBytes(random, random() % 2000);
    std::vector<std::size_t> sizes;
    if (round % 2 == 0) {
      sizes = {512};  // a regular file
    } else {
      for (int i = 0; i < 5; ++i) sizes.push_back(1 + random() % 512);
    }
    const bool askAtEnd = round % 3 != 0;
    // Some reads fail, on the way or at the end.
    const std::size_t failingRead =
        askAtEnd || round % 4 != 1 ? 0 : 1 + round / 4 % 5;
    expectByteAtATimeLines(bytes, sizes, askAtEnd,
                           "round " + std::to_string(round), failingRead);
  }
}

// A line of each shape after bytes that put the end of a block at every
// place in it and around it, in whole blocks and in reads cut short, read
// on or stopped by a failing read where the block ends.
TEST(LinesOverBlocksTest, CrossBlocksAtEveryPlace) {
  const std::string ends[] = {"\r\n", "\r", "\rX\r\n", "\n\r\n", "\0\r\n"_b};
  for (const int length : {0, 1, 2, 100, 254, 255, 256, 300, 511, 512, 600}) {
    std::string bytes(static_cast<std::size_t>(length), 'a');
    for (int i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    for (const std::string& end : ends) {
      const std::string line = bytes + end + "next\r\n";
      // Before the line: nothing, or a line of its own that ends in CR LF.
      for (int before = 0; before <= 520; before += before < 2 ? 2 : 1) {
        const std::string input =
            (before == 0
                 ? std::string()
                 : std::string(static_cast<std::size_t>(before - 2), 'f') +
                       "\r\n") +
            line;
        const std::string label = "line of " + std::to_string(length) +
                                  " after " + std::to_string(before) +
                                  ", end " + testing::PrintToString(end);
        expectByteAtATimeLines(input, {512}, false, label);
        expectByteAtATimeLines(input, {512}, true, label);
        expectByteAtATimeLines(input, {512}, false, label + ", failing", 2);
        expectByteAtATimeLines(input, {300, 7, 512}, false, label + ", short");
        expectByteAtATimeLines(input, {300, 7, 512}, false,
                               label + ", short, failing", 3);
      }
    }
  }
}

// A line whose start stands in one block and whose next blocks hold only
// bytes it drops, or a CR that follows an LF, before it goes on: the start
// is still there once the blocks after it have been read.
TEST(LinesOverBlocksTest, KeepTheirStartOverBlocksOfDroppedBytes) {
  struct Case {
    std::string bytes;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {"ab"_b + "\0\0"_b + "cd\r\nnext"_b, {2, 2, 6}},
      {"ab"_b + "\0"_b + "\0"_b + "cd\r\n"_b, {2, 1, 1, 4}},
      {"a\n"_b + "\r"_b + "\0"_b + "bcd\r\n"_b, {2, 1, 1, 5}},
      {"ab\0"_b + "\0c"_b + "\0"_b + "defg\r"_b, {3, 2, 1, 5}},
      {"abc"_b + "d\0"_b + "efg"_b + "hij\r\n"_b, {3, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    ScopedStringSpace space;
    ChunkedInput files(c.bytes, c.sizes);
    ChannelTable channels(files);
    channels.openInput(kInputName, 1);
    ByteAtATimeReader reference(c.bytes);
    while (const std::optional<std::string> expected = reference.readLine()) {
      ByteString line;
      ASSERT_EQ(errorOf([&] { channels.readLine(1, line); }), std::nullopt);
      EXPECT_EQ(line.bytes(), *expected) << testing::PrintToString(c.bytes);
    }
  }
}

// ---- Where a line runs out of string space --------------------------------

// What a line of `length` bytes read in pieces needs: the first count of
// bytes gathered at which a join finds no room in `room`, or none.
std::optional<int> modelFailsAt(int length, int room) {
  int held = 0;
  for (int joined = 255; joined < length; joined += 255) {
    const int needed = StringSpace::occupancy(joined);
    if (needed > room - held) return joined;
    held = needed;
  }
  if (StringSpace::occupancy(length) > room - held) return length;
  return std::nullopt;
}

TEST_F(ChannelTableTest, LineRunsOutOfSpaceWhereItsPiecesDo) {
  // Lines within a block and lines that cross blocks, some with a byte 0
  // dropped on the way, in spaces around each room where a join starts to
  // fit.
  struct Shape {
    int length;
    bool dropsZero;
  };
  std::vector<Shape> shapes;
  for (const int length : {200, 250, 251, 505, 506, 600, 1015, 1500}) {
    shapes.push_back({length, true});
  }
  for (const int length : {1, 95, 249, 250, 251, 260, 500, 1015}) {
    shapes.push_back({length, false});
  }
  for (const auto [length, dropsZero] : shapes) {
    const int total = length + 5;
    for (int room = 0; room < 2 * total + 20; room += 1) {
      const std::optional<int> failsAt = modelFailsAt(total, room);
      // The rooms where the outcome changes, and some between.
      if (failsAt == modelFailsAt(total, room - 1) &&
          failsAt == modelFailsAt(total, room + 1) && room % 50 != 0) {
        continue;
      }
      ScopedStringSpace space(room + TextChannel::kStorage);
      FakeFileServices files;
      std::string bytes(static_cast<std::size_t>(length), 'q');
      for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
      // Without a byte 0 the line follows another in its block, where the
      // block is in place already.
      const std::string input = dropsZero
                                    ? "12345" + bytes.substr(0, 100) + '\0' +
                                          bytes.substr(100) + "\r\n"
                                    : "\r\n12345" + bytes + "\r\n";
      files.addFile("IN.TXT", input);
      ChannelTable channels(files);
      channels.openInput(kInputName, 1);
      ByteString line;
      if (!dropsZero) {
        channels.readLine(1, line);
        ASSERT_TRUE(line.empty());
      }
      const auto error = errorOf([&] { channels.readLine(1, line); });
      const ChannelRecord& record = *channels.record(1);
      if (!failsAt) {
        ASSERT_EQ(error, std::nullopt) << length << " in " << room;
        EXPECT_EQ(line.bytes(), "12345" + bytes);
        EXPECT_EQ(space.space().used(),
                  TextChannel::kStorage + StringSpace::occupancy(total));
        continue;
      }
      ASSERT_EQ(error, kOutOfStringSpace) << length << " in " << room;
      EXPECT_TRUE(record.readFailed);
      EXPECT_EQ(record.unfinishedLine,
                ("12345" + bytes).substr(0, static_cast<std::size_t>(*failsAt)))
          << length << " in " << room;
      EXPECT_EQ(space.space().used(), TextChannel::kStorage);
    }
  }
}

// ---- Writing -------------------------------------------------------------

class WritingTest : public ChannelTableTest {
 protected:
  void openOutputOn(std::optional<std::string> existing) {
    if (existing) files_.addFile(std::string(kOutputName.bytes()), *existing);
    channels_.openOutput(kOutputName, 2);
  }
  std::string output() const {
    return files_.contents(std::string(kOutputName.bytes()));
  }
};

TEST_F(WritingTest, TextsFollowOneAnotherAndLinesEndInCrLf) {
  openOutputOn(std::nullopt);
  channels_.writeLine(2, text(""));
  channels_.writeText(2, text("x"));
  channels_.writeLine(2, text("y"));
  const std::string long300(300, 'w');
  channels_.writeLine(2, text(long300));
  channels_.writeText(2, text("\0\x1a\r\n\xff"_b));
  channels_.closeAll();
  EXPECT_EQ(output(), "\r\nxy\r\n" + long300 + "\r\n" + "\0\x1a\r\n\xff"_b);
}

TEST_F(WritingTest, MissingFileIsCreatedThenOpenedAgain) {
  openOutputOn(std::nullopt);
  std::vector<Call> kinds;
  for (const auto& record : files_.calls()) kinds.push_back(record.call);
  EXPECT_EQ(kinds, (std::vector<Call>{Call::OpenWrite, Call::Create,
                                      Call::Close, Call::OpenWrite}));
  EXPECT_EQ(files_.openHandles(), 1u);
  EXPECT_TRUE(files_.exists(kOutputName.bytes()));
}

TEST_F(WritingTest, ThousandBytesAreOneBlockThenTheRestAtClose) {
  openOutputOn("old contents");
  const std::string first(512, 'a');
  channels_.writeText(2, text(first));
  // A full buffer is not written until one more byte comes.
  EXPECT_EQ(files_.count(Call::Write), 0u);
  EXPECT_EQ(files_.count(Call::Cut), 0u);
  EXPECT_EQ(output(), "old contents");
  const std::string rest(488, 'b');
  channels_.writeText(2, text(rest));
  ASSERT_EQ(files_.writeSizes(), std::vector<std::size_t>{512});
  // The cut came first, just before the first write.
  const auto& calls = files_.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].call, Call::Cut);
  channels_.closeAll();
  EXPECT_EQ(files_.writeSizes(), (std::vector<std::size_t>{512, 488}));
  EXPECT_EQ(files_.count(Call::Cut), 1u);
  EXPECT_EQ(output(), first + rest);
}

TEST_F(WritingTest, ExistingLargerFileHoldsOnlyWhatWasWritten) {
  openOutputOn(std::string(10000, 'o'));
  channels_.writeText(2, text("twenty bytes exactly"));
  channels_.closeAll();
  EXPECT_EQ(output(), "twenty bytes exactly");
}

TEST_F(WritingTest, NothingWrittenLeavesEmptyFile) {
  openOutputOn(std::string(10000, 'o'));
  channels_.closeAll();
  EXPECT_EQ(output(), "");
  EXPECT_EQ(files_.count(Call::Write), 0u);
  EXPECT_EQ(files_.count(Call::Cut), 1u);
}

TEST_F(WritingTest, DeviceIsNotCutAndGetsEveryByte) {
  files_.addFile(std::string(kOutputName.bytes()), "earlier ",
                 FakeFileServices::Kind::Device);
  channels_.openOutput(kOutputName, 2);
  channels_.writeLine(2, text("line"));
  channels_.closeAll();
  EXPECT_EQ(output(), "earlier line\r\n");
}

TEST_F(WritingTest, WriteReleasesIntermediateText) {
  openOutputOn(std::nullopt);
  const int before = space_.space().used();
  channels_.writeText(2, ByteString::make("made", CallSite::current()));
  EXPECT_EQ(space_.space().used(), before);
}

// The join of two texts, written from where their bytes stand, goes out
// exactly as two writes of one text each: the same bytes, the same write-outs,
// and under a failing write-out the same error from the same place with the
// same bytes kept.
TEST(TwoTextWriteTest, IsTwoWritesAtEveryPlaceInTheBlock) {
  enum class Fault { None, Failing, TakingPart, CutFailing, NotOpen };
  struct Outcome {
    std::optional<int> error;
    std::optional<ErrorAddress> address;
    std::string contents;
    std::vector<std::size_t> writeSizes;
    bool open = false;
    int spaceUsed = 0;
    bool operator==(const Outcome&) const = default;
  };
  const auto run = [](int lead, std::size_t firstSize, std::size_t secondSize,
                      Fault fault, bool together) {
    ScopedStringSpace space;
    FakeFileServices files;
    ChannelTable channels{files};
    files.addFile("OUT.TXT", "old contents");
    channels.openOutput(kOutputName, 2);
    channels.writeText(2, ByteString::literal(std::string(
                              static_cast<std::size_t>(lead), 'l')));
    switch (fault) {
      case Fault::None:
        break;
      case Fault::Failing:
        files.failNth(Call::Write, 1, HostFailureKind::DeviceFault);
        break;
      case Fault::TakingPart:
        files.acceptPartOfWrite(1, 100);
        break;
      case Fault::CutFailing:
        files.failNth(Call::Cut, 1, HostFailureKind::DeviceFault);
        break;
      case Fault::NotOpen:
        channels.closeAll();
        break;
    }
    const ByteString first = ByteString::literal(std::string(firstSize, 'f'));
    const ByteString second = ByteString::literal(std::string(secondSize, 's'));
    Outcome outcome;
    const CallSite site = CallSite::current();
    try {
      if (together) {
        channels.writeJoined(2, first, second, site);
      } else {
        channels.writeText(2, first, site);
        channels.writeText(2, second, site);
      }
      channels.closeAll();
    } catch (const RunError& error) {
      outcome.error = error.number();
      outcome.address = error.address();
    }
    outcome.open = channels.anyOpen();
    outcome.spaceUsed = space.space().used();
    if (outcome.open) channels.closeAll();
    outcome.contents = files.contents("OUT.TXT");
    outcome.writeSizes = files.writeSizes();
    return outcome;
  };
  const std::size_t sizes[] = {0, 1, 17, 511, 512, 513, 1100};
  for (const Fault fault : {Fault::None, Fault::Failing, Fault::TakingPart,
                            Fault::CutFailing, Fault::NotOpen}) {
    for (int lead = 0; lead <= TextChannel::kBufferSize; ++lead) {
      for (const std::size_t firstSize : sizes) {
        for (const std::size_t secondSize : sizes) {
          const Outcome apart = run(lead, firstSize, secondSize, fault, false);
          const Outcome together =
              run(lead, firstSize, secondSize, fault, true);
          ASSERT_EQ(together, apart)
              << "fault " << static_cast<int>(fault) << ", " << lead
              << " bytes before, texts of " << firstSize << " and "
              << secondSize;
        }
      }
    }
  }
}

// The join is checked and charged as the result of `concatenate` would be
// while its bytes go out: one byte too long is 5 and a join that does not
// fit is 14, before a byte is stored; the storage is given back after.
TEST(JoinedWriteTest, ChecksAndChargesTheJoinBeforeAByteGoesOut) {
  // The channel, two 100-byte variables (102 each) and their join (202).
  const int needed = TextChannel::kStorage + 204 + 202;
  for (const int capacity : {needed - 1, needed}) {
    ScopedStringSpace space(capacity);
    FakeFileServices files;
    ChannelTable channels{files};
    channels.openOutput(kOutputName, 2);
    const ByteString left = spaces(100);
    const ByteString right = spaces(100);
    EXPECT_EQ(errorOf([&] { channels.writeJoined(2, left, right); }),
              capacity < needed ? std::optional(14) : std::nullopt)
        << capacity;
    EXPECT_EQ(space.space().used(), TextChannel::kStorage + 204) << capacity;
    channels.closeAll();
    EXPECT_EQ(files.contents("OUT.TXT").size(), capacity < needed ? 0u : 200u)
        << capacity;
  }
  ScopedStringSpace space;
  FakeFileServices files;
  ChannelTable channels{files};
  channels.openOutput(kOutputName, 2);
  const ByteString longest = ByteString::literal(std::string(32766, 'l'));
  const ByteString two = ByteString::literal("ab");
  EXPECT_EQ(errorOf([&] { channels.writeJoined(2, longest, two); }), 5);
  EXPECT_EQ(space.space().used(), TextChannel::kStorage);
  const ByteString one = ByteString::literal("a");
  EXPECT_EQ(errorOf([&] { channels.writeJoined(2, longest, one); }),
            std::nullopt);
  channels.closeAll();
  EXPECT_EQ(files.contents("OUT.TXT").size(), 32767u);
}

// ---- An output on a file that is open already ----------------------------

struct OpenFileCase {
  const char* label;
  const char* outputName;    // the name the output is opened by
  const char* linkTarget;    // the file that name is a link to, or null
  bool firstIsInput;         // channel 1 is open as the input, else output
  std::optional<int> error;  // raised by openOutput, or none

  friend void PrintTo(const OpenFileCase& c, std::ostream* out) {
    *out << c.label;
  }
};

class OutputOnOpenFileTest : public ChannelTableTest,
                             public testing::WithParamInterface<OpenFileCase> {
};

TEST_P(OutputOnOpenFileTest, IsRefusedBeforeAnythingIsCut) {
  const OpenFileCase& c = GetParam();
  const std::string original = "<HR>\r\nline two\r\n";
  files_.addFile("IN.TXT", original);
  files_.addFile("OTHER.TXT", "other");
  if (c.linkTarget != nullptr) files_.addLink(c.outputName, c.linkTarget);
  if (c.firstIsInput) {
    channels_.openInput(kInputName, 1);
  } else {
    channels_.openOutput(kInputName, 1);
  }
  const int oneChannel = space_.space().used();

  const ByteString name = text(c.outputName);
  EXPECT_EQ(errorOf([&] { channels_.openOutput(name, 2); }), c.error);

  if (!c.error) {
    EXPECT_EQ(files_.openHandles(), 2u);
    return;
  }
  // Nothing cut or written, the refused handle closed, channel 2 not open.
  EXPECT_EQ(files_.count(Call::Cut), 0u);
  EXPECT_EQ(files_.count(Call::Write), 0u);
  EXPECT_EQ(files_.openHandles(), 1u);
  EXPECT_EQ(space_.space().used(), oneChannel);
  EXPECT_EQ(errorOf([&] { channels_.writeLine(2, text("x")); }),
            kIllegalFunctionCall);
  EXPECT_EQ(files_.contents("IN.TXT"), original);
  if (c.firstIsInput) {
    ByteString line;
    channels_.readLine(1, line);
    EXPECT_EQ(line.bytes(), "<HR>");
  }
  channels_.closeAll();
  EXPECT_EQ(files_.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOnOpenFileTest,
    testing::Values(OpenFileCase{"LinkToTheInput", "OUT.TXT", "IN.TXT", true,
                                 kPermissionDenied},
                    OpenFileCase{"TheInputByItsOwnName", "IN.TXT", nullptr,
                                 true, kPermissionDenied},
                    OpenFileCase{"LinkToAnOpenOutput", "OUT.TXT", "IN.TXT",
                                 false, kPermissionDenied},
                    OpenFileCase{"LinkToAFileNotOpen", "OUT.TXT", "OTHER.TXT",
                                 true, std::nullopt},
                    OpenFileCase{"LinkToAFileNotThereYet", "OUT.TXT", "NEW.TXT",
                                 true, std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.label); });

// ---- Storage -------------------------------------------------------------

TEST_F(ChannelTableTest, ChannelTakesItsStorageWhileOpen) {
  files_.addFile("IN.TXT", "x");
  channels_.openInput(kInputName, 1);
  channels_.openOutput(kOutputName, 2);
  EXPECT_EQ(space_.space().used(), 2 * TextChannel::kStorage);
  EXPECT_TRUE(channels_.anyOpen());
  channels_.closeAll();
  EXPECT_EQ(space_.space().used(), 0);
  EXPECT_FALSE(channels_.anyOpen());
  EXPECT_EQ(files_.openHandles(), 0u);
  // With nothing open, closing does nothing at all.
  const auto callsBefore = files_.calls().size();
  channels_.closeAll();
  EXPECT_EQ(files_.calls().size(), callsBefore);
}

struct OpenStorageCase {
  int room;  // bytes left in the string space
  bool opens;
};

void PrintTo(const OpenStorageCase& c, std::ostream* out) {
  *out << "room " << c.room << (c.opens ? " opens" : " refused");
}

class OpenStorageTest : public testing::TestWithParam<OpenStorageCase> {};

TEST_P(OpenStorageTest, OpenNeedsRoomForTheChannel) {
  for (const bool output : {false, true}) {
    ScopedStringSpace space(GetParam().room);
    FakeFileServices files;
    files.addFile("IN.TXT", "x");
    ChannelTable channels(files);
    const auto error = errorOf([&] {
      if (output) {
        channels.openOutput(kOutputName, 2);
      } else {
        channels.openInput(kInputName, 1);
      }
    });
    if (GetParam().opens) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_TRUE(channels.anyOpen());
    } else {
      EXPECT_EQ(error, kOutOfMemory);
      EXPECT_FALSE(channels.anyOpen());
      EXPECT_EQ(files.openHandles(), 0u);
      EXPECT_EQ(space.space().used(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boundary, OpenStorageTest,
                         testing::Values(OpenStorageCase{0, false},
                                         OpenStorageCase{527, false},
                                         OpenStorageCase{528, true}),
                         testing_support::PrintedName());

struct LongLineCase {
  int oldLength;   // what the receiving variable holds before the read
  int lineLength;  // the line in the file
  bool fits;
};

void PrintTo(const LongLineCase& c, std::ostream* out) {
  *out << "line " << c.lineLength << " over " << c.oldLength
       << (c.fits ? " fits" : " does not fit");
}

class LongLineTest : public ChannelTableTest,
                     public testing::WithParamInterface<LongLineCase> {};

// With both channels open (1,056 bytes) and nothing else held, 60,314 bytes
// are left: the last join of a line must hold the text gathered so far and
// its joined copy, besides the receiving variable's old value.
TEST_P(LongLineTest, LineNeedsRoomForGatheredAndJoinedText) {
  const LongLineCase& c = GetParam();
  openInputOn(std::string(static_cast<std::size_t>(c.lineLength), 'L') +
              "\r\nnext\r\n");
  channels_.openOutput(kOutputName, 2);
  ByteString line = c.oldLength == 0
                        ? ByteString()
                        : ByteString::make(std::string(c.oldLength, 'o'),
                                           CallSite::current());
  const int usedBefore = space_.space().used();
  const auto error = errorOf([&] { channels_.readLine(1, line); });
  if (c.fits) {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(line.length(), c.lineLength);
  } else {
    EXPECT_EQ(error, kOutOfStringSpace);
    EXPECT_EQ(line.length(), c.oldLength);  // the old value is kept
    EXPECT_EQ(space_.space().used(), usedBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Boundary, LongLineTest,
                         testing::Values(LongLineCase{0, 30000, true},
                                         LongLineCase{0, 30220, true},
                                         LongLineCase{0, 30221, false},
                                         LongLineCase{0, 30400, false},
                                         LongLineCase{1000, 29728, true},
                                         LongLineCase{1000, 29729, false},
                                         LongLineCase{1000, 30000, false}),
                         testing_support::PrintedName());

// In a string space with room for anything, a line is refused only past the
// longest text: its last join, at the end, holds it whole (32,768 to 32,895
// bytes), or a piece join on the way would (32,896 bytes on). The receiving
// variable keeps its old value, and the record the bytes gathered.
TEST(LongestLineTest, FitsUpToTheLongestTextAndNoFurther) {
  struct Case {
    int length;
    std::optional<int> gathered;  // when refused
  };
  for (const Case c :
       {Case{32767, std::nullopt}, Case{32768, 32768}, Case{32895, 32895},
        Case{32896, 32895}, Case{33000, 32895}}) {
    SCOPED_TRACE(c.length);
    ScopedStringSpace space(4 * 65536);
    FakeFileServices files;
    std::string bytes(static_cast<std::size_t>(c.length), 'L');
    for (std::size_t i = 0; i < bytes.size(); i += 97) bytes[i] = 'a';
    files.addFile("IN.TXT", bytes + "\r\nnext\r\n");
    ChannelTable channels(files);
    channels.openInput(kInputName, 1);
    ByteString line = ByteString::make("old", CallSite::current());
    const auto error = errorOf([&] { channels.readLine(1, line); });
    const ChannelRecord& record = *channels.record(1);
    if (!c.gathered) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_TRUE(line.bytes() == bytes);
      EXPECT_FALSE(record.readFailed);
      continue;
    }
    EXPECT_EQ(error, kOutOfStringSpace);
    EXPECT_EQ(line.bytes(), "old");
    EXPECT_TRUE(record.readFailed);
    EXPECT_TRUE(record.unfinishedLine ==
                bytes.substr(0, static_cast<std::size_t>(*c.gathered)));
    line.release();
    channels.closeAll();
    EXPECT_EQ(space.space().used(), 0);
  }
}

// ---- Channel numbers -----------------------------------------------------

// Any channel number works as the low ones the run uses do, and the record
// of a number no file was opened on is none.
TEST_F(ChannelTableTest, NumbersAboveTheLowOnesWorkAlike) {
  files_.addFile("IN.TXT", "first\r\nsecond\r\n");
  channels_.openInput(kInputName, 20);
  channels_.openOutput(kOutputName, 300);
  ByteString line;
  channels_.readLine(20, line);
  EXPECT_EQ(line.bytes(), "first");
  channels_.writeLine(300, line);
  EXPECT_FALSE(channels_.atEnd(20));
  channels_.readLine(20, line);
  EXPECT_TRUE(channels_.atEnd(20));
  channels_.writeText(300, line);
  // Numbers near them that are not open, and each open one in the other
  // mode, are illegal.
  for (const std::int16_t number : {1, 19, 21, 299, 301}) {
    EXPECT_EQ(errorOf([&] { channels_.readLine(number, line); }),
              kIllegalFunctionCall)
        << number;
    EXPECT_EQ(errorOf([&] { channels_.writeText(number, line); }),
              kIllegalFunctionCall)
        << number;
    EXPECT_EQ(channels_.record(number), nullptr) << number;
  }
  EXPECT_EQ(errorOf([&] { channels_.writeText(20, line); }),
            kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { channels_.readLine(300, line); }),
            kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { channels_.openInput(kInputName, 300); }),
            kIllegalFunctionCall);
  channels_.closeAll();
  EXPECT_EQ(files_.contents("OUT.TXT"), "first\r\nsecond");
  EXPECT_EQ(files_.openHandles(), 0u);
  EXPECT_EQ(space_.space().used(), StringSpace::occupancy(6));
  EXPECT_FALSE(channels_.anyOpen());
  // Closed, they can be opened again, and their records stay meanwhile.
  EXPECT_EQ(channels_.record(20)->linesRead, 2u);
  EXPECT_EQ(channels_.record(300)->name, "OUT.TXT");
  channels_.openOutput(kOutputName, 20);
  channels_.writeLine(20, text("again"));
  channels_.closeAll();
  EXPECT_EQ(files_.contents("OUT.TXT"), "again\r\n");
}

// What the run-time tells the hint of a failure: the channel whose
// operation failed, none for an error about no channel.
TEST_F(ChannelTableTest, FailureNamesTheChannelOnlyWhenItHasOne) {
  files_.addFile("IN.TXT", "x\r\n");
  channels_.openInput(kInputName, 1);
  const RunError aboutNone(kIllegalFunctionCall, ErrorAddress{});
  const RunError aboutInput(kInputPastEndOfFile, ErrorAddress{}, {1});
  const RunError aboutUnopened(kDeviceIoError, ErrorAddress{}, {3});
  EXPECT_EQ(RunFailure(aboutNone, channels_, "").failedChannel(), nullptr);
  EXPECT_EQ(RunFailure(aboutUnopened, channels_, "").failedChannel(), nullptr);
  const RunFailure onInput(aboutInput, channels_, "");
  ASSERT_NE(onInput.failedChannel(), nullptr);
  EXPECT_EQ(onInput.failedChannel()->name, "IN.TXT");
}

TEST_F(ChannelTableTest, ChannelThatIsNotOpenOrOfOtherModeIsIllegal) {
  files_.addFile("IN.TXT", "x\r\n");
  ByteString line;
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }),
            kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { channels_.atEnd(1); }), kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { channels_.writeLine(2, text("x")); }),
            kIllegalFunctionCall);
  channels_.openInput(kInputName, 1);
  channels_.openOutput(kOutputName, 2);
  EXPECT_EQ(errorOf([&] { channels_.writeText(1, text("x")); }),
            kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { channels_.readLine(2, line); }),
            kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { channels_.openInput(kInputName, 2); }),
            kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { channels_.openOutput(kOutputName, 1); }),
            kIllegalFunctionCall);
  EXPECT_EQ(files_.openHandles(), 2u);
}

TEST(ChannelTableLifetimeTest, DestructionLetsGoWithoutWriting) {
  ScopedStringSpace space;
  FakeFileServices files;
  files.addFile("OUT.TXT", "old");
  {
    ChannelTable channels(files);
    channels.openOutput(kOutputName, 2);
    channels.writeLine(2, text("never written"));
  }
  EXPECT_EQ(files.openHandles(), 0u);
  EXPECT_EQ(files.count(Call::Write), 0u);
  EXPECT_EQ(files.contents("OUT.TXT"), "old");
  EXPECT_EQ(space.space().used(), 0);
}

}  // namespace
}  // namespace feldor
