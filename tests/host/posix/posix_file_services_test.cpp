// The channels over real files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/posix/posix_host.h"
#include "runtime/files/channel_table.h"
#include "support/channel_lines.h"
#include "support/corpus.h"
#include "support/fake_file_services.h"
#include "support/param_name.h"
#include "support/posix/lock_holder.h"
#include "support/run_error_of.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::errorOf;
using testing_support::lockableElsewhere;
using testing_support::LockHolder;
using testing_support::LockKind;

namespace fs = std::filesystem;
using testing_support::TempDir;

// Both names are in capitals, so a test that makes "bookmark.htm" or "feldor.htm" on disk puts the
// search that ignores letter case to work.
const ByteString kInputName = ByteString::literal("BOOKMARK.HTM");
const ByteString kOutputName = ByteString::literal("FELDOR.HTM");

ByteString text(std::string_view bytes) {
  return ByteString::literal(bytes);
}

// Runs `body` in a forked child and gives its exit status: for what must
// not touch this process (resource limits, signal dispositions, user ids).
int inChild(const std::function<int()>& body) {
  // The child gets a copy of the whole test process, so whatever `body` changes there is gone when
  // it exits. Only the files it wrote and its exit status reach the parent.
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    int status = 100;
    try {
      status = body();
    } catch (...) {
      status = 101;
    }
    // `_exit` ends the child here without running destructors, exit handlers or stdio flushes. A
    // plain return would let the child go on running the remaining tests as a second test program.
    _exit(status);
  }
  int status = 0;
  // A signal may interrupt the wait before the child has ended; only that case is tried again.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit status keeps just the low eight bits of what `body` returned, so error numbers and
  // marker codes must stay below 256. A child ended by signal 9 gives 209, apart from the 100 to
  // 105 used as markers here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Works in a fresh temporary directory as the current directory.
class PosixChannelsTest : public testing::Test {
 protected:
  // The old directory is noted in the initializer, before the body changes it. The current
  // directory belongs to the whole process, so tests of this fixture cannot run side by side in
  // threads.
  PosixChannelsTest() : previous_(fs::current_path()) {
    fs::current_path(dir_.path());
  }
  // The destructor body runs before the members are destroyed, so the process has already left the
  // temporary directory when `dir_` goes.
  ~PosixChannelsTest() override { fs::current_path(previous_); }

  // The order of the members matters: they are destroyed from last to first, so `channels_` goes
  // before the `files_` it was built on and before `space_`, and `dir_` outlasts them all.
  TempDir dir_;
  fs::path previous_;
  ScopedStringSpace space_;
  PosixFileServices files_;
  ChannelTable channels_{files_};
};

TEST_F(PosixChannelsTest, ExistingLargerOutputIsCutToWhatWasWritten) {
  dir_.write("FELDOR.HTM", std::string(10000, 'o'));
  channels_.openOutput(kOutputName, 2);
  // These 20 bytes do not fill a 512-byte block, so they wait in the channel and reach the file
  // only at the close, which also cuts off the other 9,980 old bytes.
  channels_.writeText(2, text("twenty bytes exactly"));
  // Until the first write-out the old contents stay.
  EXPECT_EQ(dir_.read("FELDOR.HTM"), std::string(10000, 'o'));
  channels_.closeAll();
  EXPECT_EQ(dir_.read("FELDOR.HTM"), "twenty bytes exactly");
}

TEST_F(PosixChannelsTest, ExistingOutputIsKeptUntilFirstWriteOut) {
  dir_.write("FELDOR.HTM", std::string(2000, 'o'));
  channels_.openOutput(kOutputName, 2);
  // Exactly one block: filling it does not write it out. The 513th byte does, and at that moment
  // the file shrinks from 2,000 bytes to 512; the "+" itself waits for the close.
  const std::string block(512, 'n');
  channels_.writeText(2, text(block));
  EXPECT_EQ(dir_.read("FELDOR.HTM"), std::string(2000, 'o'));
  channels_.writeText(2, text("+"));
  EXPECT_EQ(dir_.read("FELDOR.HTM"), block);
  channels_.closeAll();
  EXPECT_EQ(dir_.read("FELDOR.HTM"), block + "+");
}

TEST_F(PosixChannelsTest, NothingWrittenLeavesEmptyFile) {
  dir_.write("FELDOR.HTM", "old");
  channels_.openOutput(kOutputName, 2);
  // The cut does not depend on a write: closing a channel that wrote nothing still empties the old
  // file.
  channels_.closeAll();
  EXPECT_EQ(dir_.read("FELDOR.HTM"), "");
}

