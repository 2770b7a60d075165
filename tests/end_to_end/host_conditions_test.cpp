// The built program under conditions that a user's system sets up around
// it: links between its two files, another run in the same directory,
// closed standard descriptors and resource limits. Each run is started as a
// shell starts it, in a temporary directory, standard output to a pipe.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/param_name.h"
#include "support/posix/input_pipe.h"
#include "support/posix/lock_holder.h"
#include "support/posix/run_binary.h"
#include "support/posix/tmux_session.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::BinaryResult;
using testing_support::expectPageOf;
using testing_support::expectPagePrefix;
using testing_support::feldorBinary;
using testing_support::LockHolder;
using testing_support::LockKind;
using testing_support::ProgramOptions;
using testing_support::runBinary;
using testing_support::TempDir;
using testing_support::TmuxSession;

using testing_support::exampleManyTimes;
using testing_support::workedExampleInput;

// Whether standard output ends with the fatal error report of `message`,
// at any address.
bool endsWithReport(const std::string& output, std::string_view message) {
  return testing_support::maskedAddress(output).ends_with(
      testing_support::maskedReport(message));
}

// ---- The page written over its own input ---------------------------------

// A run refused with 70 "Permission denied" before it cut or wrote
// anything: the report is its last line, and `file` still holds `bytes`.
void expectRefusedKeeping(const BinaryResult& result, const TempDir& dir,
                          const char* file, const std::string& bytes) {
  EXPECT_EQ(result.exitStatus, kPermissionDenied);
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_TRUE(endsWithReport(result.standardOutput, "Permission denied"))
      << result.standardOutput.substr(0, 300);
  EXPECT_TRUE(dir.read(file) == bytes)
      << file << " is " << fs::file_size(dir / file) << " bytes now";
}

enum class LinkKind { Symbolic, Hard };

struct SelfLinkCase {
  const char* name;
  LinkKind link;
  bool large;

  friend void PrintTo(const SelfLinkCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class SelfLinkTest : public testing::TestWithParam<SelfLinkCase> {};

TEST_P(SelfLinkTest, IsRefusedAndTheInputKept) {
  const SelfLinkCase& c = GetParam();
  const std::string input = c.large ? exampleManyTimes() : workedExampleInput();
  TempDir dir;
  dir.write("BOOKMARK.HTM", input);
  if (c.link == LinkKind::Symbolic) {
    fs::create_symlink("BOOKMARK.HTM", dir / "FELDOR.HTM");
  } else {
    fs::create_hard_link(dir / "BOOKMARK.HTM", dir / "FELDOR.HTM");
  }
  // Should the page still feed on itself, it stops at a size far beyond the
  // page instead of at a full disk.
  ProgramOptions options;
  options.fileSizeLimit = 64L << 20;

  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

  expectRefusedKeeping(result, dir, "BOOKMARK.HTM", input);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SelfLinkTest,
    testing::Values(SelfLinkCase{"SymbolicSmall", LinkKind::Symbolic, false},
                    SelfLinkCase{"SymbolicLarge", LinkKind::Symbolic, true},
                    SelfLinkCase{"HardSmall", LinkKind::Hard, false},
                    SelfLinkCase{"HardLarge", LinkKind::Hard, true}),
    [](const testing::TestParamInfo<SelfLinkCase>& tested) {
      return std::string(tested.param.name);
    });

TEST(SelfLinkTest, LinkToAnotherFileIsFollowed) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", workedExampleInput());
  dir.write("page.htm", "older page");
  fs::create_symlink("page.htm", dir / "FELDOR.HTM");

  const BinaryResult result = runBinary(feldorBinary(), dir.path());

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(
      testing_support::isPageOf(dir.read("page.htm"), workedExampleInput()));
}

// ---- Two runs in one directory ------------------------------------------

// FELDOR.HTM held the way a run holds it, by an open file of this process.
class HeldPage {
 public:
  explicit HeldPage(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~HeldPage() { release(); }
  HeldPage(const HeldPage&) = delete;
  HeldPage& operator=(const HeldPage&) = delete;

  bool hold() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(TwoRunsTest, PageHeldByAnotherRunIsRefusedThenConvertedWhenFree) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", exampleManyTimes());
  const std::string earlier = "the page another run is writing\r\n";
  dir.write("FELDOR.HTM", earlier);
  HeldPage other(dir / "FELDOR.HTM");
  ASSERT_TRUE(other.hold());

  const BinaryResult refused = runBinary(feldorBinary(), dir.path());

  expectRefusedKeeping(refused, dir, "FELDOR.HTM", earlier);

  other.release();
  const BinaryResult converted = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(converted.exitStatus, 0);
  expectPageOf(dir, exampleManyTimes());
}

// FELDOR.HTM locked by another program, each way a program locks a file:
// the run is refused before it cuts anything, and runs once the lock is
// gone.
class LockedPageTest : public testing::TestWithParam<LockKind> {};

TEST_P(LockedPageTest, IsRefusedWhileHeldThenConverted) {
  TempDir dir;
  const std::string input = workedExampleInput();
  dir.write("BOOKMARK.HTM", input);
  const std::string earlier = "the page another program has locked\r\n";
  dir.write("FELDOR.HTM", earlier);
  LockHolder other(dir / "FELDOR.HTM", GetParam());
  ASSERT_TRUE(other.held());

  const BinaryResult refused = runBinary(feldorBinary(), dir.path());

  expectRefusedKeeping(refused, dir, "FELDOR.HTM", earlier);
  EXPECT_TRUE(dir.read("BOOKMARK.HTM") == input);

  other.release();
  const BinaryResult converted = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(converted.exitStatus, 0);
  expectPageOf(dir, input);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockedPageTest,
                         testing::Values(LockKind::Flock, LockKind::Fcntl,
                                         LockKind::Lockf, LockKind::OpenFile),
                         testing_support::PrintedName());

// ---- Closed standard descriptors -----------------------------------------

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  // The large input, which converts whole with much progress written out
  // on the way; else the example with a heading at its end, so that the
  // run ends in a report written while the page is still open.
  bool large;
  // System calls that fail in the run (support/posix/system_faults.h): the
  // opening of /dev/null in place of a closed one.
  const char* faults = "";

