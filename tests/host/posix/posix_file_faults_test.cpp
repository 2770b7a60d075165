// The file services over POSIX when the system calls under them fail or
// are interrupted (support/posix/system_faults.h), and the names and directory
// entries they are given, on real files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/posix/posix_host.h"
#include "support/param_name.h"
#include "support/posix/lock_holder.h"
#include "support/posix/system_faults.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

namespace fs = std::filesystem;
using testing_support::lockableElsewhere;
using testing_support::LockKind;
using testing_support::systemFaults;
using testing_support::TempDir;

// Works in a fresh temporary directory as the current directory, and drops
// every plan at the end.
class FileFaultsTest : public testing_support::SystemFaultsTest {
 protected:
  FileFaultsTest() : previous_(fs::current_path()) {
    fs::current_path(dir_.path());
  }
  ~FileFaultsTest() override { fs::current_path(previous_); }

  // Reads `handle` in blocks of `size` to its end or a failure.
  std::string readAll(FileHandle handle, std::size_t size = 512,
                      HostFailureKind* failure = nullptr) {
    std::string got;
    std::vector<char> block(size);
    while (true) {
      const TransferOutcome read = files_.read(handle, block);
      if (failure != nullptr) *failure = read.failure.kind;
      if (read.failure.failed() || read.count == 0) return got;
      got.append(block.data(), read.count);
    }
  }

  TempDir dir_;
  fs::path previous_;
  PosixFileServices files_;
};

// The handles this process has open.
int openHandles() {
  const auto listed = fs::directory_iterator("/proc/self/fd");
  // Less the one the listing itself holds.
  return static_cast<int>(std::distance(listed, fs::directory_iterator())) - 1;
}

// ---- Interrupted calls ---------------------------------------------------

// A call interrupted by a signal is made again (close aside, which has
// closed on Linux): the page is written, held with both locks and read
// back as if nothing had happened.
class InterruptedCallTest : public FileFaultsTest,
                            public testing::WithParamInterface<const char*> {};

TEST_P(InterruptedCallTest, IsMadeAgain) {
  dir_.write("FELDOR.HTM", "old contents, longer than the new");
  systemFaults().plan(GetParam(), 1, EINTR);
  systemFaults().plan(GetParam(), 2, EINTR);

  const OpenOutcome page = files_.openWrite("FELDOR.HTM");
  ASSERT_EQ(page.failure.kind, HostFailureKind::None);
  EXPECT_FALSE(lockableElsewhere("FELDOR.HTM", LockKind::Flock));
  EXPECT_FALSE(lockableElsewhere("FELDOR.HTM", LockKind::OpenFile));
  EXPECT_EQ(files_.cut(page.handle).kind, HostFailureKind::None);
  const TransferOutcome written = files_.write(page.handle, "new");
  EXPECT_EQ(written.failure.kind, HostFailureKind::None);
  EXPECT_EQ(written.count, 3U);
  EXPECT_EQ(files_.close(page.handle).kind, HostFailureKind::None);

  const OpenOutcome input = files_.openRead("FELDOR.HTM");
  ASSERT_EQ(input.failure.kind, HostFailureKind::None);
  EXPECT_EQ(readAll(input.handle), "new");
  EXPECT_EQ(files_.close(input.handle).kind, HostFailureKind::None);
  EXPECT_GE(systemFaults().counted(GetParam()), 2);
}

INSTANTIATE_TEST_SUITE_P(Calls, InterruptedCallTest,
                         testing::Values("open", "flock", "fcntl:F_OFD_SETLK",
                                         "ftruncate", "write", "read"),
                         testing_support::PrintedName());

// The handle is gone after an interrupted close; a second close could
// close a handle opened meanwhile, so there is none.
TEST_F(FileFaultsTest, InterruptedCloseIsDoneAndNotRepeated) {
  dir_.write("BOOKMARK.HTM", "in");
  const OpenOutcome input = files_.openRead("BOOKMARK.HTM");
  ASSERT_EQ(input.failure.kind, HostFailureKind::None);
  systemFaults().plan("close", 1, EINTR);
  EXPECT_EQ(files_.close(input.handle).kind, HostFailureKind::None);
  EXPECT_EQ(systemFaults().counted("close"), 1);
  EXPECT_EQ(fcntl(input.handle, F_GETFD), -1);
}

