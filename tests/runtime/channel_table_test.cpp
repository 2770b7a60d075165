/*
 * Drives a channel table over a fake file system that logs its calls and a string space whose use
 * can be measured. Bytes go in as a file's contents and come out as lines, or go in as texts and
 * are looked for in the file, so the tests can tell what is still buffered from what has been
 * written. The call log shows when blocks are read, written and cut; the string space shows what
 * an open channel, a line or a failed call holds. By habit channel 1 is the input and channel 2
 * the output.
 */
#include "runtime/files/channel_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/channel_lines.h"
#include "support/fake_file_services.h"
#include "support/run_error_of.h"

namespace feldor {
namespace {

using testing_support::errorOf;

using testing_support::FakeFileServices;
using Call = FakeFileServices::Call;

const ByteString kInputName = ByteString::literal("IN.TXT");
const ByteString kOutputName = ByteString::literal("OUT.TXT");

// A value made this way takes no string space: the refused-output test keeps one alive and still
// expects the use it measured before. Where storage itself is under test, the tests use
// ByteString::make instead.
ByteString text(std::string_view bytes) {
  return ByteString::literal(bytes);
}

// A fresh string space, a fake file system and a channel table over it.
class ChannelTableTest : public testing::Test {
 protected:
  // Declared ahead of the table because members are destroyed in reverse order: channels take
  // their storage from this space and give it back on destruction, so the space and the files must
  // outlive them.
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
    // errorOf gives an empty optional when the call raises nothing, so the loop keeps each line
    // that was read and stops at the first error.
    while (!errorOf([&] { channels_.readLine(1, line); })) {
      lines.emplace_back(line.bytes());
    }
    return lines;
  }
};

// ---- The bytes of a line -------------------------------------------------

struct LineCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* label;
  std::string input;
  std::vector<std::string> lines;
};

// Passes the literal's length on, so zero bytes inside it survive. "A\n\0\r"_b has four bytes,
// where a conversion from a plain char pointer would stop after two.
std::string operator""_b(const char* bytes, std::size_t size) {
  return std::string(bytes, size);
}

// 511 bytes leave room for just one more in the first block of 512, so what follows can be a CR
// whose partner, the LF, is only seen after another read. 600 bytes make a line that spans two
// blocks.
const std::string k511(511, 'x');
const std::string k600(600, 'y');

// The rules the table pins down: a CR ends a line and takes an LF after it along, but a CR
// straight after an LF that is itself text stays in the line. In "A\n\r\rB" the first CR follows
// the LF and is kept, the second follows a CR and ends the line, giving "A\n\r" and "B". Zero
// bytes are dropped from the text yet count as the byte before, and 0x1A ends the input wherever
// it stands. Literals are split after \x1a because a following B or C would be read as another hex
// digit.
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
  // A read past the end must raise the error before it touches the variable, so the value put here
  // has to survive.
  ByteString line = text("kept");
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEndOfFile);
  EXPECT_EQ(line.bytes(), "kept");
}

// Runs the same table without the look-ahead of atEnd, so a line split that depends on having
// asked first would show up as a difference between the two tests.
TEST_P(LineSplittingTest, ReadingWithoutAtEnd) {
  openInputOn(GetParam().input);
  EXPECT_EQ(linesReadingOn(), GetParam().lines);
  EXPECT_TRUE(channels_.atEnd(1));
}

INSTANTIATE_TEST_SUITE_P(Table, LineSplittingTest,
                         testing::ValuesIn(kLineCases),
                         [](const auto& info) { return info.param.label; });

TEST_F(ChannelTableTest, AtEndConsumesNothing) {
  openInputOn("AB\r\nC");
  // Asked several times on purpose: if a question used up a byte, the line read next would no
  // longer be "AB".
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
  // The division rounds up to whole blocks and the 1 is the read that finds the end. The input has
  // 10 * 15 + 90 * 16 = 1590 bytes, so there are four reads with data, the last of 54 bytes, and a
  // fifth that returns nothing.
  ASSERT_EQ(reads.size(), (input.size() + 511) / 512 + 1);
  for (const auto& read : reads) EXPECT_EQ(read.requested, 512u);
  EXPECT_EQ(reads.back().done, 0u);
  // Once the end is found, no more reads are made.
  EXPECT_TRUE(channels_.atEnd(1));
  EXPECT_EQ(files_.count(Call::Read), reads.size());
}

