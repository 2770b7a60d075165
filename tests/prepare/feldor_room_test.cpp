// What feldor holds, as the rewrite works it out, against what feldor
// itself holds: a text too long is cut to the most that feldor converts
// beside the lines around it, and one byte more makes the same run end for
// lack of string space. Each case runs the rewrite, converts it in-process,
// then adds one byte to what was kept and converts that.
#include "prepare/feldor_room.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "prepare/bookmark_export.h"
#include "support/whole_run.h"

namespace feldor::prepare {
namespace {

int conversionStatus(const std::string& bookmarkFile) {
  testing_support::WholeRun run;
  run.files.addFile("BOOKMARK.HTM", bookmarkFile);
  testing_support::runWholeConversion(run);
  return run.status;
}

std::string run(char letter, std::size_t count) {
  return std::string(count, letter);
}

// The file with one more `letter` after the `index`-th run of it (from 0)
// that is at least 100 bytes long.
std::string oneMore(std::string file, char letter, int index) {
  std::size_t at = 0;
  while (true) {
    at = file.find(run(letter, 100), at);
    if (at == std::string::npos) return file;
    const std::size_t end = file.find_first_not_of(letter, at);
    if (index-- == 0) return file.insert(end, 1, letter);
    at = end;
  }
}

struct RoomCase {
  const char* name;
  std::string exported;
  char letter;       // the letter of the text that is cut
  int runIndex;      // which long run of it in the rewrite
  const char* note;  // the start of the note after "line N: "
};

void PrintTo(const RoomCase& c, std::ostream* out) {
  *out << c.name;
}

class FeldorRoomTest : public testing::TestWithParam<RoomCase> {};

TEST_P(FeldorRoomTest, KeepsTheMostThatFeldorHolds) {
  const RoomCase& c = GetParam();
  const PreparedExport prepared = prepareExport(c.exported);
  ASSERT_FALSE(prepared.notes.empty());
  EXPECT_NE(prepared.notes.front().find(c.note), std::string::npos)
      << prepared.notes.front();
  EXPECT_EQ(conversionStatus(prepared.bookmarkFile), 0);
  const std::string longer =
      oneMore(prepared.bookmarkFile, c.letter, c.runIndex);
  ASSERT_NE(longer, prepared.bookmarkFile);
  EXPECT_EQ(conversionStatus(longer), 14);
}

const std::string kList = "<DL><p>\n";
const std::string kTitle40000 = run('t', 40000);

INSTANTIATE_TEST_SUITE_P(
    Cuts, FeldorRoomTest,
    testing::Values(
        RoomCase{"Title", kList + "<DT><A HREF=\"x\">" + kTitle40000 + "</A>\n",
                 't', 0, "the title of a bookmark is cut from 40000 to "},
        RoomCase{"TitleBesideALongAddress",
                 kList + "<DT><A HREF=\"" + run('a', 9000) + "\">" +
                     kTitle40000 + "</A>\n",
                 't', 0, "the title of a bookmark is cut"},
        RoomCase{"Description",
                 kList + "<DT><A HREF=\"x\">T</A><DD>" + run('d', 40000) + "\n",
                 'd', 0, "the description of a bookmark is cut from 40000"},
        RoomCase{"DescriptionBesideALongTitle",
                 kList + "<DT><A HREF=\"x\">" + run('t', 9000) + "</A><DD>" +
                     run('d', 40000) + "\n",
                 'd', 0, "the description of a bookmark is cut"},
        RoomCase{"TitleAfterALongLink",
                 kList + "<DT><A HREF=\"x\">" + run('s', 15000) + "</A>\n" +
                     "<DT><A HREF=\"y\">" + kTitle40000 + "</A>\n",
                 't', 0, "the title of a bookmark is cut"},
        RoomCase{"FolderName",
                 kList + "<DT><H3>" + run('n', 40000) + "</H3><DL><p></DL>\n",
                 'n', 0, "the name of a folder is cut from 40000"},
        RoomCase{
            "FolderDescription",
            kList + "<DT><H3>F</H3><DD>" + run('d', 40000) + "<DL><p></DL>\n",
            'd', 0, "the description of a folder is cut from 40000"},
        RoomCase{"FolderDescriptionBesideALongName",
                 kList + "<DT><H3>" + run('n', 6000) + "</H3><DD>" +
                     run('d', 40000) + "<DL><p></DL>\n",
                 'd', 0, "the description of a folder is cut"},
        // After a subfolder with a long title in it, the heading of
        // the list that goes on has less room than the folder's own had.
        RoomCase{"HeadingWrittenAgain",
                 kList + "<DT><H3>" + run('n', 14000) +
                     "</H3><DL><p><DT><H3>C</H3><DL><p><DT><A HREF=\"y\">" +
                     run('s', 15000) +
                     "</A></DL><p><DT><A HREF=\"x\">X</A></DL>\n",
                 'n', 2, "a heading written again is cut from 14000 to "}),
    [](const testing::TestParamInfo<RoomCase>& tested) {
      return tested.param.name;
    });

// A folder's name cut on its heading and the same name cut again where it
// is written again are told apart: each kind has a note of its own.
TEST(FeldorRoomHeadingTest, ANameCutAndItsRepeatCutAreTwoNotes) {
  const PreparedExport prepared = prepareExport(
      kList + "<DT><H3>" + run('n', 40000) +
      "</H3><DL><p><DT><H3>C</H3><DL><p><DT><A HREF=\"y\">" + run('s', 15000) +
      "</A></DL><p><DT><A HREF=\"x\">X</A></DL>\n");
  std::vector<std::string> starts;
  for (const std::string& note : prepared.notes) {
    starts.push_back(note.substr(0, note.find(" is cut from ")));
    EXPECT_EQ(note.find("(the last at line"), std::string::npos) << note;
  }
  EXPECT_EQ(starts, (std::vector<std::string>{
                        "line 2: the heading of a folder names only the "
                        "folder: its path of 15071 bytes is more than feldor "
                        "holds",
                        "line 2: the name of a folder",
                        "line 2: a heading written again"}));
  EXPECT_EQ(conversionStatus(prepared.bookmarkFile), 0);
}

// A path too long for a heading gives way to the folder's own name.
TEST(FeldorRoomHeadingTest, APathTooLongNamesTheFolderAlone) {
  const std::string parent = run('p', 15050);
  const PreparedExport prepared =
      prepareExport(kList + "<DT><H3>" + parent +
                    "</H3><DL><p><DT><H3>Child</H3><DL><p>"
                    "<DT><A HREF=\"x\">X</A></DL></DL>\n");
  ASSERT_EQ(prepared.notes.size(), 1u);
  EXPECT_NE(prepared.notes.front().find(
                "the heading of a folder names only the folder: its path of "
                "15065 bytes is more than feldor holds"),
            std::string::npos)
      << prepared.notes.front();
  EXPECT_NE(prepared.bookmarkFile.find("<DT><H3 FOLDED>Child</H3>"),
            std::string::npos);
  EXPECT_EQ(conversionStatus(prepared.bookmarkFile), 0);
}

// A name cut where it parts no reference may stop short of the most by
// more than its path needs: the heading then keeps its path, and the
// rewrite is its own rewrite.
TEST(FeldorRoomHeadingTest, ANameCutShortOfTheMostKeepsItsPath) {
  const std::string kept = run('n', 15036);
  const PreparedExport prepared = prepareExport(
      kList + "<DT><H3>P</H3><DL><p><DT><H3>" + kept + "&text=Note%20that" +
      run('m', 5000) + "</H3><DL><p><DT><A HREF=\"x\">X</A></DL></DL>\n");
  ASSERT_EQ(prepared.notes.size(), 1u);
  EXPECT_NE(prepared.notes.front().find("the name of a folder is cut from "
                                        "20053 to 15036 bytes"),
            std::string::npos)
      << prepared.notes.front();
  EXPECT_NE(
      prepared.bookmarkFile.find("<DT><H3 FOLDED>P &rsaquo; " + kept + "</H3>"),
      std::string::npos);
  EXPECT_EQ(prepareExport(prepared.bookmarkFile).bookmarkFile,
            prepared.bookmarkFile);
  EXPECT_EQ(conversionStatus(prepared.bookmarkFile), 0);
}

// The longest address that feldor holds is kept, and converts; one byte
// more, and the bookmark is left out with a note that names it, because
// feldor would not hold its link, not even with an empty title.
TEST(FeldorRoomAddressTest, TheLongestAddressFeldorHoldsIsKept) {
  const auto exported = [](std::size_t length) {
    return kList + "<DT><A HREF=\"" + run('a', length) + "\"></A>\n" +
           "<DT><A HREF=\"b\">B</A>\n";
  };
  const auto kept = [&](std::size_t length) {
    return prepareExport(exported(length)).notes.empty();
  };
  std::size_t low = 1000;
  std::size_t high = 32767;
  ASSERT_TRUE(kept(low));
  ASSERT_FALSE(kept(high));
  while (high - low > 1) {
    const std::size_t middle = (low + high) / 2;
    (kept(middle) ? low : high) = middle;
  }
  const PreparedExport longest = prepareExport(exported(low));
  EXPECT_TRUE(longest.notes.empty());
  EXPECT_EQ(conversionStatus(longest.bookmarkFile), 0);
  EXPECT_NE(conversionStatus(oneMore(longest.bookmarkFile, 'a', 0)), 0);

  const PreparedExport past = prepareExport(exported(high));
  ASSERT_EQ(past.notes.size(), 1u);
  EXPECT_EQ(
      past.notes.front(),
      "line 2: a bookmark is left out: its address of " + std::to_string(high) +
          " bytes is more than feldor holds (\"\", " + run('a', 60) + "...)");
  EXPECT_NE(past.bookmarkFile.find("<DT><A HREF=\"b\">B</A>"),
            std::string::npos);
  EXPECT_EQ(conversionStatus(past.bookmarkFile), 0);
  std::cout << "the longest address kept: " << low << " bytes\n";
}

}  // namespace
}  // namespace feldor::prepare
