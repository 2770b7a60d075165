// The built program when the system calls under its files fail or are
// interrupted (support/posix/system_faults.h, preloaded into the run): the exit
// status, the report, the hint on standard error and what is left on disk.
// Each run is started as a shell starts it, in a temporary directory on the
// worked example, standard output to a pipe.
#include <gtest/gtest.h>

#include <string>

#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/expected_page.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::BinaryResult;
using testing_support::expectPageOf;
using testing_support::feldorBinary;
using testing_support::ProgramOptions;
using testing_support::runBinary;
using testing_support::TempDir;
using testing_support::workedExampleInput;

constexpr const char* kOldPage = "an older page, to be replaced\r\n";

enum class Page { Converted, Old, Missing };

struct FailureCase {
  const char* label;
  const char* plan;
  const char* inputName;  // where the example is put, or null for none
  bool pageExists;        // FELDOR.HTM holds kOldPage at the start
  int status;
  const char* report;  // the message of the last line, or null for none
  const char* hint;    // standard error holds this, or is empty when null
  Page page;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.label;
}

class SystemCallFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(SystemCallFailureTest, EndsAsItShould) {
  const FailureCase& c = GetParam();
  TempDir dir;
  if (c.inputName != nullptr) dir.write(c.inputName, workedExampleInput());
  if (c.pageExists) dir.write("FELDOR.HTM", kOldPage);
  ProgramOptions options;
  options.systemFaults = c.plan;
  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);

  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.termSignal, 0);
  if (c.report != nullptr) {
    EXPECT_TRUE(testing_support::maskedAddress(result.standardOutput)
                    .ends_with(testing_support::maskedReport(c.report)))
        << result.standardOutput;
  } else {
    TempDir plain;
    plain.write("BOOKMARK.HTM", workedExampleInput());
    EXPECT_EQ(result.standardOutput,
              runBinary(feldorBinary(), plain.path()).standardOutput);
  }
  if (c.hint != nullptr) {
    EXPECT_NE(result.standardError.find(c.hint), std::string::npos)
        << result.standardError;
  } else {
    EXPECT_EQ(result.standardError, "");
  }
  switch (c.page) {
    case Page::Converted:
      expectPageOf(dir, workedExampleInput());
      break;
    case Page::Old:
      EXPECT_EQ(dir.read("FELDOR.HTM"), kOldPage);
      break;
    case Page::Missing:
      EXPECT_FALSE(dir.exists("FELDOR.HTM"));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SystemCallFailureTest,
    testing::Values(
        // An interrupted call is made again and the run goes on as ever.
        FailureCase{"InterruptedOpen", "open:1:EINTR", "BOOKMARK.HTM", true, 0,
                    nullptr, nullptr, Page::Converted},
        FailureCase{"InterruptedRead", "read:1:EINTR", "BOOKMARK.HTM", true, 0,
                    nullptr, nullptr, Page::Converted},
        FailureCase{"InterruptedWrites",
                    "write:1:EINTR,write:2:EINTR,write:4:EINTR", "BOOKMARK.HTM",
                    true, 0, nullptr, nullptr, Page::Converted},
        FailureCase{"InterruptedFlock", "flock:1:EINTR", "BOOKMARK.HTM", true,
                    0, nullptr, nullptr, Page::Converted},
        FailureCase{"InterruptedRecordLock", "fcntl:F_OFD_SETLK:1:EINTR",
                    "BOOKMARK.HTM", true, 0, nullptr, nullptr, Page::Converted},
        FailureCase{"InterruptedCut", "ftruncate:1:EINTR", "BOOKMARK.HTM", true,
                    0, nullptr, nullptr, Page::Converted},
        // On Linux an interrupted close has closed: no close is failed.
        FailureCase{"InterruptedCloses", "close:1+:EINTR", "BOOKMARK.HTM",
                    false, 0, nullptr, nullptr, Page::Converted},
        // Not knowing what the input is, it is read as it comes.
        FailureCase{"InputOfUnknownKind", "fstat:1:EIO", "BOOKMARK.HTM", false,
                    0, nullptr, nullptr, Page::Converted},
        // The page cannot be cut: nothing of it is lost.
        FailureCase{"PageCutFails", "ftruncate:1:EIO", "BOOKMARK.HTM", true,
                    kDeviceIoError, "Device I/O error",
                    "feldor: cannot write FELDOR.HTM: Input/output error",
                    Page::Old},
        FailureCase{"PageOfUnknownKind", "fstat:1+:EIO", "BOOKMARK.HTM", true,
                    kDeviceIoError, "Device I/O error",
                    "feldor: cannot write FELDOR.HTM: Input/output error",
                    Page::Old},
        FailureCase{"PageCutOnFullDisk", "ftruncate:1:ENOSPC", "BOOKMARK.HTM",
                    true, kDiskFull, "Disk full", "FELDOR.HTM", Page::Old},
        // A close that fails at the end, after every byte was handed over.
        FailureCase{"InputCloseFails", "close:2:EIO", "BOOKMARK.HTM", false,
                    kDeviceIoError, "Device I/O error",
                    "feldor: cannot close BOOKMARK.HTM: Input/output error",
                    Page::Converted},
        FailureCase{"PageCloseFails", "close:3:EIO", "BOOKMARK.HTM", false,
                    kDeviceIoError, "Device I/O error",
                    "feldor: cannot close FELDOR.HTM: Input/output error",
                    Page::Converted},
        // Where the run was is not known: the hint says so in words.
        FailureCase{"DirectoryUnknown", "getcwd:1+:EACCES", nullptr, false,
                    kFileNotFound, "File not found",
                    "there is no BOOKMARK.HTM (in any letter case) in the "
                    "current directory;",
                    Page::Missing},
        // The directory cannot be listed: the input in another letter case
        // is not found, and the hint says why.
        FailureCase{"DirectoryUnlisted", "opendir:1:EIO", "bookmark.htm", false,
                    kFileNotFound, "File not found",
                    "there is no file named BOOKMARK.HTM in ", Page::Missing},
        FailureCase{"DirectoryUnreadable", "opendir:1:EACCES", "bookmark.htm",
                    false, kFileNotFound, "File not found",
                    ", and the folder could not be read to look for one in "
                    "another letter case: Permission denied; name your "
                    "bookmark file BOOKMARK.HTM, or let feldor read the "
                    "folder\n",
                    Page::Missing},
        // The page's kind cannot be told (the third fstat: the input's
        // kind, its stamp, the page's): it is written without its locks,
        // and a line says so.
        FailureCase{"PageKindUntold", "fstat:3:EIO", "BOOKMARK.HTM", true, 0,
                    nullptr,
                    "feldor: FELDOR.HTM was written without the locks that "
                    "keep another run from writing it at the same time: what "
                    "kind of file it is could not be told (Input/output "
                    "error)\n",
                    Page::Converted}),
    [](const auto& tested) { return std::string(tested.param.label); });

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

