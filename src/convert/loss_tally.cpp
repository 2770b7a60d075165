/*
 * Finds which bookmarks, folders, descriptions and separators were lost on lines that the
 * conversion rules skipped or took for something else, and words the result for the user. The
 * tally functions get a line from the rules, have entriesOf look through it for tags unless its
 * form already settles the matter, and add what is lost to a LossTally under a kind of loss. Each
 * loss is dated by the tally's current line number, so a line must be tallied before the next one
 * is read from the input. After the run, lossLines turns the counts into sentences built from one
 * table of texts.
 */
#include "convert/loss_tally.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "convert/markers.h"
#include "runtime/text/string_operations.h"

namespace feldor {

namespace {

constexpr std::string_view kLead = "feldor: ";

// Only the ASCII letters a to z change, whatever the locale; other bytes, such as those of
// accented letters, come back as they are.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the bytes at `at` are `text` (in capitals) in any letter case.
bool startsAnyCase(std::string_view line, std::size_t at,
                   std::string_view text) {
  // `at` must not exceed the line's size, or the unsigned subtraction wraps round and the loop
  // reads past the end.
  if (line.size() - at < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(line[at + i]) != text[i]) return false;
  }
  return true;
}

// The bytes that part a tag's name from what follows it. A CR never comes
// right after "<A" in a line as read (it stands in a line only right after
// an LF); it is tested with the others, as the four make one quick test.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A word or phrase as it reads of one entry and of more.
struct Wording {
  std::string_view one;
  std::string_view many;