// Two writers of one page, as two runs in one directory: the second is
// refused while the first has the file open, and nothing it does touches
// the first one's bytes.
TEST_F(PosixChannelsTest, OutputOpenInAnotherWriterIsRefusedUntilClosed) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing file" : "created file");
    fs::remove(dir_ / "FELDOR.HTM");
    if (existing) dir_.write("FELDOR.HTM", "old");
    channels_.openOutput(kOutputName, 2);
    // 600 bytes put one block of 512 in the file and leave 88 waiting, so the refused open meets
    // an output that is partly written.
    channels_.writeText(2, text(std::string(600, 'f')));

    // The second run is played by a second set of services in the same process. Record locks made
    // with plain fcntl do not conflict within one process, so they alone could not bring about
    // this refusal.
    PosixFileServices otherFiles;
    ChannelTable other(otherFiles);
    EXPECT_EQ(errorOf([&] { other.openOutput(kOutputName, 2); }),
              kPermissionDenied);
    EXPECT_FALSE(other.anyOpen());

    channels_.closeAll();
    EXPECT_EQ(dir_.read("FELDOR.HTM"), std::string(600, 'f'));
    // The table that was refused is used again, which shows that the failed open left it in
    // working order.
    other.openOutput(kOutputName, 2);
    other.writeText(2, text("second"));
    other.closeAll();
    EXPECT_EQ(dir_.read("FELDOR.HTM"), "second");
  }
}

// Another program's lock on the page, each way a program locks a file.
class LockedOutputTest : public PosixChannelsTest,
                         public testing::WithParamInterface<LockKind> {};

TEST_P(LockedOutputTest, LockHeldElsewhereRefusesTheOpenUntilLetGo) {
  dir_.write("FELDOR.HTM", "locked");
  LockHolder other(dir_ / "FELDOR.HTM", GetParam());
  ASSERT_TRUE(other.held());

  // The same refusal is seen at two levels: the file services report `Held` with a handle of -1,
  // and the channel table turns that into a raised `kPermissionDenied`.
  const OpenOutcome refused = files_.openWrite("FELDOR.HTM");
  EXPECT_EQ(refused.failure.kind, HostFailureKind::Held);
  EXPECT_EQ(refused.handle, -1);
  EXPECT_EQ(errorOf([&] { channels_.openOutput(kOutputName, 2); }),
            kPermissionDenied);
  EXPECT_EQ(dir_.read("FELDOR.HTM"), "locked");

  other.release();
  // Opening and closing cleanly here also shows that the two refused attempts left no lock of
  // their own behind.
  const OpenOutcome opened = files_.openWrite("FELDOR.HTM");
  EXPECT_EQ(opened.failure.kind, HostFailureKind::None);
  EXPECT_EQ(files_.close(opened.handle).kind, HostFailureKind::None);
}

TEST_P(LockedOutputTest, OpenOutputKeepsThatLockFromOthersUntilClosed) {
  dir_.write("FELDOR.HTM", "old");
  // Asked before the open as a baseline: without it, a lock that could not be had in the first
  // place would pass for one kept by `openWrite`.
  ASSERT_TRUE(lockableElsewhere(dir_ / "FELDOR.HTM", GetParam()));
  const OpenOutcome opened = files_.openWrite("FELDOR.HTM");
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  // The open call does not know which kind is being tested, so one open output has to keep out
  // every kind in the list below.
  EXPECT_FALSE(lockableElsewhere(dir_ / "FELDOR.HTM", GetParam()));
  EXPECT_EQ(files_.close(opened.handle).kind, HostFailureKind::None);
  EXPECT_TRUE(lockableElsewhere(dir_ / "FELDOR.HTM", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockedOutputTest,
                         testing::Values(LockKind::Flock, LockKind::Fcntl,
                                         LockKind::Lockf, LockKind::OpenFile),
                         testing_support::PrintedName());

TEST_F(PosixChannelsTest, InputIsReadWhileAnotherProgramHoldsItsLock) {
  dir_.write("BOOKMARK.HTM", "held\r\n");
  const int held = ::open("BOOKMARK.HTM", O_RDONLY | O_CLOEXEC);
  // An flock belongs to the open file, not to the process, so this one conflicts with any flock
  // tried through another open, even in this test. Reading succeeds only if the input is opened
  // without insisting on such a lock.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  channels_.openInput(kInputName, 1);
  ByteString line;
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "held");
  channels_.closeAll();
  ::close(held);
}

TEST_F(PosixChannelsTest, MissingOutputIsCreatedWithModeUnderUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
    fs::remove(dir_ / "FELDOR.HTM");
    // The umask belongs to the whole process, so it is put back straight after the open and before
    // any check can leave the test.
    const mode_t previous = umask(mask);
    channels_.openOutput(kOutputName, 2);
    umask(previous);
    struct stat status;
    ASSERT_EQ(stat("FELDOR.HTM", &status), 0);
    // With mask 022 the mode is 0644, and with mask 0 it is the full 0666, which shows that the
    // open asks for 0666 and leaves the rest to the umask.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(status.st_size, 0);
    channels_.writeLine(2, text("made"));
    channels_.closeAll();
    EXPECT_EQ(dir_.read("FELDOR.HTM"), "made\r\n");
  }
}