// No memory at the start: the reserve kept for the end, the console's
// buffer, or any memory at all. The run ends before it opens a file, with
// the message alone (no cursor and no address follow it).
class StartWithoutMemoryTest : public testing::TestWithParam<const char*> {};

TEST_P(StartWithoutMemoryTest, EndsWithTheShortReport) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "allocations under the address sanitizer are its own";
  }
  TempDir dir;
  dir.write("BOOKMARK.HTM", workedExampleInput());
  ProgramOptions options;
  options.systemFaults = GetParam();
  const BinaryResult result = runBinary(feldorBinary(), dir.path(), options);
  EXPECT_EQ(result.exitStatus, kOutOfMemory);
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.standardOutput, "\r\nOut of memory\r\n");
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(dir.exists("FELDOR.HTM"));
}

std::string allocationName(const testing::TestParamInfo<const char*>& tested) {
  const char* const names[] = {"Reserve", "ConsoleBuffer", "Any"};
  return names[tested.index];
}

INSTANTIATE_TEST_SUITE_P(Allocations, StartWithoutMemoryTest,
                         testing::Values("malloc:65536:1:ENOMEM",
                                         "malloc:16656:1:ENOMEM",
                                         "malloc:1+:ENOMEM"),
                         allocationName);

}  // namespace
}  // namespace feldor