  // Only 1 takes the singular. Callers pass either a sort's own number or the total of a kind, so
  // the noun and the verb can differ in form.
  std::string_view of(std::uint64_t count) const {
    return count == 1 ? one : many;
  }
};

// The entries of each sort, in the order a line names them.
constexpr Wording kBookmarks{"bookmark", "bookmarks"};
constexpr Wording kFolders{"folder", "folders"};
constexpr Wording kDescriptions{"description", "descriptions"};
constexpr Wording kSeparators{"separator", "separators"};

// How a line tells a kind of loss: the verb and what became of the entries,
// for one entry and for more; then, after where they were, why (empty, or
// ": " and the reason) and what the command that prepares an export does
// about it.
struct KindText {
  LossKind kind;
  Wording verb;
  Wording happened;
  std::string_view why;
  std::string_view remedy;
};

// The number 15 is spelled out in the InHeader texts below, so a new header length stops the build
// here until they are reworded.
static_assert(kHeaderLineCount == 15, "the header's texts name 15 lines");

// lossLine indexes this table by the value of the kind, so the rows must stand in the order of
// LossKind.
constexpr KindText kKindTexts[] = {
    {LossKind::InHeader,
     {"is", "are"},
     {"in the first 15 lines, which are skipped unseen as the file's header",
      "in the first 15 lines, which are skipped unseen as the file's header"},
     "",
     "gives the file a header of exactly 15 lines"},
    {LossKind::UnmarkedFolder,
     {"has", "have"},
     {"no FOLDED mark and got no heading", "no FOLDED mark and got no heading"},
     "",
     "gives every folder its heading"},
    {LossKind::CentredAfterHeading,
     {"was", "were"},
     {"written centred, tags and all, not as a link or a heading",
      "written centred, tags and all, not as links or headings"},
     ": the second line after a folder line is centred unless it opens the "
     "folder's list, which it does only when the folder has its description "
     "line",
     "gives every folder a description line"},
    {LossKind::UnseenAfterHeading,
     {"was", "were"},
     {"skipped unseen on the line right after a folder line, which is taken "
      "as the folder's description",
      "skipped unseen on lines right after a folder line, which are taken as "
      "the folder's description"},
     "",
     "gives every folder a description line"},
    {LossKind::DescriptionDropped,
     {"was", "were"},
     {"not kept", "not kept"},
     ": a description is kept only on the line right after its bookmark",
     "puts each one there"},
    {LossKind::SeparatorUnseen,
     {"was", "were"},
     {"not seen", "not seen"},
     ": a separator counts only on a line no other rule takes",
     "puts each one on a line of its own"},
    {LossKind::TakenAsHeading,
     {"was", "were"},
     {"taken as a folder heading because its line holds FOLDED (in its "
      "title, say)",
      "taken as folder headings because their lines hold FOLDED (in a title, "
      "say)"},
     "",
     "writes FOLDED in titles so that it is not taken as the mark"},
    {LossKind::TakenAsLink,
     {"was", "were"},
     {"taken as a link because its line holds HREF (in its name, say)",
      "taken as links because their lines hold HREF (in a name, say)"},
     "",
     "writes HREF in names so that it is not taken as the mark"},
    {LossKind::LowerCaseTags,
     {"was", "were"},
     {"not seen because it is written in lower case (the marks are matched "
      "in capitals)",
      "not seen because they are written in lower case (the marks are "
      "matched in capitals)"},
     "",
     "writes the tags in capitals"},
};

// One row for each kind, at the kind's own place.
constexpr bool eachKindAtItsPlace() {
  // The sizes are compared first, so that the loop cannot index past a table with a row too few.
  if (std::size(kKindTexts) != kLossKinds) return false;
  for (std::size_t at = 0; at < kLossKinds; ++at) {
    if (kKindTexts[at].kind != static_cast<LossKind>(at)) return false;
  }
  return true;
}
static_assert(eachKindAtItsPlace(), "every kind of loss has its text");

// "3 bookmarks", "1 folder", "3 bookmarks, 1 folder and 2 separators", and
// so on.
std::string entriesText(const LossCount& count) {
  const std::pair<std::uint64_t, Wording> sorts[] = {
      {count.bookmarks, kBookmarks},
      {count.folders, kFolders},
      {count.descriptions, kDescriptions},
      {count.separators, kSeparators},
  };
  std::vector<std::string> parts;
  for (const auto& [number, noun] : sorts) {
    // A sort with no losses is left out, so the joining below sees only the parts that will be
    // shown.
    if (number != 0) {
      parts.push_back(std::to_string(number) + " " +
                      std::string(noun.of(number)));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // With three parts, the second gets ", " before it and the last " and "; with two, the last
    // gets " and " at once.
    if (i != 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

std::string firstAt(const LossCount& count) {
  return count.total() == 1
             ? " (at line " + std::to_string(count.firstLine) + ")"
             : " (first at line " + std::to_string(count.firstLine) + ")";
}

std::string lossLine(LossKind kind, const LossCount& count) {
  const KindText& text = kKindTexts[static_cast<std::size_t>(kind)];
  const std::uint64_t total = count.total();
  return entriesText(count) + " " + std::string(text.verb.of(total)) + " " +
         std::string(text.happened.of(total)) + firstAt(count) +
         std::string(text.why) + "; " + std::string(kPrepareCommand) + " " +
         std::string(text.remedy);
}

}  // namespace

bool holdsAnyCase(std::string_view line, std::string_view text) {
  // Must come before text[0] is read; an empty text counts as held by any line.
  if (text.empty()) return true;
  const char first = text[0];
  // Meant for a capital letter: 'H' gives 'h'. The two bytes only pick the places worth a full
  // comparison, which startsAnyCase then decides.
  const char lower = static_cast<char>(first - 'A' + 'a');
  for (std::size_t at = 0; at < line.size(); ++at) {
    if ((line[at] == first || line[at] == lower) &&
        startsAnyCase(line, at, text)) {
      return true;
    }
  }
  return false;
}

LineEntries entriesOf(std::string_view line) {
  LineEntries entries;
  const char* const start = line.data();
  const char* const end = start + line.size();
  // Jumps from one '<' to the next. The test against `end` comes first, so memchr is never called
  // on an empty rest, and the step past each '<' found can at most reach `end`.
  for (const char* at = start;
       at != end &&
       (at = static_cast<const char*>(std::memchr(
            at, '<', static_cast<std::size_t>(end - at)))) != nullptr;
       ++at) {
    const auto place = static_cast<std::size_t>(at - start);
    // The blank after "<A" keeps longer tag names such as "<ADDRESS" from counting as bookmarks; a
    // line that ends right after "<A" does not count either.
    if (startsAnyCase(line, place, "<A") && place + 2 < line.size() &&
        isBlank(line[place + 2])) {
      // HREF is looked for up to the end of the line, not just to the end of the tag.
      if (holdsAnyCase(line.substr(place + 2), "HREF")) {
        entries.bookmark = true;
      }
    } else if (startsAnyCase(line, place, "<H3")) {
      // Without the closing ">", so that a tag with attributes such as "<H3 FOLDED>" counts too.
      // "</H3>" does not match, as its '/' follows the '<'.
      entries.folder = true;
    } else if (startsAnyCase(line, place, "<DD>")) {
      entries.description = true;
    } else if (startsAnyCase(line, place, "<HR>")) {
      // The place is kept before the flag is set, so a second "<HR>" on the line does not move it.
      if (!entries.separator) entries.separatorAt = place;
      entries.separator = true;
    }
  }
  return entries;
}

namespace {

// The line from its first byte that is not a blank on: in the form the
// rules expect, a line's first tag.
std::string_view afterBlanks(const ByteString& line) {
  return afterLeadingBlanks(line.bytes());
}

}  // namespace

void tallyHeadingLine(LossTally& tally, const ByteString& line,
                      std::size_t textStart) {
  // A line whose first tag is the folder's own is in the expected form and needs no search.
  if (afterBlanks(line).starts_with("<DT><H3")) return;
  const LineEntries entries = entriesOf(line.bytes());
  // A line that also holds "<H3" is a real folder as far as the tally can tell, so its bookmark is
  // not counted here.
  if (entries.bookmark && !entries.folder) {
    tally.noteBookmark(LossKind::TakenAsHeading);
  }
  // Both places are 0-based. A separator from `textStart` on lies within the heading text and is
  // not counted.
  if (entries.separator && entries.separatorAt < textStart) {
    tally.noteSeparator(LossKind::SeparatorUnseen);
  }
}

void tallyLineAfterHeading(LossTally& tally, const ByteString& line) {
  const std::string_view entry = afterBlanks(line);
  // The list's start must be the whole rest of the line; with anything after "<DL><p>", the line
  // is searched for entries.
  if (entry.starts_with("<DD>") || entry == "<DL><p>") return;
  const LineEntries entries = entriesOf(line.bytes());
  tally.note(LossKind::UnseenAfterHeading, entries);
  // LossTally::note counts only bookmarks and folders, so the separator is added apart, under its
  // own kind.
  if (entries.separator) tally.noteSeparator(LossKind::SeparatorUnseen);
}

void tallyCentredLine(LossTally& tally, const ByteString& line,
                      std::size_t textStart) {
  const LineEntries entries = entriesOf(line.bytes());
  tally.note(LossKind::CentredAfterHeading, entries);
  if (entries.folder || entries.bookmark) {
    // Remembers the line so that tallyLineLeftAlone does not report a description on the next line
    // as a loss of its own.
    tally.entryLeftAlone(tally.currentLine());
  }
  if (entries.separator && entries.separatorAt < textStart) {
    tally.noteSeparator(LossKind::SeparatorUnseen);
  }
}

void tallyOddLinkLine(LossTally& tally, const ByteString& line,
                      std::int16_t anchorStart) {
  const LineEntries entries = entriesOf(line.bytes());
  if (entries.folder) tally.noteFolder(LossKind::TakenAsLink);
  // The separator's place is 0-based and the anchor's 1-based, hence the + 1: an "<HR>" at place 4
  // is at position 5, before an anchor at 9, and is counted.
  if (entries.separator &&
      entries.separatorAt + 1 < static_cast<std::size_t>(anchorStart)) {
    tally.noteSeparator(LossKind::SeparatorUnseen);
  }
}

void tallyLineLeftAlone(LossTally& tally, const ByteString& line,
                        bool separatorSeen) {
  // Nothing, a list's start or end, or a separator: nothing to lose.
  const std::string_view entry = afterBlanks(line);
  // Whole-line matches only, in this exact case; "<hr>" goes on to the search below and may be
  // counted as lower case.
  if (entry.empty() || entry == "</DL><p>" || entry == "<DL><p>" ||
      entry == "<HR>") {
    return;
  }
  const LineEntries entries = entriesOf(line.bytes());
  if (!entries.any()) return;
  const std::uint64_t at = tally.currentLine();
  if (entries.folder) {
    // "<h3 folded>" has its mark but in the wrong case, while "<H3>" without FOLDED has none; each
    // needs a different remedy. A folder outranks a bookmark or description on the same line,
    // which is then not counted.
    tally.noteFolder(holdsAnyCase(line.bytes(), kFoldedMarker)
                         ? LossKind::LowerCaseTags
                         : LossKind::UnmarkedFolder);
    tally.entryLeftAlone(at);
  } else if (entries.bookmark) {
    tally.noteBookmark(LossKind::LowerCaseTags);
    tally.entryLeftAlone(at);
  } else if (entries.description) {
    // The description of a lost bookmark or folder goes with it; one right
    // after a converted link was on its line and not seen for its case.
    if (tally.linkBefore(at)) {
      tally.noteDescription(LossKind::LowerCaseTags);
    } else if (!tally.entryLeftAloneBefore(at)) {
      tally.noteDescription(LossKind::DescriptionDropped);
    }
  }
  // Outside the chain above, so one line can lose both an entry and a separator.
  if (entries.separator && !separatorSeen) {
    tally.noteSeparator(LossKind::LowerCaseTags);
  }
}

void LossTally::note(LossKind kind, const LineEntries& entries) {
  if (!entries.bookmark && !entries.folder) return;
  // add() must run before the counts grow: it sets the first line only while the kind's total is
  // still 0.
  LossCount& count = add(kind);
  if (entries.bookmark) count.bookmarks += 1;
  if (entries.folder) count.folders += 1;
}

std::string bytesText(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes in wherever the digits still to come are a multiple of three: "15093" gets one
    // before its third digit, with three left. The test for 0 keeps "123" from starting with one.
    if (at != 0 && (digits.size() - at) % 3 == 0) text += ',';
    text += digits[at];
  }
  return text;
}

std::string inputChangeText(const ChannelRecord& input) {
  // Tested before the general change, so that a cut is told as a cut even when both tests hold.
  if (input.cutWhileRead()) {
    return input.name +
           " was cut while it was read: " + bytesText(input.bytesRead) +
           " bytes of it had been read, and it " + "is now " +
           bytesText(input.endedAs->size) + " bytes long";
  }
  if (input.changedWhileRead()) {
    const std::uint64_t was = input.openedAs->size;
    const std::uint64_t now = input.endedAs->size;
    // Equal lengths would make "was X bytes long and is X now" pointless, so that case says that
    // the file was written meanwhile.
    return input.name + " changed while it was read: " +
           (was == now ? "it was written meanwhile, its length still " +
                             bytesText(now) + " bytes"
                       : "it was " + bytesText(was) + " bytes long and is " +
                             bytesText(now) + " now");
  }
  return {};
}

std::vector<std::string> lossLines(const LossTally& tally) {
  std::vector<std::string> lines;
  if (const std::string change = inputChangeText(tally.input());
      !change.empty()) {
    // What the page holds of the file is no longer known.
    lines.push_back(std::string(kLead) + change + "; " +
                    std::string(kOutputFileName) +
                    " may stop within a line or mix old lines and new: run "
                    "feldor again once " +
                    tally.input().name + " is written whole");
  }
  // The kinds come in the order of LossKind, and those without losses give no line.
  for (std::size_t kind = 0; kind < kLossKinds; ++kind) {
    const LossCount& count = tally.count(static_cast<LossKind>(kind));
    if (count.total() != 0) {
      lines.push_back(std::string(kLead) +
                      lossLine(static_cast<LossKind>(kind), count));
    }
  }
  // Input lines count from 1, so 0 can stand for no such byte.
  if (tally.endOfTextLine() != 0) {
    lines.push_back(std::string(kLead) + "a byte 26 (Ctrl-Z) in line " +
                    std::to_string(tally.endOfTextLine()) +
                    " ended the input, so nothing after it was converted; " +
                    std::string(kPrepareCommand) + " leaves it out");
  }
  return lines;
}

}  // namespace feldor