TEST_F(PosixChannelsTest, ReadsLinesOfRealFile) {
  std::string input;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    // The tail of 0 to 6 letters varies the line lengths, so line ends fall at many different
    // places within the 512-byte blocks.
    expected.push_back("line " + std::to_string(i) + std::string(i % 7, 'x'));
    input += expected.back() + "\r\n";
  }
  dir_.write("BOOKMARK.HTM", input);
  channels_.openInput(kInputName, 1);
  const std::vector<std::string> lines =
      testing_support::linesAskingAtEnd(channels_, 1);
  EXPECT_EQ(lines, expected);
  channels_.closeAll();
}

struct RefusedOpenCase {
  const char* label;
  bool input;           // openInput, else openOutput
  const char* dirName;  // a directory made with this name, or null
  int error;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failed case
// instead of the raw bytes of the struct.
void PrintTo(const RefusedOpenCase& c, std::ostream* out) {
  *out << c.label;
}

class RefusedOpenTest : public PosixChannelsTest,
                        public testing::WithParamInterface<RefusedOpenCase> {};

TEST_P(RefusedOpenTest, RaisesAndLeavesNothingOpen) {
  const RefusedOpenCase& c = GetParam();
  // The directory may be named in another letter case than the file asked for. It still counts as
  // the match: the input is not reported as missing, and no new file is made beside it for the
  // output.
  if (c.dirName != nullptr) fs::create_directory(dir_ / c.dirName);
  const auto error = errorOf([&] {
    if (c.input) {
      channels_.openInput(kInputName, 1);
    } else {
      channels_.openOutput(kOutputName, 2);
    }
  });
  EXPECT_EQ(error, c.error);
  EXPECT_FALSE(channels_.anyOpen());
  // A refused open must give back whatever string space it had taken, or repeated failures would
  // use the space up.
  EXPECT_EQ(space_.space().used(), 0);
}

// The labels become part of the test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOpenTest,
    testing::Values(RefusedOpenCase{"MissingInput", true, nullptr,
                                    kFileNotFound},
                    RefusedOpenCase{"DirectoryAsInput", true, "BOOKMARK.HTM",
                                    kPathFileAccessError},
                    RefusedOpenCase{"DirectoryAsInputOtherCase", true,
                                    "bookmark.htm", kPathFileAccessError},
                    RefusedOpenCase{"DirectoryAsOutput", false, "FELDOR.HTM",
                                    kPathFileAccessError},
                    RefusedOpenCase{"DirectoryAsOutputOtherCase", false,
                                    "Feldor.htm", kPathFileAccessError}),
    [](const auto& tested) { return tested.param.label; });

TEST_F(PosixChannelsTest, ReadOnlyOutputIsAccessError) {
  dir_.write("FELDOR.HTM", "keep");
  fs::permissions(dir_ / "FELDOR.HTM", fs::perms(0444));
  // Permission bits deny nothing to root: the open is then tried as an
  // ordinary user, which needs to reach the directory.
  fs::permissions(dir_.path(), fs::perms(0755));
  const int status = inChild([&] {
    // The group is changed first, because a process that has given up root by `setuid` may no
    // longer change its group. Started as an ordinary user, the child skips both calls; 102 marks
    // a failed change.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      return 102;
    }
    ScopedStringSpace space;
    PosixFileServices files;
    ChannelTable channels(files);
    // No error comes back as 0, so an open that wrongly succeeds shows up as a different status.
    return errorOf([&] { channels.openOutput(kOutputName, 2); }).value_or(0);
  });
  EXPECT_EQ(status, kPathFileAccessError);
  EXPECT_EQ(dir_.read("FELDOR.HTM"), "keep");
}

TEST_F(PosixChannelsTest, NameIsFoundIgnoringCase) {
  dir_.write("bookmark.htm", "lower\r\n");
  channels_.openInput(kInputName, 1);
  ByteString line;
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "lower");
  channels_.closeAll();
}

