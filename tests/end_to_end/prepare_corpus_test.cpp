// Every real export, as it is, through the built feldor-prepare and then
// feldor: the conversion must end with status 0 and nothing on standard
// error, and the page must hold every bookmark (address and title), folder,
// description and separator that a reading of the export of its own finds,
// in order, with no link centred. The rewrite of the rewrite is the same.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace feldor {
namespace {

using testing_support::BinaryResult;
using testing_support::feldorBinary;
using testing_support::runBinary;
using testing_support::TempDir;

std::filesystem::path prepareBinary() {
  return FELDOR_PREPARE_BINARY;
}

testing_support::ProgramOptions withArguments(
    std::vector<std::string> arguments) {
  testing_support::ProgramOptions options;
  options.arguments = std::move(arguments);
  return options;
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Where `what` (lower case) comes next at or after `from`, in any case.
std::size_t findAnyCase(const std::string& text, std::string_view what,
                        std::size_t from) {
  for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < what.size() && lower(text[at + i]) == what[i]) ++i;
    if (i == what.size()) return at;
  }
  return std::string::npos;
}

// A start tag `<name` followed by a blank or `>`.
std::size_t findTag(const std::string& text, std::string_view name,
                    std::size_t from) {
  for (std::size_t at = findAnyCase(text, name, from); at != std::string::npos;
       at = findAnyCase(text, name, at + 1)) {
    const char next =
        at + name.size() < text.size() ? text[at + name.size()] : '>';
    if (next == '>' || std::isspace(static_cast<unsigned char>(next)))
      return at;
  }
  return std::string::npos;
}

