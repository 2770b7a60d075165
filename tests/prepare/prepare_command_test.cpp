// The command line of feldor-prepare, over a seam of strings in the place
// of the files and streams: what it reads, where it writes, what it says
// and how it ends.
#include "prepare/prepare_command.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace feldor::prepare {
namespace {

// Files by name ("-" is standard input), read a few bytes at a time; an
// output that becomes its file only when committed.
class FakeIo final : public PrepareIo {
 public:
  std::map<std::string, std::string, std::less<>> files;
  std::string standardOutput;
  std::string standardError;
  // A name is recorded before it is looked up, so an export that does not exist is listed here
  // too.
  std::vector<std::string> opened;    // the exports opened, in order
  // Set only when openOutput succeeds with a file name. It stays empty for standard output and
  // after a refused opening, and write and commit choose their destination by it.
  std::optional<std::string> target;  // the file written, when one is
  bool outputIsTheExport = false;
  int failingRead = 0;  // the read that fails, counted from 1; 0: none
  bool outputFails = false;
  bool writeFails = false;
  bool commitFails = false;
  bool readRunsOutOfMemory = false;
  bool abandoned = false;
  bool committed = false;

  // The content is copied into reading_, so a commit to the same name, as in OutputFileInPlace,
  // cannot disturb what is still to be read.
  bool openExport(std::string_view name, std::string& error) override {
    opened.emplace_back(name);
    const auto file = files.find(name);
    if (file == files.end()) {
      error = "No such file or directory";
      return false;
    }
    reading_ = file->second;
    return true;
  }
  // Hands out at most seven bytes a call and takes them off the front of reading_. Tags are
  // thereby split between reads: the first read of kExport gives "<DL><p>", the next "<DT><H3".
  // Once reading_ is empty the count is 0, which is the end of the export, while nullopt means a
  // failure.
  std::optional<std::size_t> readExport(std::span<char> into,
                                        std::string& error) override {
    // The count goes up before the comparison, so the first read is number 1 and a failingRead of
    // 0 never matches.
    if (++reads_ == failingRead) {
      error = "Input/output error";
      return std::nullopt;
    }
    // The first read still succeeds, so memory runs out with part of the export already taken in,
    // and the exception has to be turned into a message and a status by runPrepareCommand.
    if (readRunsOutOfMemory && reads_ > 1) throw std::bad_alloc();
    const std::size_t count =
        std::min({into.size(), reading_.size(), std::size_t{7}});
    reading_.copy(into.data(), count);
    reading_.erase(0, count);
    return count;
  }
  bool outputIsExport() override { return outputIsTheExport; }
  bool openOutput(std::optional<std::string_view> file,
                  std::string& error) override {
    if (outputFails) {
      error = "Permission denied";
      return false;
    }
    if (file) target = std::string(*file);
    return true;
  }
  // Bytes for a file wait in pending_ until commit, but bytes for standard output show at once, as
  // a stream cannot take them back. A test that finds standardOutput empty therefore knows that
  // nothing was sent, not merely that nothing was committed.
  bool write(std::string_view bytes, std::string& error) override {
    // An empty write succeeds even when writes are set to fail, since there is nothing to store.
    if (writeFails && !bytes.empty()) {
      error = "No space left on device";
      return false;
    }
    (target ? pending_ : standardOutput) += bytes;
    return true;
  }
  // The file is replaced in one step, and only here. A failing commit returns before both
  // assignments, so committed stays false and the old content remains.
  bool commit(std::string& error) override {
    if (commitFails) {
      error = "Input/output error";
      return false;
    }
    committed = true;
    if (target) files[*target] = pending_;
    return true;
  }
  // Only notes the call. The named file needs no restoring, because pending_ has not reached it.
  void abandon() noexcept override { abandoned = true; }
  void writeError(std::string_view bytes) noexcept override {
    standardError += bytes;
  }

