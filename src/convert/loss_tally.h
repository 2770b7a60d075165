// What a run that ends normally has lost of the user's bookmarks: each kind
// of entry the rules skip or take for something else, how many and the
// first input line it was on, and the lines that tell the user after the
// run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/channel_table.h"
#include "runtime/text/byte_string.h"
#include "runtime/text/string_operations.h"

namespace feldor {

enum class LossKind : std::uint8_t {
  InHeader,             // bookmarks and folders among the skipped header lines
  UnmarkedFolder,       // a folder line without FOLDED: no heading
  CentredAfterHeading,  // an entry after a folder line written as a centred
                        // line
  UnseenAfterHeading,   // an entry on the line after a folder line, skipped
  DescriptionDropped,   // a description not right after its bookmark
  SeparatorUnseen,      // "<HR>" on a line another rule took, or skipped
  TakenAsHeading,       // a bookmark whose line holds FOLDED (in its title)
  TakenAsLink,          // a folder whose line holds HREF (in its name)
  LowerCaseTags,        // tags in lower case, not seen as markers
  Count,                // not a kind: how many there are
};
inline constexpr std::size_t kLossKinds =
    static_cast<std::size_t>(LossKind::Count);

// The entries of one kind that were lost.
struct LossCount {
  std::uint64_t bookmarks = 0;
  std::uint64_t folders = 0;
  std::uint64_t descriptions = 0;
  std::uint64_t separators = 0;
  std::uint64_t firstLine = 0;

  std::uint64_t total() const {
    return bookmarks + folders + descriptions + separators;
  }
};

// What an input line holds, as far as the tally tells entries apart: tags
// found in any letter case.
struct LineEntries {
  bool bookmark = false;        // "<A" with "HREF" after it
  bool folder = false;          // "<H3"
  bool description = false;     // "<DD>"
  bool separator = false;       // "<HR>"
  std::size_t separatorAt = 0;  // the 0-based place of the first "<HR>"

  bool any() const { return bookmark || folder || description || separator; }
};
LineEntries entriesOf(std::string_view line);

// Whether `line` holds `text` in any letter case (`text` in capitals).
bool holdsAnyCase(std::string_view line, std::string_view text);

class LossTally {
 public:
  // The record of the input channel, whose count of lines read names the
  // line each loss is on; set once the input is open. Until then the tally
  // watches a record of nothing read.
  void watch(const ChannelRecord& input) { input_ = &input; }

  // The line last read from the input, 1-based.
  std::uint64_t currentLine() const { return input_->linesRead; }

  // Counts the bookmark and the folder `entries` holds as lost in the kind
  // given, on the line last read.
  void note(LossKind kind, const LineEntries& entries);
  // Counts one entry of its sort lost on the line last read.
  void noteBookmark(LossKind kind) { add(kind).bookmarks += 1; }
  void noteFolder(LossKind kind) { add(kind).folders += 1; }
  void noteDescription(LossKind kind) { add(kind).descriptions += 1; }
  void noteSeparator(LossKind kind) { add(kind).separators += 1; }

  // A bookmark or folder line that got nothing of its own on the page, on
  // `line`; whether the line before `line` was one, so that its
  // description goes with it.
  void entryLeftAlone(std::uint64_t line) { entryLeftAlone_ = line; }
  bool entryLeftAloneBefore(std::uint64_t line) const {
    return entryLeftAlone_ != 0 && entryLeftAlone_ + 1 == line;
  }

  // A link converted from `line`; whether the line before `line` was one,
  // so that a description there was on its bookmark's next line.
  void linkOn(std::uint64_t line) { linkLine_ = line; }
  bool linkBefore(std::uint64_t line) const {
    return linkLine_ != 0 && linkLine_ + 1 == line;
  }

  const LossCount& count(LossKind kind) const {
    return counts_[static_cast<std::size_t>(kind)];
  }

  // Keeps, from the input's record, the line of a byte 26 that ended the
  // input with bytes after it; once the input is read to its end.
  void noteInputEnd() {
    if (input_->bytesAfterEndOfText) {
      endOfTextLine_ = input_->endOfTextLine;
    }
  }
  // That line, or 0.
  std::uint64_t endOfTextLine() const { return endOfTextLine_; }

  // The record of the input, as far as it has been read.
  const ChannelRecord& input() const { return *input_; }

 private:
  LossCount& add(LossKind kind) {
    LossCount& count = counts_[static_cast<std::size_t>(kind)];
    if (count.total() == 0) count.firstLine = currentLine();
    return count;
  }

  static inline const ChannelRecord kNothingRead{};
  const ChannelRecord* input_ = &kNothingRead;
  std::array<LossCount, kLossKinds> counts_{};
  std::uint64_t endOfTextLine_ = 0;
  std::uint64_t entryLeftAlone_ = 0;
  std::uint64_t linkLine_ = 0;
};

// What the rules tell the tally, each where they pass a line over or take
// it for something else. A line in the form the rules expect is told apart
// by its first tag, so that it costs one look; any other line is looked
// through tag by tag.

// A heading line, whose heading text starts at the 0-based `textStart`: a
// bookmark that holds FOLDED, and a separator before the heading text.
void tallyHeadingLine(LossTally& tally, const ByteString& line,
                      std::size_t textStart);
// The line right after a heading line, which nothing examines: in the
// expected form the folder's description or its list's start.
void tallyLineAfterHeading(LossTally& tally, const ByteString& line);
// The second line after a heading line, written as a centred line from the
// 0-based `textStart` on.
void tallyCentredLine(LossTally& tally, const ByteString& line,
                      std::size_t textStart);
// A link line whose anchor starts at the 1-based `anchorStart`: a folder
// whose name holds HREF, and a separator before the anchor. A line in the
// usual form, blanks and "<DT>" right before the anchor, holds neither.
void tallyOddLinkLine(LossTally& tally, const ByteString& line,
                      std::int16_t anchorStart);
inline void tallyLinkLine(LossTally& tally, const ByteString& line,
                          std::int16_t anchorStart) {
  const std::string_view bytes = line.bytes();
  if (anchorStart >= 5) {
    const auto entry = static_cast<std::size_t>(anchorStart - 5);
    if (bytes.substr(entry, 4) == "<DT>" && allBlanks(bytes.substr(0, entry))) {
      return;
    }
  }
  tallyOddLinkLine(tally, line, anchorStart);
}
// A line of the pass that neither the heading nor the link rule took, its
// separator seen or not: a folder without FOLDED, a description away from
// its bookmark, tags in lower case (a description in lower case right after
// its converted link among them).
void tallyLineLeftAlone(LossTally& tally, const ByteString& line,
                        bool separatorSeen);

// One line per kind of loss, each "feldor: " and what was lost, how much,
// the first line it was on and what to do, without a line end; first a
// change of the input while it was read, last the bytes after a byte 26
// that ended the input. None when nothing was lost.
std::vector<std::string> lossLines(const LossTally& tally);

// A count of bytes, its thousands parted by commas: "15,093".
std::string bytesText(std::uint64_t count);

// How another program changed the input while the run read it, as the
// record of its channel tells: "BOOKMARK.HTM was cut while it was read:
// ..."; empty when it did not.
std::string inputChangeText(const ChannelRecord& input);

}  // namespace feldor