// A name that differs from BOOKMARK.HTM in more than letter case is not
// taken for it, however close: one byte short or long, another first,
// middle or last byte, or a byte that differs only in the bit that
// separates small and capital letters without being a letter.
class NearNameTest : public PosixChannelsTest,
                     public testing::WithParamInterface<const char*> {};

TEST_P(NearNameTest, IsNotTheInput) {
  dir_.write(GetParam(), "near\r\n");
  EXPECT_EQ(errorOf([&] { channels_.openInput(kInputName, 1); }),
            kFileNotFound);
  EXPECT_FALSE(channels_.anyOpen());
}

// In "BOOKMARK\x0eHTM" the byte 0x0E is the full stop, 0x2E, without the bit 0x20. The escape ends
// at the H because H is no hex digit; a letter from A to F there would be taken into it.
INSTANTIATE_TEST_SUITE_P(Names, NearNameTest,
                         testing::Values("BOOKMARK.HT", "bookmark.ht",
                                         "BOOKMARK.HTMX", "XOOKMARK.HTM",
                                         "bookmarx.htm", "BOOKMARK.HTX",
                                         "BOOKMARK\x0eHTM", "bookmark_htm"),
                         [](const auto& tested) {
                           std::string name;
                           for (const char c : std::string(tested.param)) {
                             // Test names may not hold dots or control bytes, so these become
                             // underscores. The cast is needed because `isalnum` is undefined for
                             // negative values, which a plain char may have.
                             name += std::isalnum(static_cast<unsigned char>(c))
                                         ? c
                                         : '_';
                           }
                           // The index keeps names apart that differ only in replaced bytes or in
                           // case: the 0x0E name becomes "BOOKMARK_HTM_6" and the last one
                           // "bookmark_htm_7".
                           return name + "_" + std::to_string(tested.index);
                         });

TEST_F(PosixChannelsTest, ExactNameFirstThenFirstInByteOrder) {
  // Three files whose names differ only in case need a file system that tells case apart. None is
  // the exact name yet, so byte order has to decide.
  dir_.write("bookmark.htm", "lower\r\n");
  dir_.write("Bookmark.htm", "mixed\r\n");
  dir_.write("bOOKMARK.HTM", "odd\r\n");
  ByteString line;
  channels_.openInput(kInputName, 1);
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "mixed");  // 'B' comes before 'b'
  channels_.closeAll();

  // The search is made afresh at each open, so the exact name is found although it was added after
  // the first one.
  dir_.write("BOOKMARK.HTM", "exact\r\n");
  channels_.openInput(kInputName, 1);
  channels_.readLine(1, line);
  EXPECT_EQ(line.bytes(), "exact");
  channels_.closeAll();
}

TEST_F(PosixChannelsTest, ExistingOutputOfOtherCaseIsTheFileReplaced) {
  dir_.write("feldor.htm", std::string(3000, 'o'));
  channels_.openOutput(kOutputName, 2);
  channels_.writeLine(2, text("new"));
  channels_.closeAll();
  // The file keeps the name it had: the 3,000 old bytes give way to five, and no second file
  // appears under the name in capitals.
  EXPECT_EQ(dir_.read("feldor.htm"), "new\r\n");
  EXPECT_FALSE(dir_.exists("FELDOR.HTM"));
}

TEST_F(PosixChannelsTest, SymbolicLinkIsFollowed) {
  dir_.write("target.txt", "old old old");
  // The relative target is resolved from the directory that holds the link, not from the current
  // one; here they are the same.
  fs::create_symlink("target.txt", dir_ / "FELDOR.HTM");
  channels_.openOutput(kOutputName, 2);
  channels_.writeText(2, text("via link"));
  channels_.closeAll();
  EXPECT_EQ(dir_.read("target.txt"), "via link");
  // The link must still be a link afterwards, so the output has to be written through it and
  // cannot be a new file renamed over it.
  EXPECT_TRUE(fs::is_symlink(dir_ / "FELDOR.HTM"));
}

TEST_F(PosixChannelsTest, DeviceIsWrittenWithoutCut) {
  fs::create_symlink("/dev/null", dir_ / "FELDOR.HTM");
  channels_.openOutput(kOutputName, 2);
  channels_.writeText(2, text(std::string(1500, 'd')));
  // Cutting a file to length fails on a character device, so a close that tried it and reported
  // the result would raise an error here. The 1,500 bytes cover both whole blocks and a last part
  // of 476.
  EXPECT_EQ(errorOf([&] { channels_.closeAll(); }), std::nullopt);
  EXPECT_FALSE(channels_.anyOpen());
}