// ---- Failures ------------------------------------------------------------

TEST_F(FileFaultsTest, CloseFailureIsReportedAndTheHandleIsGone) {
  dir_.write("BOOKMARK.HTM", "in");
  const OpenOutcome input = files_.openRead("BOOKMARK.HTM");
  ASSERT_EQ(input.failure.kind, HostFailureKind::None);
  systemFaults().plan("close", 1, EIO);
  const HostFailure closed = files_.close(input.handle);
  EXPECT_EQ(closed.kind, HostFailureKind::DeviceFault);
  EXPECT_EQ(closed.reason.text(), "Input/output error");
  EXPECT_EQ(systemFaults().counted("close"), 1);
}

TEST_F(FileFaultsTest, CutFailsWhenTheFileCannotBeToldOrCut) {
  for (const char* call : {"fstat", "ftruncate"}) {
    SCOPED_TRACE(call);
    dir_.write("FELDOR.HTM", "kept");
    const OpenOutcome page = files_.openWrite("FELDOR.HTM");
    ASSERT_EQ(page.failure.kind, HostFailureKind::None);
    systemFaults().plan(call, 1, EIO);
    EXPECT_EQ(files_.cut(page.handle).kind, HostFailureKind::DeviceFault);
    systemFaults().clear();
    EXPECT_EQ(files_.close(page.handle).kind, HostFailureKind::None);
    EXPECT_EQ(dir_.read("FELDOR.HTM"), "kept");
  }
}

// An input whose kind cannot be told is read as it comes, with nothing
// read ahead, and gives the same bytes.
TEST_F(FileFaultsTest, InputOfUnknownKindIsReadAsItComes) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>('a' + i % 26);
  dir_.write("BOOKMARK.HTM", bytes);
  systemFaults().plan("fstat", 1, EIO);
  const OpenOutcome input = files_.openRead("BOOKMARK.HTM");
  ASSERT_EQ(input.failure.kind, HostFailureKind::None);
  systemFaults().plan("read", 1000000, EIO);  // only counts
  EXPECT_TRUE(readAll(input.handle) == bytes);
  // One read a block, and one that finds the end.
  EXPECT_EQ(systemFaults().counted("read"), 70000 / 512 + 2);
  EXPECT_EQ(files_.close(input.handle).kind, HostFailureKind::None);
}

// A page whose kind cannot be told is written without locks, as a device
// is.
TEST_F(FileFaultsTest, PageOfUnknownKindIsNotLocked) {
  dir_.write("FELDOR.HTM", "old");
  systemFaults().plan("fstat", 1, EIO);
  const OpenOutcome page = files_.openWrite("FELDOR.HTM");
  ASSERT_EQ(page.failure.kind, HostFailureKind::None);
  EXPECT_EQ(page.lockFailure.kind, HostFailureKind::DeviceFault);
  EXPECT_EQ(page.lockFailure.reason.text(), "Input/output error");
  EXPECT_TRUE(lockableElsewhere("FELDOR.HTM", LockKind::Flock));
  EXPECT_TRUE(lockableElsewhere("FELDOR.HTM", LockKind::OpenFile));
  EXPECT_EQ(files_.close(page.handle).kind, HostFailureKind::None);
  // Locked, it says nothing.
  const OpenOutcome locked = files_.openWrite("FELDOR.HTM");
  EXPECT_FALSE(locked.lockFailure.failed());
  EXPECT_EQ(files_.close(locked.handle).kind, HostFailureKind::None);
}

TEST_F(FileFaultsTest, SameFileIsFalseWhenEitherCannotBeTold) {
  dir_.write("BOOKMARK.HTM", "in");
  const OpenOutcome one = files_.openRead("BOOKMARK.HTM");
  const OpenOutcome other = files_.openRead("BOOKMARK.HTM");
  EXPECT_TRUE(files_.sameFile(one.handle, other.handle));
  for (const int failing : {1, 2}) {
    systemFaults().plan("fstat", failing, EIO);
    EXPECT_FALSE(files_.sameFile(one.handle, other.handle)) << failing;
    systemFaults().clear();
  }
  files_.close(one.handle);
  files_.close(other.handle);
}