 private:
  std::string reading_;
  std::string pending_;
  int reads_ = 0;
};

// One bookmark in one folder, 63 characters without a line break: nine reads of seven bytes, then
// a read of none.
constexpr std::string_view kExport =
    "<DL><p><DT><H3>Tools</H3><DL><p><DT><A HREF=\"a\">A</A></DL></DL>";
// The bookmark of kExport as the prepared page holds it, with eight spaces before it and CR LF
// after it. The export has neither, so finding this text shows that the page was rewritten and not
// just copied.
constexpr std::string_view kLink = "        <DT><A HREF=\"a\">A</A>\r\n";

struct CommandCase {
  const char* name;
  std::vector<std::string_view> arguments;
  int status;
  // Empty for the usage errors and for help, which must end before an export is touched.
  std::vector<std::string> opened;  // the exports opened, in order
  std::string error;                // standard error, exactly
  std::optional<std::string> target;
  bool folderNames = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareCommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(PrepareCommandTest, ReadsWritesAndEndsAsAsked) {
  const CommandCase& c = GetParam();
  FakeIo io;
  // The names the cases read hold the same export, so one expectation fits them. "missing.html" is
  // left out on purpose, for the case that cannot open its export.
  for (const char* name : {"-", "new-export.html", "-x", "BOOKMARK.HTM"}) {
    io.files[name] = std::string(kExport);
  }
  EXPECT_EQ(runPrepareCommand(c.arguments, io), c.status);
  EXPECT_EQ(io.opened, c.opened);
  EXPECT_EQ(io.standardError, c.error);
  EXPECT_EQ(io.target, c.target);
  // If nothing was committed to a new name, the lookup creates an empty string, and the search for
  // kLink below then fails as it should.
  const std::string written =
      c.target ? io.files[*c.target] : io.standardOutput;
  // Help also ends with 0 but opens no export, so it is held to neither branch here; its text is
  // compared in HelpAndVersionGoToStandardOutput.
  if (c.status == 0 && c.opened.size() == 1) {
    EXPECT_NE(written.find(kLink), std::string::npos) << written;
    EXPECT_TRUE(io.committed);
  } else if (c.status != 0) {
    EXPECT_EQ(io.standardOutput, "");
  }
  if (c.opened.size() == 1 && c.status == 0) {
    // Two truths are compared: BOOKMARK.HTM keeps its content exactly when it is not the target.
    // With "-o BOOKMARK.HTM" both sides are false; with "page/BOOKMARK.HTM", or with no target at
    // all, both are true.
    EXPECT_EQ(io.files["BOOKMARK.HTM"] == std::string(kExport),
              c.target != "BOOKMARK.HTM");
  }
}

// Status 2 is for a command line that cannot be followed, and 1 for a run that started and failed.
// The message for "--output=" names '-o', as both spellings are one option. After "--", "-x" is a
// file name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PrepareCommandTest,
    testing::Values(
        CommandCase{"NoneReadsStandardInput", {}, 0, {"-"}, "", {}},
        CommandCase{"DashReadsStandardInput", {"-"}, 0, {"-"}, "", {}},
        CommandCase{
            "AFile", {"new-export.html"}, 0, {"new-export.html"}, "", {}},
        CommandCase{
            "DoubleDashEndsTheOptions", {"--", "-x"}, 0, {"-x"}, "", {}},
        CommandCase{"OutputFile",
                    {"-o", "BOOKMARK.HTM", "new-export.html"},
                    0,
                    {"new-export.html"},
                    "",
                    "BOOKMARK.HTM"},
        CommandCase{"OutputFileInPlace",
                    {"-o", "BOOKMARK.HTM", "BOOKMARK.HTM"},
                    0,
                    {"BOOKMARK.HTM"},
                    "",
                    "BOOKMARK.HTM"},
        CommandCase{"LongOutputOptionAfterTheExport",
                    {"new-export.html", "--output", "page/BOOKMARK.HTM"},
                    0,
                    {"new-export.html"},
                    "",
                    "page/BOOKMARK.HTM"},
        CommandCase{"OutputOptionWithItsValue",
                    {"--output=x.htm"},
                    0,
                    {"-"},
                    "",
                    "x.htm"},
        CommandCase{"Names", {"--names", "-"}, 0, {"-"}, "", {}, true},
        CommandCase{"HelpReadsNothing", {"--help", "missing"}, 0, {}, "", {}},
        CommandCase{"UnknownOption",
                    {"--frobnicate"},
                    2,
                    {},
                    "feldor-prepare: unknown option '--frobnicate' "
                    "(feldor-prepare --help)\n",
                    {}},
        CommandCase{"OutputWithoutItsFile",
                    {"new-export.html", "-o"},
                    2,
                    {},
                    "feldor-prepare: option '-o' needs a file name "
                    "(feldor-prepare --help)\n",
                    {}},
        CommandCase{"OutputOfAnEmptyName",
                    {"--output="},
                    2,
                    {},
                    "feldor-prepare: option '-o' needs a file name "
                    "(feldor-prepare --help)\n",
                    {}},
        CommandCase{"TwoExports",
                    {"a", "b"},
                    2,
                    {},
                    "feldor-prepare: one export at a time, not 2 "
                    "(feldor-prepare --help)\n",
                    {}},
        CommandCase{"MissingFile",
                    {"missing.html"},
                    1,
                    {"missing.html"},
                    "feldor-prepare: cannot read 'missing.html': No such file "
                    "or directory\n",
                    {}}),
    [](const testing::TestParamInfo<CommandCase>& tested) {
      // GoogleTest appends this to the test's name, so names have to be unique within the suite
      // and made of letters and digits.
      return tested.param.name;
    });

// Folder B lies in folder A. By default its heading carries the path, "A &rsaquo; B"; with --names
// it is "B". Searching from "FOLDED>" on keeps the short form from matching the end of the long
// one.
TEST(PrepareCommandOutputTest, NamesMakesEachHeadingTheFolderAlone) {
  for (const bool names : {false, true}) {
    FakeIo io;
    io.files["-"] =
        "<DL><p><DT><H3>A</H3><DL><p><DT><H3>B</H3><DL><p>"
        "<DT><A HREF=\"b\">b</A></DL></DL></DL>";
    std::vector<std::string_view> arguments;
    if (names) arguments.push_back("--names");
    EXPECT_EQ(runPrepareCommand(arguments, io), 0);
    EXPECT_NE(io.standardOutput.find(names ? "FOLDED>B</H3>"
                                           : "FOLDED>A &rsaquo; B</H3>"),
              std::string::npos)
        << io.standardOutput;
  }
}

TEST(PrepareCommandOutputTest, HelpAndVersionGoToStandardOutput) {
  for (const std::string_view option : {"--help", "-h", "--version"}) {
    FakeIo io;
    const std::vector<std::string_view> arguments = {option};
    EXPECT_EQ(runPrepareCommand(arguments, io), 0);
    EXPECT_EQ(io.standardOutput, option == "--version" ? prepareVersionText()
                                                       : prepareUsageText());
    EXPECT_EQ(io.standardError, "");
  }
  EXPECT_EQ(prepareVersionText(), "feldor-prepare " FELDOR_VERSION "\n");
  const std::string usage = prepareUsageText();
  for (std::size_t start = 0, end; start < usage.size(); start = end + 1) {
    end = usage.find('\n', start);
    // This has to stop the test: with npos, end + 1 wraps round to 0 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

// Help and version that cannot be written end with status 1 and nothing
// more said.
TEST(PrepareCommandOutputTest, HelpThatCannotBeWrittenEndsWithOne) {
  for (const std::string_view option : {"--help", "-h", "--version"}) {
    FakeIo io;
    io.writeFails = true;
    // "missing" is there to show that a request which fails to print does not fall through to
    // reading an export.
    const std::vector<std::string_view> arguments = {option, "missing"};
    EXPECT_EQ(runPrepareCommand(arguments, io), 1) << option;
    EXPECT_EQ(io.standardError, "");
    EXPECT_TRUE(io.opened.empty());
  }
}

// Every way a run fails: status 1, one line that says why, nothing
// committed, the output given up, and a file named by -o as it was.
struct FailureCase {
  const char* name;
  std::string exported;
  // A plain function pointer, so the lambdas of the cases cannot capture; they set up the FakeIo
  // they are given.
  void (*arrange)(FakeIo&);
  // Worded for a run that writes to standard output; the test adapts it for the run with -o.
  std::string error;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(PrepareFailureTest, SaysWhyAndLeavesTheFileAsItWas) {
  const FailureCase& c = GetParam();
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "-o BOOKMARK.HTM" : "standard output");
    FakeIo io;
    io.files["e.html"] = c.exported;
    io.files["BOOKMARK.HTM"] = "the old file";
    // Comes before the run and after the files are in place, so a case could change them as well
    // as the switches.
    c.arrange(io);
    std::vector<std::string_view> arguments = {"e.html"};
    if (toFile) arguments = {"-o", "BOOKMARK.HTM", "e.html"};
    std::string error = c.error;
    if (toFile) {
      // With -o the output is another file, so the cases about standard output being the export
      // have only their first pass.
      if (io.outputIsTheExport) continue;  // standard output is not used
      const std::size_t at = error.find("standard output");
      // 15 is the length of "standard output". Messages about reading or memory do not contain it
      // and are expected unchanged in both passes.
      if (at != std::string::npos) error.replace(at, 15, "'BOOKMARK.HTM'");
    }
    EXPECT_EQ(runPrepareCommand(arguments, io), 1);
    EXPECT_EQ(io.standardError, error);
    EXPECT_FALSE(io.committed);
    EXPECT_EQ(io.files["BOOKMARK.HTM"], "the old file");
    // An output file that was opened has to be abandoned. Where target is empty, the output was
    // standard output or was never opened, and no call is demanded.
    EXPECT_TRUE(io.abandoned || io.target == std::nullopt);
  }
}

// ReadFailsOnTheWay breaks off after three reads, 21 bytes into kExport, in the middle of a tag.
// An anchor without HREF and a link inside a comment do not count as bookmarks. An empty export
// gets a different message when standard output is that same file, because the redirection itself
// emptied it.
INSTANTIATE_TEST_SUITE_P(
    Failures, PrepareFailureTest,
    testing::Values(
        FailureCase{"ReadFailsAtTheStart", std::string(kExport),
                    [](FakeIo& io) { io.failingRead = 1; },
                    "feldor-prepare: cannot read 'e.html': Input/output "
                    "error\n"},
        FailureCase{"ReadFailsOnTheWay", std::string(kExport),
                    [](FakeIo& io) { io.failingRead = 4; },
                    "feldor-prepare: cannot read 'e.html': Input/output "
                    "error\n"},
        FailureCase{"OutputCannotBeOpened", std::string(kExport),
                    [](FakeIo& io) { io.outputFails = true; },
                    "feldor-prepare: cannot write standard output: Permission "
                    "denied\n"},
        FailureCase{"WriteFails", std::string(kExport),
                    [](FakeIo& io) { io.writeFails = true; },
                    "feldor-prepare: cannot write standard output: No space "
                    "left on device\n"},
        FailureCase{"CommitFails", std::string(kExport),
                    [](FakeIo& io) { io.commitFails = true; },
                    "feldor-prepare: cannot write standard output: "
                    "Input/output error\n"},
        FailureCase{"OutOfMemory", std::string(kExport),
                    [](FakeIo& io) { io.readRunsOutOfMemory = true; },
                    "feldor-prepare: out of memory\n"},
        FailureCase{"EmptyExport", "", [](FakeIo&) {},
                    "feldor-prepare: 'e.html' is empty: nothing to prepare\n"},
        FailureCase{"NoBookmarkAndNoFolder",
                    "<TITLE>Bookmarks</TITLE><DL><p><HR><DD>x<A NAME=a>a</A>"
                    "<!-- <DT><A HREF=\"x\">X</A> --></DL>",
                    [](FakeIo&) {},
                    "feldor-prepare: 'e.html' holds no bookmark and no "
                    "folder: nothing is written\n"},
        FailureCase{"StandardOutputIsTheExport", std::string(kExport),
                    [](FakeIo& io) { io.outputIsTheExport = true; },
                    "feldor-prepare: standard output is the export 'e.html' "
                    "itself; to prepare a file in place: feldor-prepare -o "
                    "e.html e.html\n"},
        FailureCase{"StandardOutputIsTheExportEmptied", "",
                    [](FakeIo& io) { io.outputIsTheExport = true; },
                    "feldor-prepare: standard output is the export 'e.html' "
                    "itself, which the shell emptied before anything could "
                    "be read; to prepare a file in place: feldor-prepare -o "
                    "e.html e.html\n"}),
    [](const testing::TestParamInfo<FailureCase>& tested) {
      return tested.param.name;
    });

// The notes follow a whole rewrite, each naming the export, or none when
// it came from standard input.
TEST(PrepareCommandOutputTest, NotesNameTheExportTheyAreOf) {
  const std::string exported =
      "<DL><p><DD>first\n<DT><A HREF=\"a\">A</A>\n<HR><DD>second</DL>";
  // The empty name stands for a run without arguments, which reads "-" just as the explicit dash
  // does.
  for (const std::string_view name : {"e.html", "-", ""}) {
    FakeIo io;
    io.files[std::string(name.empty() ? "-" : name)] = exported;
    std::vector<std::string_view> arguments;
    if (!name.empty()) arguments.push_back(name);
    EXPECT_EQ(runPrepareCommand(arguments, io), 0);
    const std::string lead =
        name == "e.html" ? "feldor-prepare: e.html: " : "feldor-prepare: ";
    EXPECT_EQ(io.standardError,
              lead +
                  "line 1: a description that follows no bookmark or folder "
                  "(but a separator, a list or a description) is left out; 1 "
                  "more description is left out (the last at line 3)\n");
  }
}

}  // namespace
}  // namespace feldor::prepare
