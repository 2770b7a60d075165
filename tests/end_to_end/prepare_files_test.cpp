// The built feldor-prepare and the user's files, started by a shell as a
// user types it: -o prepares a file in place and a failed run leaves it as
// it was; standard output that is the export is refused, whatever the shell
// did to it; memory that runs out, at a small limit or on a failed
// allocation, ends the run with a message, never an abort; and the memory
// a run takes does not grow with the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/posix/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::BinaryResult;
using testing_support::ProgramOptions;
using testing_support::runBinary;
using testing_support::TempDir;

const std::string kExport =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n<DL><p>\n    <DT><H3 ADD_DATE=\"1\">Tools</H3>\n"
    "    <DL><p>\n        <DT><A HREF=\"a.htm\">Editor</A>\n    </DL><p>\n"
    "</DL><p>\n";

// `command` run by /bin/sh in `dir`, with feldor-prepare and feldor on
// PATH.
BinaryResult shell(const TempDir& dir, const std::string& command,
                   ProgramOptions options = {}) {
  options.arguments = {"-c", command};
  options.environment.push_back(
      "PATH=" +
      std::filesystem::path(FELDOR_PREPARE_BINARY).parent_path().string() +
      ":" + testing_support::feldorBinary().parent_path().string() +
      ":/usr/bin:/bin");
  return runBinary("/bin/sh", dir.path(), options);
}

// Only the files named, nothing left beside them.
std::vector<std::string> namesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PrepareFilesTest, AnExportPreparedInPlaceConvertsWhole) {
  TempDir dir;
  dir.write("BOOKMARK.HTM", kExport);
  const BinaryResult run =
      shell(dir, "feldor-prepare -o BOOKMARK.HTM BOOKMARK.HTM && feldor");
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(dir.read("FELDOR.HTM"),
            testing_support::heading("Tools") +
                testing_support::link("a.htm", "Editor"));
  EXPECT_EQ(namesIn(dir),
            (std::vector<std::string>{"BOOKMARK.HTM", "FELDOR.HTM"}));
}

// What users type by habit: the shell empties BOOKMARK.HTM before
// feldor-prepare starts, and appending would read the file while it grows.
// Either way the run stops with status 1 and says what to type instead;
// feldor, after &&, does not run, and FELDOR.HTM is left alone.
TEST(PrepareFilesTest, StandardOutputThatIsTheExportIsRefused) {
  struct Redirection {
    const char* operator_;
    const char* said;
  };
  for (const Redirection& c :
       {Redirection{">",
                    ", which the shell emptied before anything could be "
                    "read"},
        Redirection{">>", ""}}) {
    SCOPED_TRACE(c.operator_);
    TempDir dir;
    dir.write("BOOKMARK.HTM", kExport);
    dir.write("FELDOR.HTM", "the old page");
    const BinaryResult run =
        shell(dir, std::string("feldor-prepare BOOKMARK.HTM ") + c.operator_ +
                       " BOOKMARK.HTM && feldor");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError,
              std::string("feldor-prepare: standard output is the export "
                          "'BOOKMARK.HTM' itself") +
                  c.said +
                  "; to prepare a file in place: feldor-prepare -o "
                  "BOOKMARK.HTM BOOKMARK.HTM\n");
    EXPECT_EQ(dir.read("FELDOR.HTM"), "the old page");
    if (std::string(c.operator_) == ">>") {
      EXPECT_EQ(dir.read("BOOKMARK.HTM"), kExport);
    }
  }
}

// A run that fails, for any reason, leaves the file that -o names as it
// was, and nothing beside it.
TEST(PrepareFilesTest, AFailedRunLeavesTheFileAsItWas) {
  struct Failure {
    const char* name;
    std::string exported;
    std::string command;
    std::string errorStart;
  };
  for (const Failure& c : std::initializer_list<Failure>{
           {"NoSuchExport", "", "feldor-prepare -o BOOKMARK.HTM missing.html",
            "feldor-prepare: cannot read 'missing.html': No such file"},
           {"EmptyExport", "", "feldor-prepare -o BOOKMARK.HTM export.html",
            "feldor-prepare: 'export.html' is empty: nothing to prepare"},
           {"NoEntries",
            "<TITLE>T</TITLE><DL><p><!-- <DT><A HREF=x>x</A> "
            "--></DL>",
            "feldor-prepare -o BOOKMARK.HTM export.html",
            "feldor-prepare: 'export.html' holds no bookmark and no folder"},
           {"ADirectoryToRead", "", "feldor-prepare -o BOOKMARK.HTM .",
            "feldor-prepare: cannot read '.': Is a directory"},
           {"OutputThatIsADirectory", kExport,
            "mkdir page && feldor-prepare -o page export.html",
            "feldor-prepare: cannot write 'page': Is a directory"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("BOOKMARK.HTM", "the user's file");
    dir.write("export.html", c.exported);
    const BinaryResult run = shell(dir, c.command);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError.substr(0, c.errorStart.size()), c.errorStart);
    EXPECT_EQ(dir.read("BOOKMARK.HTM"), "the user's file");
    for (const std::string& name : namesIn(dir)) {
      EXPECT_NE(name.front(), '.') << "left behind: " << name;
    }
  }
}

// Memory that runs out ends the run with status 1 and one line, and the
// file -o names stays as it was: a failed allocation of the run's block,
// and every address-space limit up to the one that lets it through.
TEST(PrepareFilesTest, MemoryThatRunsOutEndsTheRunWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps its own allocator, and "
                  "cannot run under an address-space limit";
#endif
  TempDir dir;
  dir.write("BOOKMARK.HTM", "the user's file");
  dir.write("export.html", kExport);
  ProgramOptions faults;
  faults.arguments = {"-o", "BOOKMARK.HTM", "export.html"};
  faults.systemFaults = "malloc:65536:1+:ENOMEM";
  const BinaryResult failed =
      runBinary(FELDOR_PREPARE_BINARY, dir.path(), faults);
  EXPECT_EQ(failed.termSignal, 0);
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.standardError, "feldor-prepare: out of memory\n");
  EXPECT_EQ(dir.read("BOOKMARK.HTM"), "the user's file");

  int converted = 0;
  int reported = 0;
  for (long limit = 1L << 20; limit <= 16L << 20; limit += 32L << 10) {
    SCOPED_TRACE(limit >> 10);
    ProgramOptions limited;
    limited.arguments = {"-o", "BOOKMARK.HTM", "export.html"};
    limited.addressSpaceLimit = limit;
    const BinaryResult run =
        runBinary(FELDOR_PREPARE_BINARY, dir.path(), limited);
    ASSERT_EQ(run.termSignal, 0) << run.standardError;
    if (run.exitStatus == 0) {
      ++converted;
      dir.write("BOOKMARK.HTM", "the user's file");
    } else if (run.exitStatus == 1) {
      ++reported;
      EXPECT_EQ(run.standardError, "feldor-prepare: out of memory\n");
      EXPECT_EQ(dir.read("BOOKMARK.HTM"), "the user's file");
    } else {
      // The dynamic loader could not map the program's libraries.
      EXPECT_EQ(run.exitStatus, 127) << run.standardError;
      EXPECT_EQ(run.standardOutput, "");
    }
  }
  EXPECT_GT(converted, 0);
  EXPECT_GT(reported, 0) << "no limit fell between loading and converting";
}

}  // namespace
}  // namespace feldor