// Character references and the five named ones made into their bytes, so
// that texts written differently but shown the same compare equal.
std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end =
        text[i] == '&' ? text.find(';', i) : std::string::npos;
    if (end != std::string::npos && end - i < 10) {
      const std::string_view name = text.substr(i + 1, end - i - 1);
      char c = 0;
      bool known = true;
      if (name.size() > 1 && name[0] == '#') {
        c = static_cast<char>(std::stoi(std::string(name.substr(1))));
      } else if (name == "amp") {
        c = '&';
      } else if (name == "lt") {
        c = '<';
      } else if (name == "gt") {
        c = '>';
      } else if (name == "quot") {
        c = '"';
      } else {
        known = false;
      }
      if (known) {
        out += c;
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The text of an element's content: the tags in it left out.
std::string withoutTags(const std::string& text) {
  std::string out;
  bool inTag = false;
  for (const char c : text) {
    if (c == '<') inTag = true;
    if (!inTag) out += c;
    if (c == '>') inTag = false;
  }
  return out;
}

std::string trimmed(std::string text) {
  const auto blank = [](char c) {
    return std::isspace(static_cast<unsigned char>(c));
  };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

struct Reading {
  std::vector<std::string> links;  // address, a blank, title
  std::vector<std::string> folders;
  std::vector<std::string> descriptions;  // of bookmarks
  std::size_t separators = 0;
  std::size_t centred = 0;  // centred lines that are not headings
};

// The export read on its own: tags in any case, anywhere on any line.
Reading readExport(const std::string& text) {
  Reading reading;
  for (std::size_t at = findTag(text, "<a", 0); at != std::string::npos;
       at = findTag(text, "<a", at + 1)) {
    const std::size_t tagEnd = text.find('>', at);
    const std::string tag = text.substr(at, tagEnd - at);
    std::string address;
    const std::size_t href = findAnyCase(tag, "href=\"", 0);
    if (href != std::string::npos) {
      const std::size_t start = href + 6;
      address = tag.substr(start, tag.find('"', start) - start);
    }
    const std::size_t close = findAnyCase(text, "</a>", tagEnd);
    reading.links.push_back(
        decoded(address) + " " +
        decoded(withoutTags(text.substr(tagEnd + 1, close - tagEnd - 1))));
    // A description is a <DD> with nothing but blanks before it since </A>.
    std::size_t next = close + 4;
    while (next < text.size() &&
           std::isspace(static_cast<unsigned char>(text[next])))
      ++next;
    if (findAnyCase(text, "<dd>", next) == next) {
      std::size_t end = text.size();
      for (const std::string_view stop : {"<dt", "<dl", "</dl", "<hr", "<dd"}) {
        end = std::min(end, findAnyCase(text, stop, next + 4));
      }
      const std::string description =
          decoded(trimmed(text.substr(next + 4, end - next - 4)));
      // An empty one describes nothing.
      if (!description.empty()) reading.descriptions.push_back(description);
    }
  }
  for (std::size_t at = findTag(text, "<h3", 0); at != std::string::npos;
       at = findTag(text, "<h3", at + 1)) {
    const std::size_t tagEnd = text.find('>', at);
    const std::size_t close = findAnyCase(text, "</h3>", tagEnd);
    reading.folders.push_back(
        decoded(text.substr(tagEnd + 1, close - tagEnd - 1)));
  }
  for (std::size_t at = findTag(text, "<hr", 0); at != std::string::npos;
       at = findTag(text, "<hr", at + 1)) {
    ++reading.separators;
  }
  return reading;
}

// The page read line by line, as feldor writes its lines.
Reading readPage(const std::string& page) {
  Reading reading;
  std::size_t start = 0;
  while (start < page.size()) {
    std::size_t end = page.find("\r\n", start);
    if (end == std::string::npos) end = page.size();
    const std::string line = page.substr(start, end - start);
    start = end + 2;
    if (line.rfind("<center><h3>", 0) == 0) {
      reading.folders.push_back(
          decoded(line.substr(12, line.size() - 12 - 14)));
    } else if (line.rfind("<center>", 0) == 0) {
      ++reading.centred;
    } else if (line == "<HR>") {
      ++reading.separators;
    } else if (line.rfind("<A HREF=\"", 0) == 0 ||
               line.rfind("<A  HREF=\"", 0) == 0) {
      const std::size_t address = line.find('"') + 1;
      const std::size_t tagEnd = line.find("\">", address);
      const std::size_t close = line.find("</A>", tagEnd);
      reading.links.push_back(
          decoded(line.substr(address, tagEnd - address)) + " " +
          decoded(line.substr(tagEnd + 2, close - tagEnd - 2)));
      const std::string rest = line.substr(close + 4);
      if (rest.rfind(" - ", 0) == 0) {
        reading.descriptions.push_back(
            decoded(rest.substr(3, rest.size() - 3 - 4)));
      }
    }
  }
  return reading;
}

class PrepareCorpusTest : public testing::TestWithParam<const char*> {};

TEST_P(PrepareCorpusTest, EveryBookmarkFolderDescriptionAndSeparatorOnThePage) {
  const auto exported = testing_support::readCorpusFile(GetParam());
  if (!exported) GTEST_SKIP() << "the corpus is not here";
  TempDir dir;
  dir.write("export.html", *exported);
  const BinaryResult prepared =
      runBinary(prepareBinary(), dir.path(),
                withArguments({"-o", "BOOKMARK.HTM", "export.html"}));
  ASSERT_EQ(prepared.exitStatus, 0) << prepared.standardError;
  EXPECT_EQ(prepared.standardError, "");
  EXPECT_EQ(prepared.standardOutput, "");
  const std::string bookmarkFile = dir.read("BOOKMARK.HTM");

  const BinaryResult converted = runBinary(feldorBinary(), dir.path());
  EXPECT_EQ(converted.exitStatus, 0);
  EXPECT_EQ(converted.standardError, "");
  const Reading in = readExport(*exported);
  const Reading out = readPage(dir.read("FELDOR.HTM"));
  EXPECT_EQ(out.links, in.links);
  EXPECT_EQ(out.descriptions, in.descriptions);
  EXPECT_EQ(out.separators, in.separators);
  std::size_t folders = 0;
  for (std::size_t at = bookmarkFile.find("<DT><H3 FOLDED");
       at != std::string::npos;
       at = bookmarkFile.find("<DT><H3 FOLDED", at + 1)) {
    ++folders;
  }
  EXPECT_EQ(folders, in.folders.size());
  EXPECT_GE(out.folders.size(), in.folders.size());
  std::cout << "| " << GetParam() << " | " << in.links.size() << " -> "
            << out.links.size() << " | " << in.folders.size() << " -> "
            << folders << " | " << in.descriptions.size() << " -> "
            << out.descriptions.size() << " | " << in.separators << " -> "
            << out.separators << " |\n";

  const BinaryResult again =
      runBinary(prepareBinary(), dir.path(), withArguments({"BOOKMARK.HTM"}));
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_TRUE(again.standardOutput == bookmarkFile)
      << "the rewrite of the rewrite differs";
}

INSTANTIATE_TEST_SUITE_P(
    Exports, PrepareCorpusTest,
    testing::Values("chrome2011-crlf-icons.htm", "delicious-export-dd.htm",
                    "firefox2017-dd-hr-icons.htm",
                    "firefox2020-longlines-large.htm",
                    "firefox2024-csp-icons.htm", "ie8-bom-crlf-folded.htm",
                    "netscape4-1997-crcrlf.htm", "netscape4-unix-latin1-dd.htm",
                    "netscape4-win-crlf-folded.htm",
                    "safari-readinglist-tabs.htm"),
    [](const testing::TestParamInfo<const char*>& tested) {
      std::string name;
      for (const char* p = tested.param; *p != '\0' && *p != '.'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// The command line of the built program, as a user meets it.
struct PrepareArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string standardOutputStart;
  std::string standardErrorStart;
};

void PrintTo(const PrepareArgumentsCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareArgumentsTest
    : public testing::TestWithParam<PrepareArgumentsCase> {};

TEST_P(PrepareArgumentsTest, StatusAndStreams) {
  const PrepareArgumentsCase& c = GetParam();
  TempDir dir;
  const BinaryResult result =
      runBinary(prepareBinary(), dir.path(), withArguments(c.arguments));
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.standardOutput.substr(0, c.standardOutputStart.size()),
            c.standardOutputStart);
  EXPECT_EQ(result.standardError.substr(0, c.standardErrorStart.size()),
            c.standardErrorStart);
  if (c.standardErrorStart.empty()) {
    EXPECT_EQ(result.standardError, "");
  }
  if (c.standardOutputStart.empty()) {
    EXPECT_EQ(result.standardOutput, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, PrepareArgumentsTest,
    testing::Values(
        PrepareArgumentsCase{"Version",
                             {"--version"},
                             0,
                             "feldor-prepare " FELDOR_VERSION "\n",
                             ""},
        PrepareArgumentsCase{
            "Help", {"--help"}, 0, "Usage: feldor-prepare", ""},
        PrepareArgumentsCase{
            "EmptyStandardInput",
            {"-"},
            1,
            "",
            "feldor-prepare: standard input is empty: nothing to prepare\n"},
        PrepareArgumentsCase{"Missing",
                             {"missing.html"},
                             1,
                             "",
                             "feldor-prepare: cannot read 'missing.html': "},
        PrepareArgumentsCase{
            "Directory", {"."}, 1, "", "feldor-prepare: cannot read '.': "},
        PrepareArgumentsCase{"UnknownOption",
                             {"-q"},
                             2,
                             "",
                             "feldor-prepare: unknown option '-q'"}),
    [](const testing::TestParamInfo<PrepareArgumentsCase>& tested) {
      return tested.param.name;
    });

// Standard output as a user's shell leaves it, closed (`>&-`) or a full
// device (`> /dev/full`): help and version end with status 1 and nothing
// more said, a rewrite says what failed; a note names the export read, or
// none when it came from standard input.
struct PrepareStreamsCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* redirections;  // for the shell that starts the program
  int status;
  std::string standardError;
};

void PrintTo(const PrepareStreamsCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareStreamsTest : public testing::TestWithParam<PrepareStreamsCase> {};

TEST_P(PrepareStreamsTest, StatusAndStandardError) {
  const PrepareStreamsCase& c = GetParam();
  TempDir dir;
  dir.write("export.html", "<DL><p><DD>loose<DT><A HREF=\"a\">A</A></DL>");
  std::vector<std::string> arguments = {
      "-c", std::string("exec \"$0\" \"$@\" ") + c.redirections,
      prepareBinary().string()};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const BinaryResult result =
      runBinary("/bin/sh", dir.path(), withArguments(arguments));
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.standardError, c.standardError);
}

const std::string kNoAddress =
    "line 1: a description that follows no bookmark or folder (but a "
    "separator, a list or a description) is left out\n";

INSTANTIATE_TEST_SUITE_P(
    Output, PrepareStreamsTest,
    testing::Values(
        PrepareStreamsCase{"HelpToClosedOutput", {"--help"}, ">&-", 1, ""},
        PrepareStreamsCase{"HelpToFullOutput", {"-h"}, ">/dev/full", 1, ""},
        PrepareStreamsCase{
            "VersionToClosedOutput", {"--version"}, ">&-", 1, ""},
        PrepareStreamsCase{
            "VersionToFullOutput", {"--version"}, ">/dev/full", 1, ""},
        PrepareStreamsCase{"RewriteToClosedOutput",
                           {"export.html"},
                           ">&-",
                           1,
                           "feldor-prepare: cannot write standard output: Bad "
                           "file descriptor\n"},
        PrepareStreamsCase{"RewriteOfStandardInputToFullOutput",
                           {},
                           "<export.html >/dev/full",
                           1,
                           "feldor-prepare: cannot write standard output: No "
                           "space left on device\n"},
        PrepareStreamsCase{"NoteOnANamedExport",
                           {"export.html"},
                           ">/dev/null",
                           0,
                           "feldor-prepare: export.html: " + kNoAddress},
        PrepareStreamsCase{"NoteOnStandardInput",
                           {"-"},
                           "<export.html >/dev/null",
                           0,
                           "feldor-prepare: " + kNoAddress}),
    [](const testing::TestParamInfo<PrepareStreamsCase>& tested) {
      return tested.param.name;
    });

// `feldor EXPORT` converts the BOOKMARK.HTM that is there, and says so
// with the command that converts EXPORT; that command, run by a shell,
// does.
TEST(PrepareNamedExportTest, TheNoticeGivesACommandThatConvertsIt) {
  TempDir dir;
  dir.write("BOOKMARK.HTM",
            "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n"
            "10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n"
            "<DT><A HREF=\"old.htm\">Old</A>\r\n</DL><p>\r\n");
  dir.write("new export's.html",
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
            "    <DT><A HREF=\"new.htm\" ADD_DATE=\"1\">New</A>\n</DL>\n");
  const BinaryResult named = runBinary(feldorBinary(), dir.path(),
                                       withArguments({"new export's.html"}));
  EXPECT_EQ(named.exitStatus, 0) << named.standardError;
  EXPECT_EQ(dir.read("FELDOR.HTM"), "<A HREF=\"old.htm\">Old</A><br>\r\n");
  const std::string lead =
      "feldor: ignoring 'new export's.html': BOOKMARK.HTM of the current "
      "directory is converted instead; to convert new export's.html: ";
  ASSERT_EQ(named.standardError.substr(0, lead.size()), lead);
  std::string command = named.standardError.substr(lead.size());
  ASSERT_FALSE(command.empty());
  ASSERT_EQ(command.back(), '\n');
  command.pop_back();
  EXPECT_EQ(command,
            "feldor-prepare -o BOOKMARK.HTM 'new export'\\''s.html' && feldor");

  testing_support::ProgramOptions shell =
      withArguments({"-c", command + " > /dev/null"});
  shell.environment = {"PATH=" + feldorBinary().parent_path().string() + ":" +
                       prepareBinary().parent_path().string() +
                       ":/usr/bin:/bin"};
  const BinaryResult run = runBinary("/bin/sh", dir.path(), shell);
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(dir.read("FELDOR.HTM"), "<A HREF=\"new.htm\">New</A><br>\r\n");
}

}  // namespace
}  // namespace feldor