// A device is not held: two runs writing to /dev/null at once both go on.
TEST_F(PosixChannelsTest, DeviceOutputOpenTwiceAtOnce) {
  fs::create_symlink("/dev/null", dir_ / "FELDOR.HTM");
  PosixFileServices otherFiles;
  ChannelTable other{otherFiles};
  other.openOutput(kOutputName, 2);
  EXPECT_EQ(errorOf([&] { channels_.openOutput(kOutputName, 2); }),
            std::nullopt);
  channels_.closeAll();
  other.closeAll();
}

TEST_F(PosixChannelsTest, FullDeviceIsDiskFull) {
  fs::create_symlink("/dev/full", dir_ / "FELDOR.HTM");
  channels_.openOutput(kOutputName, 2);
  // Nine bytes with the line end stay in the block, so the device, which answers each write with
  // "no space left", is first asked at the close.
  channels_.writeLine(2, text("no room"));
  EXPECT_EQ(errorOf([&] { channels_.closeAll(); }), kDiskFull);
  // The error is raised, yet the channel must be closed and its string space given back all the
  // same.
  EXPECT_FALSE(channels_.anyOpen());
  EXPECT_EQ(space_.space().used(), 0);
}

struct FileSizeLimitCase {
  long limit;  // RLIMIT_FSIZE in bytes
  int bytes;   // written with writeText, then closeAll
  std::optional<int> error;
  bool duringText;  // raised by writeText rather than closeAll
};

void PrintTo(const FileSizeLimitCase& c, std::ostream* out) {
  *out << c.bytes << " bytes under a limit of " << c.limit;
}

class FileSizeLimitTest
    : public PosixChannelsTest,
      public testing::WithParamInterface<FileSizeLimitCase> {};

// A full disk made real: the host takes bytes up to the limit only.
TEST_P(FileSizeLimitTest, FileHoldsExactlyWhatTheHostTook) {
  const FileSizeLimitCase& c = GetParam();
  dir_.write("FELDOR.HTM", std::string(100, 'o'));
  std::string bytes;
  // The letters repeat every 26 bytes, which does not divide 512, so a block lost, doubled or put
  // in the wrong place changes the contents.
  for (int i = 0; i < c.bytes; ++i) bytes += static_cast<char>('a' + i % 26);
  const int status = inChild([&] {
    const rlimit limit{static_cast<rlim_t>(c.limit),
                       static_cast<rlim_t>(c.limit)};
    // A write past this limit raises SIGXFSZ, which by default ends the process, so signals are
    // prepared before anything is written. The hard limit is lowered too and an ordinary process
    // cannot raise it again, hence the child.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 102;
    // The program's own signal preparation, as the run makes it.
    PosixProcess().prepareSignals();
    ScopedStringSpace space;
    PosixFileServices files;
    ChannelTable channels(files);
    channels.openOutput(kOutputName, 2);
    if (const auto error =
            errorOf([&] { channels.writeText(2, text(bytes)); })) {
      if (channels.anyOpen()) return 103;  // 61 releases the channel
      // 104 and 105 tell an error raised at the wrong stage from the right error: 104 for one in
      // `writeText` that was expected at the close, 105 for the reverse.
      return c.duringText ? *error : 104;
    }
    if (const auto error = errorOf([&] { channels.closeAll(); })) {
      if (channels.anyOpen()) return 103;
      return c.duringText ? 105 : *error;
    }
    return 0;
  });
  EXPECT_EQ(status, c.error.value_or(0));
  // The file must hold the leading part that fitted and no old bytes. With limit 600 and 700
  // bytes, `writeText` puts out 512, the close offers the other 188, and 88 of them are taken.
  const auto kept = static_cast<std::size_t>(std::min<long>(c.limit, c.bytes));
  EXPECT_EQ(dir_.read("FELDOR.HTM"), bytes.substr(0, kept));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeLimitTest,
    testing::Values(
        // The second block is taken in part.
        FileSizeLimitCase{1000, 2000, kDiskFull, true},
        // The third block is refused whole (EFBIG, none taken).
        FileSizeLimitCase{1024, 2000, kDiskFull, true},
        // The last part, at the close, is taken in part.
        FileSizeLimitCase{600, 700, kDiskFull, false},
        // Everything fits exactly.
        FileSizeLimitCase{700, 700, std::nullopt, false}),
    testing_support::PrintedName());

// ---- Reading blocks ------------------------------------------------------

std::string countedBytes(std::size_t count, char first = 'a') {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    // 23 shares no factor with 512, so neighbouring blocks start on different letters (512 % 23 is
    // 6) and a skipped or repeated block shows. The letters run from `first` to the 22nd after it.
    bytes += static_cast<char>(first + i % 23);
  }
  return bytes;
}