// A read failure of the read-ahead is left to a read of the size asked
// for: a passing one gives the bytes, a lasting one is the failure; and
// the rest of a block after a short read-ahead fails at the next read.
TEST_F(FileFaultsTest, ReadAheadFailureComesAtTheReadAskedFor) {
  dir_.write("BOOKMARK.HTM", std::string(100, 'x'));
  HostFailureKind failure{};
  for (const bool lasting : {false, true}) {
    SCOPED_TRACE(lasting ? "lasting" : "passing");
    const OpenOutcome input = files_.openRead("BOOKMARK.HTM");
    systemFaults().plan("read", 1, EIO, lasting);
    EXPECT_EQ(readAll(input.handle, 512, &failure),
              lasting ? "" : std::string(100, 'x'));
    EXPECT_EQ(failure,
              lasting ? HostFailureKind::DeviceFault : HostFailureKind::None);
    systemFaults().clear();
    files_.close(input.handle);
  }
  const OpenOutcome input = files_.openRead("BOOKMARK.HTM");
  systemFaults().planFrom("read", 2, EIO);
  char block[512];
  const TransferOutcome first = files_.read(input.handle, block);
  EXPECT_EQ(first.failure.kind, HostFailureKind::None);
  EXPECT_EQ(first.count, 100U);
  EXPECT_EQ(files_.read(input.handle, block).failure.kind,
            HostFailureKind::DeviceFault);
  systemFaults().clear();
  files_.close(input.handle);
}

TEST_F(FileFaultsTest, CreateFailureIsTheSystemsKind) {
  systemFaults().plan("open", 1, EACCES);
  const OpenOutcome created = files_.create("FELDOR.HTM");
  EXPECT_EQ(created.failure.kind, HostFailureKind::Denied);
  EXPECT_EQ(created.handle, -1);
  EXPECT_FALSE(dir_.exists("FELDOR.HTM"));
}

// ---- Current directory ---------------------------------------------------

// The path is asked for in a buffer of 256 bytes, grown while it is too
// small: paths of 255 bytes (and the closing null) fit, longer ones need
// the buffer grown once or more.
TEST_F(FileFaultsTest, CurrentDirectoryOfAnyLength) {
  const std::size_t base = fs::current_path().string().size();
  for (const std::size_t length : {std::size_t{255}, std::size_t{256},
                                   std::size_t{257}, std::size_t{1500}}) {
    SCOPED_TRACE(length);
    ASSERT_LT(base + 2, length);
    fs::path deep = dir_.path();
    std::size_t now = base;
    while (now < length) {
      const std::size_t part = std::min<std::size_t>(length - now - 1, 200);
      deep /= std::string(std::max<std::size_t>(part, 1), 'd');
      now = deep.string().size();
    }
    ASSERT_EQ(deep.string().size(), length);
    fs::create_directories(deep);
    fs::current_path(deep);
    EXPECT_EQ(files_.currentDirectory(), deep.string());
    fs::current_path(dir_.path());
  }
}

TEST_F(FileFaultsTest, CurrentDirectoryUnknownIsEmpty) {
  systemFaults().plan("getcwd", 1, EACCES);
  EXPECT_EQ(files_.currentDirectory(), "");
}

// ---- Locks ---------------------------------------------------------------

struct LockAnswerCase {
  const char* label;
  const char* call;
  int error;
  bool opens;  // else refused as held, with nothing cut
};

void PrintTo(const LockAnswerCase& c, std::ostream* out) {
  *out << c.label;
}

class LockAnswerTest : public FileFaultsTest,
                       public testing::WithParamInterface<LockAnswerCase> {};

