#include "convert/loss_tally.h"

#include <cstring>

#include "convert/markers.h"
#include "runtime/text/string_operations.h"

namespace feldor {

namespace {

constexpr std::string_view kLead = "feldor: ";

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the bytes at `at` are `text` (in capitals) in any letter case.
bool startsAnyCase(std::string_view line, std::size_t at,
                   std::string_view text) {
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

std::string counted(std::uint32_t count, std::string_view one,
                    std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "3 bookmarks", "1 folder", "3 bookmarks and 1 folder", and so on, of
// the entries of `count` that `others` names the rest of.
std::string entriesText(const LossCount& count, std::string_view other,
                        std::string_view others) {
  std::vector<std::string> parts;
  if (count.bookmarks != 0) {
    parts.push_back(counted(count.bookmarks, "bookmark", "bookmarks"));
  }
  if (count.folders != 0) {
    parts.push_back(counted(count.folders, "folder", "folders"));
  }
  if (count.others != 0) parts.push_back(counted(count.others, other, others));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// "is" or "are", as the entries of `count` need.
std::string_view beVerb(const LossCount& count) {
  return count.total() == 1 ? "is" : "are";
}
std::string_view pastVerb(const LossCount& count) {
  return count.total() == 1 ? "was" : "were";
}
std::string_view haveVerb(const LossCount& count) {
  return count.total() == 1 ? "has" : "have";
}

std::string firstAt(const LossCount& count) {
  return count.total() == 1
             ? " (at line " + std::to_string(count.firstLine) + ")"
             : " (first at line " + std::to_string(count.firstLine) + ")";
}

std::string lossLine(LossKind kind, const LossCount& count) {
  const std::string what = entriesText(count, "entry", "entries");
  const std::string at = firstAt(count);
  const std::string prepare(kPrepareCommand);
  switch (kind) {
    case LossKind::InHeader:
      return what + " " + std::string(beVerb(count)) + " in the first " +
             std::to_string(kHeaderLineCount) +
             " lines, which are skipped unseen as the file's header" + at +
             "; " + prepare + " gives the file a header of exactly " +
             std::to_string(kHeaderLineCount) + " lines";
    case LossKind::UnmarkedFolder:
      return what + " " + std::string(haveVerb(count)) +
             " no FOLDED mark and got no heading" + at + "; " + prepare +
             " gives every folder its heading";
    case LossKind::CentredAfterHeading:
      return what + " " + std::string(pastVerb(count)) +
             " written centred, tags and all, not as links or headings" + at +
             ": the second line after a folder line is centred unless " +
             "it opens the folder's list, so the folder lacks its " +
             "description line; " + prepare +
             " gives every folder a description line";
    case LossKind::UnseenAfterHeading:
      return what + " " + std::string(pastVerb(count)) +
             " skipped unseen on the line right after a folder line, which " +
             "is taken as the folder's description" + at + "; " + prepare +
             " gives every folder a description line";
    case LossKind::DescriptionDropped:
      return entriesText(count, "description", "descriptions") + " " +
             std::string(pastVerb(count)) + " not kept" + at +
             ": a description is kept only on the line right after its " +
             "bookmark; " + prepare + " puts each one there";
    case LossKind::SeparatorUnseen:
      return entriesText(count, "separator", "separators") + " " +
             std::string(pastVerb(count)) + " not seen" + at +
             ": a separator counts only on a line no other rule takes; " +
             prepare + " puts each one on a line of its own";
    case LossKind::TakenAsHeading:
      return what + " " + std::string(pastVerb(count)) +
             " taken as folder headings because the line holds FOLDED (in " +
             "a title, say)" + at + "; " + prepare +
             " writes FOLDED in titles so that it is not taken as the mark";
    case LossKind::TakenAsLink:
      return what + " " + std::string(pastVerb(count)) +
             " taken as links because the line holds HREF (in a name, say)" +
             at + "; " + prepare +
             " writes HREF in names so that it is not taken as the mark";
    case LossKind::LowerCaseTags:
      return what + " " + std::string(pastVerb(count)) +
             " not seen because their tags are in lower case (the marks " +
             "are matched in capitals)" + at + "; " + prepare +
             " writes the tags in capitals";
  }
  // Not reached: every kind has its case above.
  return what + " " + std::string(pastVerb(count)) + " lost" + at;
}

}  // namespace

bool holdsAnyCase(std::string_view line, std::string_view text) {
  if (text.empty()) return true;
  const char first = text[0];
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
  for (const char* at = start;
       at != end &&
       (at = static_cast<const char*>(std::memchr(
            at, '<', static_cast<std::size_t>(end - at)))) != nullptr;
       ++at) {
    const auto place = static_cast<std::size_t>(at - start);
    if (startsAnyCase(line, place, "<A") && place + 2 < line.size() &&
        isBlank(line[place + 2])) {
      if (holdsAnyCase(line.substr(place + 2), "HREF")) {
        entries.bookmark = true;
      }
    } else if (startsAnyCase(line, place, "<H3")) {
      entries.folder = true;
    } else if (startsAnyCase(line, place, "<DD>")) {
      entries.description = true;
    } else if (startsAnyCase(line, place, "<HR>")) {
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
  if (afterBlanks(line).starts_with("<DT><H3")) return;
  const LineEntries entries = entriesOf(line.bytes());
  if (entries.bookmark && !entries.folder) {
    tally.noteBookmark(LossKind::TakenAsHeading);
  }
  if (entries.separator && entries.separatorAt < textStart) {
    tally.noteOther(LossKind::SeparatorUnseen);
  }
}

void tallyLineAfterHeading(LossTally& tally, const ByteString& line) {
  const std::string_view entry = afterBlanks(line);
  if (entry.starts_with("<DD>") || entry == "<DL><p>") return;
  const LineEntries entries = entriesOf(line.bytes());
  tally.note(LossKind::UnseenAfterHeading, entries);
  if (entries.separator) tally.noteOther(LossKind::SeparatorUnseen);
}

void tallyCentredLine(LossTally& tally, const ByteString& line,
                      std::size_t textStart) {
  const LineEntries entries = entriesOf(line.bytes());
  tally.note(LossKind::CentredAfterHeading, entries);
  if (entries.folder) tally.folderLeftAlone(tally.currentLine());
  if (entries.separator && entries.separatorAt < textStart) {
    tally.noteOther(LossKind::SeparatorUnseen);
  }
}

void tallyOddLinkLine(LossTally& tally, const ByteString& line,
                      std::int16_t anchorStart) {
  const LineEntries entries = entriesOf(line.bytes());
  if (entries.folder) tally.noteFolder(LossKind::TakenAsLink);
  if (entries.separator &&
      entries.separatorAt + 1 < static_cast<std::size_t>(anchorStart)) {
    tally.noteOther(LossKind::SeparatorUnseen);
  }
}

void tallyLineLeftAlone(LossTally& tally, const ByteString& line,
                        bool separatorSeen) {
  // Nothing, a list's start or end, or a separator: nothing to lose.
  const std::string_view entry = afterBlanks(line);
  if (entry.empty() || entry == "</DL><p>" || entry == "<DL><p>" ||
      entry == "<HR>") {
    return;
  }
  const LineEntries entries = entriesOf(line.bytes());
  if (!entries.any()) return;
  const std::uint32_t at = tally.currentLine();
  if (entries.folder) {
    tally.noteFolder(holdsAnyCase(line.bytes(), kFoldedMarker)
                         ? LossKind::LowerCaseTags
                         : LossKind::UnmarkedFolder);
    tally.folderLeftAlone(at);
  } else if (entries.bookmark) {
    tally.noteBookmark(LossKind::LowerCaseTags);
  } else if (entries.description) {
    // A folder's own description goes with it.
    if (!tally.folderLeftAloneBefore(at)) {
      tally.noteOther(LossKind::DescriptionDropped);
    }
  }
  if (entries.separator && !separatorSeen) {
    tally.noteOther(LossKind::LowerCaseTags);
  }
}

void LossTally::note(LossKind kind, const LineEntries& entries) {
  if (!entries.bookmark && !entries.folder) return;
  LossCount& count = add(kind);
  if (entries.bookmark) count.bookmarks += 1;
  if (entries.folder) count.folders += 1;
}

std::vector<std::string> lossLines(const LossTally& tally) {
  std::vector<std::string> lines;
  for (std::size_t kind = 0; kind < kLossKinds; ++kind) {
    const LossCount& count = tally.count(static_cast<LossKind>(kind));
    if (count.total() != 0) {
      lines.push_back(std::string(kLead) +
                      lossLine(static_cast<LossKind>(kind), count));
    }
  }
  if (tally.endOfTextLine() != 0) {
    lines.push_back(std::string(kLead) + "a byte 26 (Ctrl-Z) in line " +
                    std::to_string(tally.endOfTextLine()) +
                    " ended the input, so nothing after it was converted; " +
                    std::string(kPrepareCommand) + " leaves it out");
  }
  return lines;
}

}  // namespace feldor