TEST_F(PosixChannelsTest, ReadsGiveWholeBlocksThenTheRestThenTheEnd) {
  const std::string bytes = countedBytes(200000);
  dir_.write("DATA", bytes);
  const OpenOutcome opened = files_.openRead("DATA");
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  std::string got;
  char block[512];
  for (;;) {
    const TransferOutcome read = files_.read(opened.handle, block);
    ASSERT_EQ(read.failure.kind, HostFailureKind::None);
    // The end is a count of zero without a failure, so the failure must be checked first.
    if (read.count == 0) break;
    got.append(block, read.count);
    // Only the read that completes the file may be short: 200,000 bytes are 390 blocks of 512 and
    // a rest of 320.
    if (got.size() < bytes.size()) {
      ASSERT_EQ(read.count, 512u);
    }
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(files_.close(opened.handle).kind, HostFailureKind::None);
}

// Files open at once, on handles one after the other, each read ahead on
// its own: block by block in turn, each gives its own bytes.
TEST_F(PosixChannelsTest, FilesOpenAtOnceAreEachReadOnTheirOwn) {
  std::vector<std::string> bytes;
  std::vector<FileHandle> handles;
  for (char name = 'A'; name <= 'D'; ++name) {
    // Each file starts with 70,000 copies of its own letter, more than one 64 KiB read-ahead, so
    // each has to be refilled while the others are in use. Bytes from the wrong file show at once
    // as the wrong letter.
    bytes.push_back(std::string(70000, name) + countedBytes(3000));
    dir_.write(std::string(1, name), bytes.back());
    const OpenOutcome opened = files_.openRead(std::string(1, name));
    ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
    handles.push_back(opened.handle);
  }
  std::vector<std::string> got(handles.size());
  char block[512];
  for (bool more = true; more;) {
    // The loop ends after a full round in which no file gave bytes. The files are equally long, so
    // they run out in the same round.
    more = false;
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const TransferOutcome read = files_.read(handles[i], block);
      ASSERT_EQ(read.failure.kind, HostFailureKind::None);
      got[i].append(block, read.count);
      more = more || read.count > 0;
    }
  }
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // Comparing inside `EXPECT_TRUE` keeps a failure from printing two strings of 73,000 bytes.
    EXPECT_TRUE(got[i] == bytes[i]) << "file " << i;
    EXPECT_EQ(files_.close(handles[i]).kind, HostFailureKind::None);
  }
}

// A handle closed and given again to a device reads the device, not what
// was read ahead of the file it named before.
TEST_F(PosixChannelsTest, HandleGivenAgainToADeviceReadsTheDevice) {
  dir_.write("A", std::string(4096, 'a'));
  const OpenOutcome file = files_.openRead("A");
  ASSERT_EQ(file.failure.kind, HostFailureKind::None);
  char block[512];
  // One block of the 4,096 bytes is used, so the rest of what was read ahead is still unread when
  // the handle is closed.
  ASSERT_EQ(files_.read(file.handle, block).count, 512u);
  ASSERT_EQ(files_.close(file.handle).kind, HostFailureKind::None);
  const OpenOutcome device = files_.openRead("/dev/zero");
  ASSERT_EQ(device.failure.kind, HostFailureKind::None);
  // This is a condition of the test rather than a result: with another number, left-over bytes of
  // the old file could not show up.
  ASSERT_EQ(device.handle, file.handle) << "the lowest free handle is reused";
  ASSERT_EQ(files_.read(device.handle, block).count, 512u);
  EXPECT_EQ(std::string(block, 512), std::string(512, '\0'));
  EXPECT_EQ(files_.close(device.handle).kind, HostFailureKind::None);
}

// A file read ahead paces after each host read that brought bytes: four
// reads of 64 KiB at most for 200,000 bytes, however small the blocks.
TEST_F(PosixChannelsTest, PacedReadOfAFilePacesAfterEachReadAhead) {
  dir_.write("DATA", countedBytes(200000));
  const OpenOutcome opened = files_.openRead("DATA");
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  int paced = 0;
  const std::function<void()> pacing = [&paced] { ++paced; };
  std::size_t total = 0;
  char block[512];
  for (;;) {
    const TransferOutcome read = files_.readPaced(opened.handle, block, pacing);
    ASSERT_EQ(read.failure.kind, HostFailureKind::None);
    if (read.count == 0) break;
    total += read.count;
  }
  EXPECT_EQ(total, 200000u);
  // 200,000 is three times 65,536 and a rest of 3,392, which makes four reads that bring bytes.
  // The read that finds the end brings none and is not counted.
  EXPECT_EQ(paced, 4);
  EXPECT_EQ(files_.close(opened.handle).kind, HostFailureKind::None);
}