// A lock held elsewhere refuses the page; a kind of lock the file system
// does not keep is passed over.
TEST_P(LockAnswerTest, RefusesOnlyWhenHeld) {
  const LockAnswerCase& c = GetParam();
  dir_.write("FELDOR.HTM", "old");
  systemFaults().plan(c.call, 1, c.error);
  const OpenOutcome page = files_.openWrite("FELDOR.HTM");
  if (c.opens) {
    ASSERT_EQ(page.failure.kind, HostFailureKind::None);
    EXPECT_EQ(files_.close(page.handle).kind, HostFailureKind::None);
  } else {
    EXPECT_EQ(page.failure.kind, HostFailureKind::Held);
    EXPECT_EQ(page.handle, -1);
  }
  // Nothing of the page's is kept by a refused open.
  EXPECT_TRUE(lockableElsewhere("FELDOR.HTM", LockKind::Flock));
  EXPECT_TRUE(lockableElsewhere("FELDOR.HTM", LockKind::OpenFile));
  EXPECT_EQ(dir_.read("FELDOR.HTM"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LockAnswerTest,
    testing::Values(
        LockAnswerCase{"FlockHeld", "flock", EWOULDBLOCK, false},
        LockAnswerCase{"FlockNotKept", "flock", ENOLCK, true},
        LockAnswerCase{"FlockNotSupported", "flock", EOPNOTSUPP, true},
        LockAnswerCase{"RecordLockHeld", "fcntl:F_OFD_SETLK", EAGAIN, false},
        LockAnswerCase{"RecordLockDenied", "fcntl:F_OFD_SETLK", EACCES, false},
        LockAnswerCase{"RecordLockNotKept", "fcntl:F_OFD_SETLK", ENOLCK, true},
        LockAnswerCase{"RecordLockUnknownToTheSystem", "fcntl:F_OFD_SETLK",
                       EINVAL, true}),
    [](const auto& tested) { return std::string(tested.param.label); });

// Another program's record lock on any part of the page refuses it: the
// first byte, or a byte far past the end of what the page holds now.
TEST_F(FileFaultsTest, LockOfAnyPartHeldElsewhereRefusesThePage) {
  for (const off_t start : {off_t{0}, off_t{5000}}) {
    SCOPED_TRACE(start);
    dir_.write("FELDOR.HTM", "old");
    int ready[2];
    int letGo[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(letGo), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      ::close(letGo[1]);
      const int fd = ::open("FELDOR.HTM", O_RDWR);
      struct flock part {};
      part.l_type = F_WRLCK;
      part.l_whence = SEEK_SET;
      part.l_start = start;
      part.l_len = 1;
      const char taken = fcntl(fd, F_SETLK, &part) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &taken, 1);
      char ignored;
      (void)!::read(letGo[0], &ignored, 1);
      _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    const OpenOutcome page = files_.openWrite("FELDOR.HTM");
    EXPECT_EQ(page.failure.kind, HostFailureKind::Held);
    if (!page.failure.failed()) files_.close(page.handle);
    ::close(letGo[1]);
    waitpid(holder, nullptr, 0);
    for (const int fd : {ready[0], ready[1], letGo[0]}) ::close(fd);
    EXPECT_EQ(dir_.read("FELDOR.HTM"), "old");
  }
}

TEST_F(FileFaultsTest, FileSystemWithoutLocksIsWrittenAsToday) {
  dir_.write("FELDOR.HTM", "old");
  systemFaults().plan("flock", 1, ENOLCK);
  systemFaults().plan("fcntl:F_OFD_SETLK", 1, ENOLCK);
  const OpenOutcome page = files_.openWrite("FELDOR.HTM");
  ASSERT_EQ(page.failure.kind, HostFailureKind::None);
  EXPECT_EQ(files_.cut(page.handle).kind, HostFailureKind::None);
  EXPECT_EQ(files_.write(page.handle, "new").count, 3U);
  EXPECT_EQ(files_.close(page.handle).kind, HostFailureKind::None);
  EXPECT_EQ(dir_.read("FELDOR.HTM"), "new");
}

// ---- Names ---------------------------------------------------------------

struct NameCase {
  const char* label;
  std::string asked;
  std::string present;  // the one entry made
  bool found;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.label;
}

class NameTest : public FileFaultsTest,
                 public testing::WithParamInterface<NameCase> {};

// Only ASCII letters are matched in the other case: the bytes just past
// 'a' to 'z' and 'A' to 'Z' differ by the same bit and stay apart.
TEST_P(NameTest, IsFoundOnlyInAnotherLetterCase) {
  const NameCase& c = GetParam();
  dir_.write(c.present, "present");
  for (const bool reading : {true, false}) {
    const OpenOutcome opened =
        reading ? files_.openRead(c.asked) : files_.openWrite(c.asked);
    EXPECT_EQ(opened.failure.kind,
              c.found ? HostFailureKind::None : HostFailureKind::NotFound)
        << (reading ? "read" : "write");
    if (opened.failure.failed()) continue;
    EXPECT_EQ(opened.openedName, c.asked == c.present ? "" : c.present);
    files_.close(opened.handle);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameTest,
    testing::Values(NameCase{"Exact", "Az", "Az", true},
                    NameCase{"SmallAsked", "az", "AZ", true},
                    NameCase{"CapitalAsked", "AZ", "az", true},
                    NameCase{"BeforeSmallA", "A@", "a`", false},
                    NameCase{"AfterSmallZ", "A[", "a{", false},
                    NameCase{"Tilde", "A^", "a~", false},
                    NameCase{"TildeAsked", "a~", "A^", false},
                    NameCase{"NotAscii", "A\xc0", "a\xe0", false},
                    NameCase{"OneLonger", "AZ", "azz", false},
                    NameCase{"LastDiffers", "AZ", "ay", false}),
    [](const auto& tested) { return std::string(tested.param.label); });

// A name given as the start of a longer text is that start alone, in
// another letter case too.
TEST_F(FileFaultsTest, NameInsideALongerTextIsMatchedOnItsOwnBytes) {
  dir_.write("AZ", "present");
  const std::string longer = "azX";
  const OpenOutcome opened =
      files_.openRead(std::string_view(longer).substr(0, 2));
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  EXPECT_EQ(opened.openedName, "AZ");
  files_.close(opened.handle);
}

// Looking through the directory for another letter case leaves nothing
// open, whether it finds the name or not.
TEST_F(FileFaultsTest, LookupInAnotherCaseLeavesNothingOpen) {
  dir_.write("bookmark.htm", "lower");
  const int before = openHandles();
  for (int i = 0; i < 3; ++i) {
    const OpenOutcome found = files_.openRead("BOOKMARK.HTM");
    ASSERT_EQ(found.failure.kind, HostFailureKind::None);
    files_.close(found.handle);
    EXPECT_EQ(files_.openRead("FELDOR.HTM").failure.kind,
              HostFailureKind::NotFound);
  }
  EXPECT_EQ(openHandles(), before);
}

// An exact name that opens is not looked for again in another case, even
// when errno still tells of an earlier missing file.
TEST_F(FileFaultsTest, ExactNameOpensOnceWhateverErrnoHeld) {
  dir_.write("A", "a");
  const int before = openHandles();
  errno = ENOENT;
  const OpenOutcome opened = files_.openRead("A");
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  EXPECT_EQ(opened.openedName, "");
  files_.close(opened.handle);
  EXPECT_EQ(openHandles(), before);
}

// A name that is no name: refused as not found, without looking further.
TEST_F(FileFaultsTest, EmptyNameOrNameWithNullIsNotFound) {
  dir_.write("A", "a");
  for (const std::string_view name :
       {std::string_view(), std::string_view("A\0", 2),
        std::string_view("\0A", 2)}) {
    for (const OpenOutcome& refused :
         {files_.openRead(name), files_.openWrite(name), files_.create(name)}) {
      EXPECT_EQ(refused.failure.kind, HostFailureKind::NotFound);
      EXPECT_EQ(refused.handle, -1);
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()),
                          fs::directory_iterator()),
            1);
}

// A path is looked up as it stands; another letter case is looked for in
// the current directory only.
TEST_F(FileFaultsTest, PathIsTakenAsItStands) {
  fs::create_directory(dir_ / "sub");
  dir_.write("sub/bookmark.htm", "below");
  dir_.write("sub_bookmark.htm", "beside");
  EXPECT_EQ(files_.openRead("sub/bookmark.htm").failure.kind,
            HostFailureKind::None);
  EXPECT_EQ(files_.openRead("sub/BOOKMARK.HTM").failure.kind,
            HostFailureKind::NotFound);
  EXPECT_EQ(files_.openRead("SUB/bookmark.htm").failure.kind,
            HostFailureKind::NotFound);
}

// Among several entries that differ only in letter case, whichever order
// the directory lists them in, the first in byte order is taken: the
// choice does not depend on the file system.
TEST_F(FileFaultsTest, FirstInByteOrderAmongManyCases) {
  std::vector<std::string> names;
  for (int bits = 1; bits < 64; ++bits) {
    std::string name = "abcdef";
    for (int i = 0; i < 6; ++i) {
      if ((bits >> i & 1) != 0) name[i] = static_cast<char>(name[i] - 32);
    }
    names.push_back(name);
    dir_.write(name, name);
  }
  // "ABCDEF" is among them, and "abcdef" is not: the first in byte order
  // is the one in capitals throughout.
  const OpenOutcome opened = files_.openRead("abcdef");
  ASSERT_EQ(opened.failure.kind, HostFailureKind::None);
  EXPECT_EQ(opened.openedName, "ABCDEF");
  files_.close(opened.handle);
  fs::remove(dir_ / "ABCDEF");
  const OpenOutcome next = files_.openRead("abcdef");
  EXPECT_EQ(next.openedName, "ABCDEf");
  files_.close(next.handle);
}

TEST_F(FileFaultsTest, UnlistableDirectoryFindsNoOtherCase) {
  dir_.write("bookmark.htm", "lower");
  systemFaults().plan("opendir", 1, EACCES);
  const OpenOutcome opened = files_.openRead("BOOKMARK.HTM");
  EXPECT_EQ(opened.failure.kind, HostFailureKind::NotFound);
  EXPECT_EQ(opened.openedName, "");
  // Why the look-up found nothing.
  EXPECT_EQ(opened.lookupFailure.kind, HostFailureKind::Denied);
  EXPECT_EQ(opened.lookupFailure.reason.text(), "Permission denied");
  // A directory read to its end finds no other case, and says nothing.
  fs::remove(dir_ / "bookmark.htm");
  const OpenOutcome listed = files_.openRead("BOOKMARK.HTM");
  EXPECT_EQ(listed.failure.kind, HostFailureKind::NotFound);
  EXPECT_FALSE(listed.lookupFailure.failed());
}

// ---- Handles -------------------------------------------------------------

// A handle that is not open, below or beyond any read ahead, is the
// system's bad handle.
TEST_F(FileFaultsTest, HandleNotOpenIsBadHandle) {
  char block[16];
  for (const FileHandle handle : {-1, 1000}) {
    EXPECT_EQ(files_.read(handle, block).failure.kind,
              HostFailureKind::BadHandle);
    EXPECT_EQ(files_.close(handle).kind, HostFailureKind::BadHandle);
  }
}

// A paced read of a pipe waits with poll(); when poll itself fails (not
// interrupted), the read is made at once and tells what there is.
TEST_F(FileFaultsTest, FailedWaitLeavesTheReadToTell) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "ready", 5), 5);
  int paced = 0;
  char block[16];
  systemFaults().plan("poll", 1, EIO);
  const TransferOutcome got =
      files_.readPaced(ends[0], block, [&] { ++paced; });
  EXPECT_EQ(got.failure.kind, HostFailureKind::None);
  EXPECT_EQ(std::string(block, got.count), "ready");
  EXPECT_EQ(systemFaults().counted("poll"), 1);
  EXPECT_EQ(paced, 1);  // after the read that brought bytes
  close(ends[0]);
  close(ends[1]);
}

// Two handles are the same file only when both the device and the inode
// are the same.
TEST_F(FileFaultsTest, SameFileNeedsTheSameDeviceAndInode) {
  dir_.write("one", "1");
  dir_.write("other", "2");
  const OpenOutcome one = files_.openRead("one");
  const OpenOutcome again = files_.openRead("one");
  const OpenOutcome other = files_.openRead("other");
  const int device = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(files_.sameFile(one.handle, again.handle));
  EXPECT_FALSE(files_.sameFile(one.handle, other.handle));
  EXPECT_FALSE(files_.sameFile(one.handle, device));
  for (const FileHandle handle : {one.handle, again.handle, other.handle}) {
    files_.close(handle);
  }
  ::close(device);
}

}  // namespace
}  // namespace feldor
