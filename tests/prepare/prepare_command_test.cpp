// The command line of feldor-prepare, on strings in the place of the files
// and streams.
#include "prepare/prepare_command.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace feldor::prepare {
namespace {

// Runs runPrepareCommand in-process against a FakeIo that serves inputs from a map and collects
// what is written in strings, then compares the exit status, the names read and the error text. A
// table of CommandCase values drives the argument handling through one parameterized body, and the
// plain tests after it cover help, version, failed writes and notes. A test fills files and
// outputFails before the call, because the fake consults them during it, and looks at output,
// error and read afterwards. Each run builds its own FakeIo, so nothing carries over between
// cases.
class FakeIo final : public PrepareIo {
 public:
  // The transparent comparator std::less<> lets readAll look up a string_view without first
  // building a std::string.
  std::map<std::string, std::string, std::less<>> files;  // "-": stdin
  std::string output;
  std::string error;
  std::vector<std::string> read;
  bool outputFails = false;

  std::optional<std::string> readAll(std::string_view name,
                                     std::string& why) override {
    // Recorded before the lookup, so a read that fails is listed too: MissingFile expects
    // "missing.html" here along with status 1.
    read.emplace_back(name);
    const auto file = files.find(name);
    if (file == files.end()) {
      // This text reaches the user as the tail of the error line, after "cannot read
      // 'missing.html': ", so the expected strings depend on its wording.
      why = "No such file or directory";
      return std::nullopt;
    }
    return file->second;
  }
  bool writeOutput(std::string_view bytes, std::string& why) override {
    // A failing write returns before anything is appended, so output stays empty.
    if (outputFails) {
      why = "No space left on device";
      return false;
    }
    output += bytes;
    return true;
  }
  void writeError(std::string_view bytes) override { error += bytes; }
};

constexpr std::string_view kExport = "<DL><p><DT><A HREF=\"a\">A</A></DL>";

struct CommandCase {
  const char* name;
  std::vector<std::string_view> arguments;
  int status;
  std::vector<std::string> read;  // the names read, in order
  std::string error;              // standard error, exactly
  // When false with status 0, as for help, the table test leaves standard output unchecked.
  bool rewritten;                 // standard output is the rewritten export
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareCommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(PrepareCommandTest, ReadsWritesAndEndsAsAsked) {
  const CommandCase& c = GetParam();
  FakeIo io;
  io.files["-"] = std::string(kExport);
  io.files["new-export.html"] = std::string(kExport);
  // A name that looks like an option, there for the case that passes it after "--".
  io.files["-x"] = std::string(kExport);
  EXPECT_EQ(runPrepareCommand(c.arguments, io), c.status);
  EXPECT_EQ(io.read, c.read);
  EXPECT_EQ(io.error, c.error);
  if (c.rewritten) {
    // kExport holds no line break at all, so a "\r\n" after the link can only come from rewriting;
    // an export copied through unchanged would fail here.
    EXPECT_NE(io.output.find("<DT><A HREF=\"a\">A</A>\r\n"), std::string::npos);
  } else if (c.status != 0) {
    EXPECT_EQ(io.output, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, PrepareCommandTest,
    testing::Values(
        CommandCase{"NoneReadsStandardInput", {}, 0, {"-"}, "", true},
        CommandCase{"DashReadsStandardInput", {"-"}, 0, {"-"}, "", true},
        CommandCase{
            "AFile", {"new-export.html"}, 0, {"new-export.html"}, "", true},
        CommandCase{
            "DoubleDashEndsTheOptions", {"--", "-x"}, 0, {"-x"}, "", true},
        CommandCase{
            "HelpReadsNothing", {"--help", "missing"}, 0, {}, "", false},
        CommandCase{"UnknownOption",
                    {"--frobnicate"},
                    2,
                    {},
                    "feldor-prepare: unknown option '--frobnicate' "
                    "(feldor-prepare --help)\n",
                    false},
        CommandCase{"TwoExports",
                    {"a", "b"},
                    2,
                    {},
                    "feldor-prepare: one export at a time, not 2 "
                    "(feldor-prepare --help)\n",
                    false},
        CommandCase{"MissingFile",
                    {"missing.html"},
                    1,
                    {"missing.html"},
                    "feldor-prepare: cannot read 'missing.html': No such file "
                    "or directory\n",
                    false}),
    [](const testing::TestParamInfo<CommandCase>& tested) {
      // GoogleTest builds the test name from this, so names must be unique in the table and made
      // of letters and digits.
      return tested.param.name;
    });

TEST(PrepareCommandOutputTest, HelpAndVersionGoToStandardOutput) {
  for (const std::string_view option : {"--help", "-h", "--version"}) {
    FakeIo io;
    const std::vector<std::string_view> arguments = {option};
    EXPECT_EQ(runPrepareCommand(arguments, io), 0);
    EXPECT_EQ(io.output, option == "--version" ? prepareVersionText()
                                               : prepareUsageText());
    EXPECT_EQ(io.error, "");
  }
  EXPECT_EQ(prepareVersionText(), "feldor-prepare " FELDOR_VERSION "\n");
  const std::string usage = prepareUsageText();
  // Each pass takes one line: end is the index of its newline and the next line starts at end + 1.
  for (std::size_t start = 0, end; start < usage.size(); start = end + 1) {
    end = usage.find('\n', start);
    // Must stop the test here: with npos, end + 1 would wrap to 0 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

TEST(PrepareCommandOutputTest, AFailedWriteIsAnErrorAndNotesNameTheFile) {
  FakeIo io;
  io.outputFails = true;
  io.files["-"] = std::string(kExport);
  EXPECT_EQ(runPrepareCommand({}, io), 1);
  EXPECT_EQ(io.error,
            "feldor-prepare: cannot write standard output: No space left on "
            "device\n");

  FakeIo noted;
  noted.files["e.html"] = "<DL><p><DT><A>no address</A></DL>";
  const std::vector<std::string_view> arguments = {"e.html"};
  // A note goes to standard error but leaves the status at 0, unlike the failed write above.
  EXPECT_EQ(runPrepareCommand(arguments, noted), 0);
  EXPECT_EQ(noted.error,
            "feldor-prepare: e.html: line 1: a bookmark without an address "
            "is written with an empty one\n");
}

// Help and version that cannot be written end with status 1 and nothing
// more said; notes on an export read from standard input name no file.
TEST(PrepareCommandOutputTest, HelpThatCannotBeWrittenAndNotesOfStandardInput) {
  for (const std::string_view option : {"--help", "-h", "--version"}) {
    FakeIo io;
    io.outputFails = true;
    // The second argument names no file in the fake; read staying empty shows that it is not even
    // tried.
    const std::vector<std::string_view> arguments = {option, "missing"};
    EXPECT_EQ(runPrepareCommand(arguments, io), 1) << option;
    EXPECT_EQ(io.error, "");
    EXPECT_TRUE(io.read.empty());
  }
  const std::string withoutAddress = "<DL><p><DT><A>no address</A></DL>";
  for (const std::string_view name : {"-", ""}) {
    FakeIo io;
    io.files["-"] = withoutAddress;
    std::vector<std::string_view> arguments;
    // The empty name stands for passing no argument, so both ways of asking for standard input
    // must give the same note.
    if (!name.empty()) arguments.push_back(name);
    EXPECT_EQ(runPrepareCommand(arguments, io), 0);
    EXPECT_EQ(io.error,
              "feldor-prepare: line 1: a bookmark without an address is "
              "written with an empty one\n");
  }
}

}  // namespace
}  // namespace feldor::prepare