// The current directory's whole path, however long.
TEST_F(PosixChannelsTest, CurrentDirectoryIsItsWholePath) {
  fs::path deep = dir_.path();
  for (int level = 0; level < 4; ++level) {
    // Each name of 200 bytes stays within the usual limit of 255 for one name, while four of them
    // with their separators add 804 bytes to the path.
    deep /= std::string(200, static_cast<char>('a' + level));
    fs::create_directory(deep);
  }
  fs::current_path(deep);
  // Compared with the path the system reports, not with `deep`, because the two differ when the
  // temporary directory is reached through a symbolic link.
  EXPECT_EQ(files_.currentDirectory(), fs::current_path().string());
  EXPECT_GT(files_.currentDirectory().size(), 800u);
}

TEST_F(PosixChannelsTest, BytesAddedWhileReadingAreReadOnInWholeBlocks) {
  const std::string first = countedBytes(600);
  const std::string added = countedBytes(1000, 'A');
  dir_.write("DATA", first);
  const OpenOutcome opened = files_.openRead("DATA");
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  char block[512];
  // Takes 512 of the 600 bytes, so 88 are still to come when the file grows.
  ASSERT_EQ(files_.read(opened.handle, block).count, 512u);
  {
    // The inner scope closes the stream, so the added bytes are in the file before the next read.
    std::ofstream out(dir_ / "DATA", std::ios::binary | std::ios::app);
    out << added;
  }
  std::string got(block, 512);
  std::vector<std::size_t> counts;
  for (;;) {
    const TransferOutcome read = files_.read(opened.handle, block);
    ASSERT_EQ(read.failure.kind, HostFailureKind::None);
    if (read.count == 0) break;
    counts.push_back(read.count);
    got.append(block, read.count);
  }
  // Of 1,600 bytes 1,088 are left after the first read: two blocks and 64. The first of these
  // blocks joins the 88 old bytes to 424 added ones, so the old end of the file must not cause a
  // short read.
  EXPECT_EQ(counts, (std::vector<std::size_t>{512, 512, 64}));
  EXPECT_EQ(got, first + added);
  files_.close(opened.handle);
}

// A regular file's stamp is its size and the time it was last written, as
// the file is now; a pipe has none.
TEST_F(PosixChannelsTest, StampIsTheFileAsItIsNow) {
  dir_.write("DATA", countedBytes(600));
  // An hour back keeps the times set here well apart from the present, which is what the resize
  // below gives the file.
  const auto written = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dir_ / "DATA", written);
  const OpenOutcome opened = files_.openRead("DATA");
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  const std::optional<FileStamp> before = files_.stamp(opened.handle);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->size, 600u);
  ASSERT_TRUE(before->modified.has_value());
  // The file clock counts from its own epoch: only the step is compared.
  fs::last_write_time(dir_ / "DATA", written + std::chrono::seconds(1));
  const std::optional<FileStamp> touched = files_.stamp(opened.handle);
  ASSERT_TRUE(touched.has_value() && touched->modified.has_value());
  // The times in a stamp count nanoseconds, so a step of one second is a thousand million.
  EXPECT_EQ(*touched->modified - *before->modified, 1'000'000'000);
  fs::resize_file(dir_ / "DATA", 100);
  const std::optional<FileStamp> cut = files_.stamp(opened.handle);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->size, 100u);
  // The resize is itself a change to the file and moves its time from an hour ago to now.
  EXPECT_NE(cut->modified, touched->modified);
  files_.close(opened.handle);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_FALSE(files_.stamp(ends[0]).has_value());
  ::close(ends[0]);
  ::close(ends[1]);
}

// The input cut by another program while it is read: its record says so
// at the end.
TEST_F(PosixChannelsTest, InputCutWhileReadIsToldAtItsEnd) {
  std::string lines;
  // About 229,000 bytes, several times the 64 KiB read ahead, so the file is far from fully read
  // when it is cut.
  for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  dir_.write("BOOKMARK.HTM", lines);
  channels_.openInput(kInputName, 1);
  ByteString line;
  channels_.readLine(1, line);
  // The first line has already brought in 65,536 bytes. Lines go on coming from those, and the
  // next host read, beyond the new end at 1,000, finds nothing.
  fs::resize_file(dir_ / "BOOKMARK.HTM", 1000);
  while (!channels_.atEnd(1)) channels_.readLine(1, line);
  const ChannelRecord& record = *channels_.record(1);
  EXPECT_TRUE(record.cutWhileRead());
  // What the host had read ahead in one go, before the cut.
  EXPECT_EQ(record.bytesRead, 64u * 1024);
  // The size at the end is smaller than the number of bytes read, which a file left alone or only
  // added to would not show.
  EXPECT_EQ(record.endedAs->size, 1000u);
  channels_.closeAll();
}

