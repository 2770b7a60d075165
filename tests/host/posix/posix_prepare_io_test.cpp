// feldor-prepare's seam over POSIX, on real files in a temporary
// directory: the file named by -o changes only when the rewrite is made
// whole, keeps its permissions, and nothing is left behind when the output
// is given up or a signal ends the run; interrupted calls go on and failed
// ones say why.
#include "host/posix/posix_prepare_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/posix/system_faults.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

namespace fs = std::filesystem;
using testing_support::systemFaults;
using testing_support::TempDir;

class PosixPrepareIoTest : public testing_support::SystemFaultsTest {
 protected:
  // The names in the directory, the file itself left out.
  std::vector<std::string> others(std::string_view file) const {
    // Directory iteration lists dot files too, which matters because the temporary file's name
    // starts with a dot. Subdirectories are listed but not entered. An empty `file` matches no
    // entry, so others("") lists everything.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != file) names.push_back(name);
    }
    return names;
  }

  std::string path(std::string_view name) const {
    return (dir_ / name).string();
  }

  // GoogleTest builds a new fixture for each test, so names left by one test cannot upset
  // another's count.
  TempDir dir_;
};

TEST_F(PosixPrepareIoTest, TheFileChangesOnlyWhenTheOutputIsCommitted) {
  dir_.write("BOOKMARK.HTM", "the old file");
  ::chmod(path("BOOKMARK.HTM").c_str(), 0640);
  std::string error;
  {
    // The block ends the object's life before the last checks, so they also show that destruction
    // after a commit does not undo it.
    PosixPrepareIo io;
    ASSERT_TRUE(io.openOutput(path("BOOKMARK.HTM"), error)) << error;
    ASSERT_TRUE(io.write("the new", error));
    ASSERT_TRUE(io.write(" file", error));
    EXPECT_EQ(dir_.read("BOOKMARK.HTM"), "the old file");
    const std::vector<std::string> beside = others("BOOKMARK.HTM");
    // Fatal on failure, because front() on an empty vector is undefined.
    ASSERT_EQ(beside.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; what follows
    // the second dot is left open.
    EXPECT_EQ(beside.front().rfind(".BOOKMARK.HTM.", 0), 0u) << beside.front();
    ASSERT_TRUE(io.commit(error)) << error;
  }
  EXPECT_EQ(dir_.read("BOOKMARK.HTM"), "the new file");
  EXPECT_TRUE(others("BOOKMARK.HTM").empty());
  struct stat status {};
  ASSERT_EQ(stat(path("BOOKMARK.HTM").c_str(), &status), 0);
  // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
  // bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(PosixPrepareIoTest, ANewFileTakesThePermissionsTheUmaskLeaves) {
  // A mask of 027 turns the usual 0666 for new files into 0640. The mask belongs to the whole
  // process, so the earlier one is kept and put back below.
  const mode_t mask = umask(027);
  std::string error;
  {
    PosixPrepareIo io;
    ASSERT_TRUE(io.openOutput(path("new.htm"), error)) << error;
    ASSERT_TRUE(io.write("x", error));
    ASSERT_TRUE(io.commit(error)) << error;
  }
  umask(mask);
  struct stat status {};
  ASSERT_EQ(stat(path("new.htm").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(PosixPrepareIoTest, AnOutputGivenUpLeavesNothingBehind) {
  dir_.write("BOOKMARK.HTM", "the old file");
  std::string error;
  // The first pass gives up through abandon() and then destroys the object; the second relies on
  // the destructor alone.
  for (const bool explicitly : {true, false}) {
    {
      PosixPrepareIo io;
      ASSERT_TRUE(io.openOutput(path("BOOKMARK.HTM"), error));
      ASSERT_TRUE(io.write("half", error));
      if (explicitly) io.abandon();
    }
    EXPECT_EQ(dir_.read("BOOKMARK.HTM"), "the old file");
    EXPECT_TRUE(others("BOOKMARK.HTM").empty());
  }
}

TEST_F(PosixPrepareIoTest, OutputsThatCannotBeOpenedSayWhy) {
  fs::create_directory(dir_ / "folder");
  std::string error;
  PosixPrepareIo io;
  EXPECT_FALSE(io.openOutput(path("folder"), error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(io.openOutput(path("missing/BOOKMARK.HTM"), error));
  EXPECT_EQ(error, "No such file or directory");
  // The one entry is "folder" itself, so neither failed open left a temporary file.
  EXPECT_TRUE(others("").size() == 1);
}

// A failed close (the last chance for a write to report) is a failed
// commit: the file named stays as it was.
TEST_F(PosixPrepareIoTest, ACommitThatFailsLeavesTheFileAsItWas) {
  dir_.write("BOOKMARK.HTM", "the old file");
  std::string error;
  PosixPrepareIo io;
  ASSERT_TRUE(io.openOutput(path("BOOKMARK.HTM"), error));
  ASSERT_TRUE(io.write("new", error));
  // Planned only after the open and the write, so that the failure falls on the close made within
  // commit().
  systemFaults().plan("close", 1, EIO);
  EXPECT_FALSE(io.commit(error));
  systemFaults().clear();
  EXPECT_EQ(error, "Input/output error");
  EXPECT_EQ(dir_.read("BOOKMARK.HTM"), "the old file");
  // `io` is still alive here, so the failed commit itself removed the temporary file, not the
  // destructor.
  EXPECT_TRUE(others("BOOKMARK.HTM").empty());
}

TEST_F(PosixPrepareIoTest, ReadsAndWritesGoOnWhenInterruptedAndSayWhyTheyFail) {
  dir_.write("export.html", "bookmarks");
  std::string error;
  PosixPrepareIo io;
  ASSERT_TRUE(io.openExport(path("export.html"), error));
  char block[64];
  systemFaults().plan("read", 1, EINTR);
  // The interrupted read is made again within the same call, which returns all 9 bytes of
  // "bookmarks".
  EXPECT_EQ(io.readExport(block, error), 9u);
  systemFaults().plan("read", 1, EIO);
  EXPECT_EQ(io.readExport(block, error), std::nullopt);
  EXPECT_EQ(error, "Input/output error");
  systemFaults().clear();

  ASSERT_TRUE(io.openOutput(path("out.htm"), error));
  systemFaults().plan("write", 1, EINTR);
  EXPECT_TRUE(io.write("whole", error));
  systemFaults().plan("write", 1, ENOSPC);
  EXPECT_FALSE(io.write("lost", error));
  EXPECT_EQ(error, "No space left on device");
  systemFaults().clear();
  // A failed write does not make the commit fail: the file gets what was written before it, so
  // callers must heed write()'s result.
  ASSERT_TRUE(io.commit(error));
  EXPECT_EQ(dir_.read("out.htm"), "whole");

  EXPECT_FALSE(io.openExport(path("missing.html"), error));
  EXPECT_EQ(error, "No such file or directory");
  // POSIX lets a directory be opened for reading, so the refusal must come from openExport() and
  // not wait for the first read.
  EXPECT_FALSE(io.openExport(dir_.path().string(), error));
  EXPECT_EQ(error, "Is a directory");
}

// A run that a signal ends takes its temporary file with it; a signal set
// to be ignored when the run started stays ignored.
TEST_F(PosixPrepareIoTest, ASignalThatEndsTheRunRemovesTheTemporaryFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only by signal or _exit(), which runs no destructors: the parent's fixture
    // stays untouched, and `io` cannot tidy up in the signal's place. Status 3 means the open
    // failed, 4 that the signal did not end the run.
    if (child == 0) {
      PosixPrepareIo io;
      std::string error;
      if (!io.openOutput(path("BOOKMARK.HTM"), error)) _exit(3);
      raise(signal);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must die of the signal itself; a handler that cleaned up and then called exit()
    // would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    // The output was never committed, so not even BOOKMARK.HTM may exist.
    EXPECT_TRUE(others("").empty());
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set before `io` exists, so that opening the output finds the signal already ignored. The
    // child then outlives raise() and exits with 0 once the commit succeeds, or 5 if it fails.
    std::signal(SIGTERM, SIG_IGN);
    PosixPrepareIo io;
    std::string error;
    if (!io.openOutput(path("BOOKMARK.HTM"), error)) _exit(3);
    raise(SIGTERM);
    _exit(io.commit(error) ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(dir_.exists("BOOKMARK.HTM"));
}

}  // namespace
}  // namespace feldor
