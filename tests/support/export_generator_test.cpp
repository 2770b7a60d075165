// The exports made at random: the same from the same seed or bytes, and,
// over the seeds the differential test takes, holding every token and
// layout they are made to hold, all of it inside what the bookmark reading
// takes as the tokens stand.
#include "support/export_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/html5_bookmarks.h"

namespace feldor::testing_support {
namespace {

// The last pair of byte strings differs only in the sixth byte, 9 against 10, so their inequality
// also shows that the generator reads that far and lets the byte change the text. The unequal
// cases rest on these particular seeds and bytes: a change to the generator's choices can make two
// of them coincide, and then other values have to be picked.
TEST(ExportGeneratorTest, SameFromTheSameSeedOrBytes) {
  EXPECT_EQ(generateExport(std::uint64_t{7}), generateExport(std::uint64_t{7}));
  EXPECT_NE(generateExport(std::uint64_t{7}), generateExport(std::uint64_t{8}));
  const std::array<std::uint8_t, 6> bytes = {3, 200, 17, 0, 255, 9};
  EXPECT_EQ(generateExport(bytes), generateExport(bytes));
  const std::array<std::uint8_t, 6> other = {3, 200, 17, 0, 255, 10};
  EXPECT_NE(generateExport(bytes), generateExport(other));
}

// No bytes: every choice the first, which ends every list.
TEST(ExportGeneratorTest, NoBytesMakeTheSmallestExport) {
  // The span is spelled out to choose the overload that takes bytes. The expected text is exact,
  // so a change to the first option of a choice made on this path shows up here.
  EXPECT_EQ(generateExport(std::span<const std::uint8_t>()),
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1></H1>\n\n<DL><P>\n"
            "</DL><P>\n");
}

// Folds A to Z only, whatever the locale, so the bytes of Latin-1 and UTF-8 text, such as \xe9,
// stay as they are and can still be searched for. 'T' becomes 84 - 65 + 97 = 116, which is 't'.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

TEST(ExportGeneratorTest, SeedsGiveEveryTokenAndLayout) {
  // Tokens are looked for in the lowered export, so each must be written in lower case here; one
  // with a capital would never be found. The zero byte needs its length given: made from the
  // literal alone the string would be empty, and an empty string is found in every export.
  const std::vector<std::string> tokens = {"<!-->",
                                           "<!--->",
                                           "--!>",
                                           "--->",
                                           "<!-- <!--",
                                           "<!---->",
                                           "<![cdata[",
                                           "<?",
                                           "</ ",
                                           "<!x>",
                                           "<!doctype",
                                           "<title>",
                                           "<textarea>",
                                           "<style>",
                                           "<script><!--<script>",
                                           "<xmp>",
                                           "<iframe>",
                                           "<noembed>",
                                           "<noframes>",
                                           "<plaintext>",
                                           "href='",
                                           "href=http",
                                           "href=\"",
                                           "&amp<!--",
                                           "&copy=",
                                           "&#x41",
                                           "&notit;",
                                           std::string("\0", 1),
                                           "\x1a",
                                           "\xe9t\xe9",
                                           "\xc3\xa9",
                                           "folded",
                                           "&lt;dd&gt;",
                                           "&lt;hr&gt;",
                                           "&lt;dl&gt;&lt;p&gt;",
                                           "&lt;a",
                                           "-->",
                                           "<a name=",
                                           "/>",
                                           "private>",
                                           "\r\r\n",
                                           "\r\n",
                                           "\n\n",
                                           "<hr>",
                                           "<dd>",
                                           "</dl>",
                                           "<!-- left open"};
  // Runs parallel to `tokens`, index for index, and starts out false. Like the tallies below, it
  // gathers over all seeds, so one export holding a token is enough.
  std::vector<bool> seen(tokens.size());
  std::size_t deepest = 0;
  std::size_t longestTitle = 0;
  bool multiLineDescription = false;
  bool emptyFolder = false;
  bool separator = false;
  bool topLevelAfterAFolder = false;
  // Rare forms, such as the long titles, need many exports to turn up, so a shorter range of seeds
  // can fail the checks at the end.
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const std::string exported = generateExport(seed);
    const std::string lower = lowerCase(exported);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (lower.find(tokens[i]) != std::string::npos) seen[i] = true;
    }
    // Reads the export as generated, not the lowered copy, which serves the token search alone.
    const BookmarkReading reading = readBookmarks(exported);
    // Stops the test at the first seed that fails, since the tallies below mean something only for
    // a reading that holds. The seed in the message is enough to make the same export again.
    ASSERT_EQ(reading.outsideTheReading, std::vector<std::string>())
        << "seed " << seed;
    // Starts anew for each export and, once set, stays set until its end. A folder, a bookmark
    // inside it, the folder's close and then a bookmark at depth 0 set `topLevelAfterAFolder`; the
    // inner bookmark, being deeper, does not.
    bool afterAFolder = false;
    for (std::size_t i = 0; i < reading.entries.size(); ++i) {
      const BookmarkEntry& entry = reading.entries[i];
      deepest = std::max(deepest, entry.depth);
      switch (entry.kind) {
        case BookmarkEntry::Kind::kBookmark:
          longestTitle = std::max(longestTitle, entry.text.size());
          if (entry.description.find('\n') != std::string::npos) {
            multiLineDescription = true;
          }
          if (afterAFolder && entry.depth == 0) topLevelAfterAFolder = true;
          break;
        case BookmarkEntry::Kind::kFolderOpened:
          afterAFolder = true;
          // A folder is empty when its close is the very next entry: opened at 3, closed at 4. The
          // bound comes first so that an opening in last place does not read past the end.
          if (i + 1 < reading.entries.size() &&
              reading.entries[i + 1].kind ==
                  BookmarkEntry::Kind::kFolderClosed) {
            emptyFolder = true;
          }
          break;
        case BookmarkEntry::Kind::kSeparator:
          separator = true;
          break;
        // Nothing to tally, as emptiness was settled at the opening by looking one entry ahead.
        case BookmarkEntry::Kind::kFolderClosed:
          break;
      }
    }
  }
  // Expectations, not assertions, so one run names every missing token; PrintToString makes the
  // control bytes among them readable.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_TRUE(seen[i]) << testing::PrintToString(tokens[i]);
  }
  EXPECT_GE(deepest, 4u);
  // Counted in bytes, so an é in UTF-8 adds two.
  EXPECT_GE(longestTitle, 1000u);
  EXPECT_TRUE(multiLineDescription);
  EXPECT_TRUE(emptyFolder);
  EXPECT_TRUE(separator);
  EXPECT_TRUE(topLevelAfterAFolder);
}

}  // namespace
}  // namespace feldor::testing_support