TEST_F(PosixChannelsTest, CorpusFileReadsAsThroughTheFake) {
  const auto exported =
      testing_support::readCorpusFile("netscape4-1997-crcrlf.htm");
  if (!exported) GTEST_SKIP() << "the corpus is not here";
  const std::string& bytes = *exported;
  dir_.write("BOOKMARK.HTM", bytes);
  channels_.openInput(kInputName, 1);
  testing_support::FakeFileServices fake;
  fake.addFile("BOOKMARK.HTM", bytes);
  ChannelTable fromFake(fake);
  fromFake.openInput(kInputName, 1);
  ByteString line;
  ByteString expected;
  int count = 0;
  // The fake sets the pace: the real file may not end before it, and the check after the loop
  // makes sure that it does not go on longer.
  while (!fromFake.atEnd(1)) {
    ASSERT_FALSE(channels_.atEnd(1));
    fromFake.readLine(1, expected);
    channels_.readLine(1, line);
    ASSERT_EQ(line.bytes(), expected.bytes()) << "line " << count;
    ++count;
  }
  EXPECT_TRUE(channels_.atEnd(1));
  // Every CR CR LF ends a line and makes an empty one.
  EXPECT_GT(count, 1400);
  fromFake.closeAll();
  channels_.closeAll();
}

TEST_F(PosixChannelsTest, PipeIsReadAsItComes) {
  ASSERT_EQ(mkfifo("BOOKMARK.HTM", 0600), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // Waits, for a bounded time, for the reader to open its end.
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 500; ++tries) {
      // Opening a pipe for writing without blocking fails as long as nobody has it open for
      // reading. 500 tries at 10 ms give the reader about five seconds, so a failed test cannot
      // leave the child waiting for ever.
      fd = ::open("BOOKMARK.HTM", O_WRONLY | O_NONBLOCK);
      if (fd < 0) usleep(10000);
    }
    if (fd < 0) _exit(1);
    // Puts the pipe back to blocking, so that the writes wait for room instead of failing.
    fcntl(fd, F_SETFL, 0);
    // The first write stops between the CR and the LF of the second line. The reader must join the
    // two and may not make an extra empty line of the late LF; "three" has no line end and still
    // counts as a line.
    const std::string lines = "one\r\ntwo\r";
    (void)!::write(fd, lines.data(), lines.size());
    usleep(20000);
    (void)!::write(fd, "\nthree", 6);
    _exit(0);
  }
  channels_.openInput(kInputName, 1);
  const std::vector<std::string> lines =
      testing_support::linesAskingAtEnd(channels_, 1);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  channels_.closeAll();
}

// The empty handler is needed: without one SIGALRM would end the process, and an ignored signal
// would not interrupt the read.
void wakeUp(int) {}

TEST_F(PosixChannelsTest, InterruptedReadIsRetried) {
  ASSERT_EQ(mkfifo("BOOKMARK.HTM", 0600), 0);
  const int status = inChild([] {
    // A signal whose handler does not restart calls, while the read waits.
    struct sigaction action {};
    // The flags stay zero from the initializer, so SA_RESTART is off and a waiting read returns
    // with EINTR instead of being resumed by the kernel.
    action.sa_handler = wakeUp;
    sigaction(SIGALRM, &action, nullptr);
    const pid_t writer = fork();
    if (writer == 0) {
      const int fd = ::open("BOOKMARK.HTM", O_WRONLY);
      // The writer stays silent for 100 ms and the alarm comes after 20 ms, so the signal arrives
      // while the reader waits on an empty pipe.
      usleep(100000);
      (void)!::write(fd, "late\r\n", 6);
      _exit(0);
    }
    ScopedStringSpace space;
    PosixFileServices files;
    ChannelTable channels(files);
    channels.openInput(kInputName, 1);
    // Set only after the open, so that it is the read that is interrupted.
    ualarm(20000, 0);
    ByteString line;
    const auto error = errorOf([&] { channels.readLine(1, line); });
    // The writer is collected before either result is returned, so no process is left behind when
    // the read fails.
    waitpid(writer, nullptr, 0);
    if (error) return *error;
    return line.bytes() == "late" ? 0 : 103;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace feldor