  friend void PrintTo(const ClosedCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class ClosedDescriptorsTest : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptorsTest, PageIsTheSameAsWithThemOpen) {
  const ClosedCase& c = GetParam();
  const std::string input =
      c.large ? exampleManyTimes()
              : workedExampleInput() + "<DT><H3 FOLDED>Tail</H3>\r\n";
  TempDir dir;
  dir.write("BOOKMARK.HTM", input);
  ProgramOptions options;
  options.closedDescriptors = c.closed;
  options.systemFaults = c.faults;

  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

  EXPECT_EQ(result.exitStatus, c.large ? 0 : kInputPastEndOfFile);
  expectPageOf(dir, input);
  EXPECT_TRUE(dir.read("BOOKMARK.HTM") == input);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedDescriptorsTest,
    testing::Values(
        ClosedCase{"InputAndOutput", {STDIN_FILENO, STDOUT_FILENO}, true},
        ClosedCase{
            "InputAndOutputWithReport", {STDIN_FILENO, STDOUT_FILENO}, false},
        ClosedCase{
            "AllThree", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, true},
        ClosedCase{"AllThreeWithReport",
                   {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                   false},
        // /dev/null opened again after an interrupt; not there (every
        // second open is the stand-in for it); neither it nor the stand-in
        // opens, so that the number stays closed and the next one is given
        // the lower number first.
        ClosedCase{"InputAndOutputOpenedAfterAnInterrupt",
                   {STDIN_FILENO, STDOUT_FILENO},
                   true,
                   "open:1:EINTR"},
        ClosedCase{"AllThreeWithoutNull",
                   {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                   false,
                   "open:1:ENOENT,open:3:ENOENT,open:5:ENOENT"},
        ClosedCase{"OutputAndErrorWithoutNull",
                   {STDOUT_FILENO, STDERR_FILENO},
                   false,
                   "open:1:ENOENT,open:3:ENOENT"},
        ClosedCase{"AllThreeWithNothingForInput",
                   {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                   true,
                   "open:1:ENFILE,open:2:ENFILE"}),
    [](const testing::TestParamInfo<ClosedCase>& tested) {
      return std::string(tested.param.name);
    });

// While the run goes on, each standard number it found closed is held by
// /dev/null, or by the root directory when /dev/null does not open, and
// nothing else of the run is: its two files and no spare descriptor.
struct HeldCase {
  const char* name;
  std::vector<int> closed;
  const char* faults;
  const char* holder;  // what the closed numbers lead to
  // The numbers it holds: all the closed ones, unless neither /dev/null
  // nor the root opens for one, which is left to the run's files.
  std::vector<int> held;

  friend void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }
};

class ClosedNumbersTest : public testing::TestWithParam<HeldCase> {};

TEST_P(ClosedNumbersTest, AreHeldWhileTheRunGoesOn) {
  const HeldCase& c = GetParam();
  TempDir dir;
  testing_support::InputPipe bookmarks(dir / "BOOKMARK.HTM",
                                       workedExampleInput().substr(0, 600));
  ProgramOptions options;
  options.closedDescriptors = c.closed;
  options.systemFaults = c.faults;
  testing_support::StartedProgram run(feldorBinary(), dir.path(), options);
  const fs::path descriptors =
      fs::path("/proc") / std::to_string(run.pid()) / "fd";
  const auto links = [&] {
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
      found.emplace_back(std::stoi(entry.path().filename().string()),
                         fs::read_symlink(entry.path(), error).string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::string page = fs::canonical(dir.path()).string() + "/FELDOR.HTM";
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] {
        for (const auto& [fd, target] : links()) {
          if (target == page) return true;
        }
        return false;
      },
      10s));
  for (const auto& [fd, target] : links()) {
    const bool closed =
        std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
    if (fd <= STDERR_FILENO) {
      const bool held =
          std::find(c.held.begin(), c.held.end(), fd) != c.held.end();
      if (closed) {
        EXPECT_EQ(target == c.holder, held) << "descriptor " << fd;
      }
    } else {
      EXPECT_TRUE(target.ends_with("/BOOKMARK.HTM") || target == page)
          << "descriptor " << fd << ": " << target;
    }
  }
  bookmarks.close();
  run.finish();
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ClosedNumbersTest,
    testing::Values(
        HeldCase{"Input", {STDIN_FILENO}, "", "/dev/null", {STDIN_FILENO}},
        HeldCase{"Output", {STDOUT_FILENO}, "", "/dev/null", {STDOUT_FILENO}},
        HeldCase{"Error", {STDERR_FILENO}, "", "/dev/null", {STDERR_FILENO}},
        HeldCase{"AllThree",
                 {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                 "",
                 "/dev/null",
                 {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
        HeldCase{"AllThreeWithoutNull",
                 {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                 "open:1:ENOENT,open:3:ENOENT,open:5:ENOENT",
                 "/",
                 {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
        HeldCase{"OutputWithoutNull",
                 {STDOUT_FILENO},
                 "open:1:ENOENT",
                 "/",
                 {STDOUT_FILENO}},
        // Standard error's /dev/null comes as the lower number, and is
        // moved to its own.
        HeldCase{"OutputAndErrorWithNothingForOutput",
                 {STDOUT_FILENO, STDERR_FILENO},
                 "open:1:ENFILE,open:2:ENFILE",
                 "/dev/null",
                 {STDERR_FILENO}}),
    [](const testing::TestParamInfo<HeldCase>& tested) {
      return std::string(tested.param.name);
    });

// ---- A file-size limit --------------------------------------------------

class RunUnderFileSizeLimitTest : public testing::TestWithParam<long> {};

// The limit as `ulimit -f` sets it, with nothing else changed: the run
// reports a full disk and the page holds exactly what the host took.
TEST_P(RunUnderFileSizeLimitTest, IsAFullDiskWithThePrefixKept) {
  const long limit = GetParam();
  ASSERT_GT(testing_support::pageOf(exampleManyTimes()).size(),
            static_cast<std::size_t>(limit));
  TempDir dir;
  dir.write("BOOKMARK.HTM", exampleManyTimes());
  ProgramOptions options;
  options.fileSizeLimit = limit;

  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitStatus, kDiskFull);
  EXPECT_TRUE(endsWithReport(result.standardOutput, "Disk full"));
  expectPagePrefix(dir, exampleManyTimes(), static_cast<std::size_t>(limit));
}

// Within the first block, at block ends, between them, and far on.
INSTANTIATE_TEST_SUITE_P(Limits, RunUnderFileSizeLimitTest,
                         testing::Values(100L, 512L, 1000L, 1024L, 51200L,
                                         100000L));

// ---- No arguments at all ------------------------------------------------

// Started with an empty argument list, not even its own name (the kernel
// then gives it an empty one): it converts as ever.
TEST(EmptyArgumentListTest, ConvertsAsEver) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", workedExampleInput());
  ProgramOptions options;
  options.noArguments = true;
  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_EQ(result.standardError, "");
  expectPageOf(dir, workedExampleInput());
}

// ---- Little memory ------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The bytes of address space that the segments of the ELF file at `path`
// span once mapped, and the program interpreter it names, if any.
struct LoadedImage {
  long span = 0;
  std::string interpreter;
};

LoadedImage loadedImage(const fs::path& path) {
  LoadedImage image;
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return {};
  Elf64_Addr low = ~Elf64_Addr{0};
  Elf64_Addr high = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(
        static_cast<std::streamoff>(header.e_phoff + i * sizeof(Elf64_Phdr)));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;
    if (segment.p_type == PT_LOAD) {
      low = std::min(low, segment.p_vaddr & ~Elf64_Addr{0xfff});
      high = std::max(high, (segment.p_vaddr + segment.p_memsz + 0xfff) &
                                ~Elf64_Addr{0xfff});
    } else if (segment.p_type == PT_INTERP) {
      const std::streampos here = file.tellg();
      std::string name(segment.p_filesz, '\0');
      file.seekg(static_cast<std::streamoff>(segment.p_offset));
      file.read(name.data(), static_cast<std::streamsize>(name.size()));
      image.interpreter = name.c_str();
      file.seekg(here);
    }
  }
  if (high > low) image.span = static_cast<long>(high - low);
  return image;
}

// The least address space in which the kernel can start `program` at all:
// its segments, its interpreter's and the first stack (the kernel's 128 KiB,
// with room for the arguments, the environment and the system's own few
// pages). Below it the kernel kills the process while it loads it, before
// any of its code runs.
long addressSpaceToStart(const fs::path& program) {
  const LoadedImage image = loadedImage(program);
  long needed = image.span + (192L << 10);
  if (!image.interpreter.empty()) {
    needed += loadedImage(image.interpreter).span;
  }
  return needed;
}

// From too little to load the program at all up to plenty, as `ulimit -v`
// sets it: every run ends with the page, or with an "Out of memory" report
// and status 7, or fails to load; it is never killed by a signal. The
// smallest limit is 1 MiB, or the least the kernel needs to start this
// build of the program where that is more (an instrumented one).
TEST(LittleMemoryTest, EveryLimitEndsWithThePageOrAReport) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space "
                    "limit";
  }
  const std::string startupReport = "\r\nOut of memory\r\n";
  constexpr long kStep = 128L << 10;
  const long toStart = addressSpaceToStart(feldorBinary());
  ASSERT_GT(toStart, 192L << 10) << "the program's segments were not read";
  const long smallest =
      std::max(1L << 20, (toStart + kStep - 1) / kStep * kStep);
  int converted = 0;
  int reported = 0;
  for (long limit = smallest; limit <= 16L << 20; limit += kStep) {
    SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
    TempDir dir;
    dir.write("BOOKMARK.HTM", workedExampleInput());
    ProgramOptions options;
    options.addressSpaceLimit = limit;

    const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

    ASSERT_EQ(result.termSignal, 0) << result.standardError;
    if (result.exitStatus == 0) {
      ++converted;
      expectPageOf(dir, workedExampleInput());
    } else if (result.exitStatus == kOutOfMemory) {
      ++reported;
      EXPECT_TRUE(result.standardOutput == startupReport ||
                  endsWithReport(result.standardOutput, "Out of memory"))
          << result.standardOutput;
    } else {
      // The dynamic loader could not map the program's libraries.
      EXPECT_EQ(result.exitStatus, 127);
      EXPECT_EQ(result.standardOutput, "");
    }
  }
  EXPECT_GT(converted, 0);
  EXPECT_GT(reported, 0) << "no limit fell between loading and converting";
}

}  // namespace
}  // namespace feldor