TEST_F(ChannelTableTest, LineReplacesOldValueOnlyWhenComplete) {
  openInputOn("new\r\n");
  // Made with make so that the old value really occupies string space; otherwise the count below
  // could not show that it was given back.
  ByteString line = ByteString::make("old value", CallSite::current());
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "new");
  // The old value's storage went back: only the channel and the line stay.
  EXPECT_EQ(space_.space().used(),
            TextChannel::kStorage + StringSpace::occupancy(3));
}

// ---- Writing -------------------------------------------------------------

class WritingTest : public ChannelTableTest {
 protected:
  // Without a value the file is left missing, which sends openOutput down its create path; with
  // one, the old contents are there to be cut.
  void openOutputOn(std::optional<std::string> existing) {
    if (existing) files_.addFile(std::string(kOutputName.bytes()), *existing);
    channels_.openOutput(kOutputName, 2);
  }
  // Reads the fake file itself, so text still waiting in the channel's buffer does not appear
  // until a block is written or the channel is closed.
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
  // Output is not filtered as input is: the zero byte and 0x1A that a read would drop or stop at
  // must reach the file unchanged.
  channels_.writeText(2, text("\0\x1a\r\n\xff"_b));
  // The texts come to 2 + 4 + 302 + 5 = 313 bytes, less than a block, so nothing is in the file
  // before this close.
  channels_.closeAll();
  EXPECT_EQ(output(), "\r\nxy\r\n" + long300 + "\r\n" + "\0\x1a\r\n\xff"_b);
}

TEST_F(WritingTest, MissingFileIsCreatedThenOpenedAgain) {
  openOutputOn(std::nullopt);
  std::vector<Call> kinds;
  for (const auto& record : files_.calls()) kinds.push_back(record.call);
  // The first open fails because the file is missing; the handle from the create is closed again
  // and a second open supplies the one the channel keeps.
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
  // Completes the thousand. The first of these bytes finds the buffer full and forces out the
  // block of 512, then the 488 wait for the close.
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

// Twenty bytes never fill a block, so here the cut has to come from the close. Without it 9,980
// old bytes would remain after the new text.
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
  // The close still cuts the file but makes no empty write.
  EXPECT_EQ(files_.count(Call::Write), 0u);
  EXPECT_EQ(files_.count(Call::Cut), 1u);
}

TEST_F(WritingTest, DeviceIsNotCutAndGetsEveryByte) {
  files_.addFile(std::string(kOutputName.bytes()), "earlier ",
                 FakeFileServices::Kind::Device);
  channels_.openOutput(kOutputName, 2);
  channels_.writeLine(2, text("line"));
  channels_.closeAll();
  // The earlier bytes are still there, which a cut would have removed, and the new line follows
  // them.
  EXPECT_EQ(output(), "earlier line\r\n");
}

TEST_F(WritingTest, WriteReleasesIntermediateText) {
  openOutputOn(std::nullopt);
  const int before = space_.space().used();
  // The temporary takes string space during the call. The unchanged count afterwards shows that
  // writing leaves nothing behind beyond the storage the channel took when it was opened.
  channels_.writeText(2, ByteString::make("made", CallSite::current()));
  EXPECT_EQ(space_.space().used(), before);
}

// ---- An output on a file that is open already ----------------------------

struct OpenFileCase {
  const char* label;
  const char* outputName;    // the name the output is opened by
  const char* linkTarget;    // the file that name is a link to, or null
  bool firstIsInput;         // channel 1 is open as the input, else output
  std::optional<int> error;  // raised by openOutput, or none

  // GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
  // as the raw bytes of the struct, pointers included.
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
    // Opening alone does not cut, so IN.TXT still holds its original text while channel 1 is an
    // open output on it.
    channels_.openOutput(kInputName, 1);
  }
  const int oneChannel = space_.space().used();

  const ByteString name = text(c.outputName);
  EXPECT_EQ(errorOf([&] { channels_.openOutput(name, 2); }), c.error);

  // An allowed open ends the test here, as the checks below describe the state after a refusal.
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
  // Must come before closeAll: where channel 1 is an output, closing it with nothing written cuts
  // IN.TXT to empty.
  EXPECT_EQ(files_.contents("IN.TXT"), original);
  if (c.firstIsInput) {
    ByteString line;
    // No block has been read before this point, so the line proves that the input's own handle
    // still works after the refusal.
    channels_.readLine(1, line);
    EXPECT_EQ(line.bytes(), "<HR>");
  }
  channels_.closeAll();
  EXPECT_EQ(files_.openHandles(), 0u);
}

// What counts is the file reached, not the name used: a link to an open file is refused in either
// mode of channel 1, while a link to a file that is not open, or does not exist yet, goes through.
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
    [](const auto& info) { return std::string(info.param.label); });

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

class OpenStorageTest : public testing::TestWithParam<OpenStorageCase> {};

TEST_P(OpenStorageTest, OpenNeedsRoomForTheChannel) {
  for (const bool output : {false, true}) {
    ScopedStringSpace space(GetParam().room);
    FakeFileServices files;
    // With the file present, an input open has no reason to fail except the lack of room.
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
      // A failed open must leave neither a handle nor storage behind, whichever of the two it
      // obtained first.
      EXPECT_EQ(files.openHandles(), 0u);
      EXPECT_EQ(space.space().used(), 0);
    }
  }
}

// One channel takes 528 bytes, so 527 is one too few and 528 is just enough with nothing to spare.
INSTANTIATE_TEST_SUITE_P(Boundary, OpenStorageTest,
                         testing::Values(OpenStorageCase{0, false},
                                         OpenStorageCase{527, false},
                                         OpenStorageCase{528, true}));

struct LongLineCase {
  int oldLength;   // what the receiving variable holds before the read
  int lineLength;  // the line in the file
  bool fits;
};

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
  // The old value stays allocated until the new line is complete, so its length reduces the room
  // the read can use.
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
    // The pieces gathered before the failure must be released too, leaving just the two channels
    // and the old value.
    EXPECT_EQ(space_.space().used(), usedBefore);
  }
}

// Each pair of neighbours marks the exact limit. An old value of 1,000 bytes lowers it from 30,220
// to 29,728, by 492: about half its size, because near the end a byte of the line is held twice,
// gathered and joined.
INSTANTIATE_TEST_SUITE_P(Boundary, LongLineTest,
                         testing::Values(LongLineCase{0, 30000, true},
                                         LongLineCase{0, 30220, true},
                                         LongLineCase{0, 30221, false},
                                         LongLineCase{0, 30400, false},
                                         LongLineCase{1000, 29728, true},
                                         LongLineCase{1000, 29729, false},
                                         LongLineCase{1000, 30000, false}));

// ---- Channel numbers -----------------------------------------------------

TEST_F(ChannelTableTest, ChannelThatIsNotOpenOrOfOtherModeIsIllegal) {
  files_.addFile("IN.TXT", "x\r\n");
  ByteString line;
  // Three kinds of misuse give the same error: a number that is not open, a channel open in the
  // other mode, and an open on a number already in use.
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
  // The two refused opens have neither replaced a channel nor left a handle of their own.
  EXPECT_EQ(files_.openHandles(), 2u);
}

TEST(ChannelTableLifetimeTest, DestructionLetsGoWithoutWriting) {
  ScopedStringSpace space;
  FakeFileServices files;
  files.addFile("OUT.TXT", "old");
  {
    // The inner scope destroys the table while the files and the string space still exist, so both
    // can be examined afterwards.
    ChannelTable channels(files);
    channels.openOutput(kOutputName, 2);
    // These 15 bytes stay in the buffer. Unlike closeAll, destruction neither writes them nor cuts
    // the file, so the old contents survive.
    channels.writeLine(2, text("never written"));
  }
  EXPECT_EQ(files.openHandles(), 0u);
  EXPECT_EQ(files.count(Call::Write), 0u);
  EXPECT_EQ(files.contents("OUT.TXT"), "old");
  EXPECT_EQ(space.space().used(), 0);
}

}  // namespace
}  // namespace feldor
