#include "convert/line_rules.h"

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/markers.h"
#include "runtime/text/string_operations.h"

namespace feldor {

namespace {

constexpr ByteString kEmpty = ByteString::literal("");
constexpr ByteString kFolded = ByteString::constant(kFoldedMarker);
constexpr ByteString kTagEnd = ByteString::constant(kTagEndMarker);
constexpr ByteString kListStart = ByteString::literal("<DL><p>");
constexpr ByteString kHref = ByteString::constant(kHrefMarker);
constexpr ByteString kAnchorStart = ByteString::constant(kAnchorStartMarker);
constexpr ByteString kDescription = ByteString::literal("<DD>");
constexpr ByteString kSeparator = ByteString::constant(kSeparatorMarker);
constexpr ByteString kHeadingOpen = ByteString::literal("<center><h3>");
constexpr ByteString kHeadingClose = ByteString::literal("</h3></center>");
constexpr ByteString kCentreOpen = ByteString::literal("<center>");
constexpr ByteString kCentreClose = ByteString::literal("</center>");
constexpr ByteString kDescriptionLead = ByteString::literal(" - ");
constexpr ByteString kLineBreak = ByteString::literal("<br>");

constexpr std::int16_t kQuoteCode = 34;
constexpr Single kHeadingEndLength = static_cast<Single>(kHeadingEnd.size());

bool contains(const ByteString& line, const ByteString& marker) {
  return find(line, marker) != 0;
}

// The length of the current line, as a single for the position arithmetic.
Single lineLength(const ProgramState& state) {
  return toSingle(textLength(state.currentLine));
}

// A look-ahead: the next input line replaces the current one; 62 at the
// end of the input.
void readAhead(Runtime& runtime, ProgramState& state,
               CallSite where = CallSite::current()) {
  runtime.channels.readLine(kInputChannel, state.currentLine, where);
}

// The rules after the one that read this line ahead leave it alone; the
// main loop's next pass takes it as its own.
void handBack(ProgramState& state) {
  state.lineHandedBack = true;
}

// What the tally counts of lines the rules pass over or take for something
// else. A line in the expected form is told apart by its first tag, so that
// the lines of a file in that form cost one look at their start; the rest
// are looked through tag by tag (entriesOf).

// The line from its first byte that is not a blank, eight at a time.
[[gnu::always_inline]] inline std::string_view afterBlanks(
    std::string_view line) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t at = 0;
  for (; at + sizeof kBlanks <= line.size(); at += sizeof kBlanks) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + at, sizeof word);
    if (const std::uint64_t other = word ^ kBlanks; other != 0) {
      const int first = std::endian::native == std::endian::little
                            ? std::countr_zero(other)
                            : std::countl_zero(other);
      return line.substr(at + static_cast<std::size_t>(first) / 8);
    }
  }
  while (at < line.size() && line[at] == ' ') ++at;
  return line.substr(at);
}

// Whether the line holds nothing but a list's start or end, a separator or
// nothing, each as the expected form writes it.
bool holdsNoEntry(std::string_view line) {
  const std::string_view rest = afterBlanks(line);
  return rest.empty() || rest == "</DL><p>" || rest == "<DL><p>" ||
         rest == "<HR>";
}

// A heading line: a bookmark that holds FOLDED, and a separator before the
// heading text (from 0-based `textStart`), which rule C never sees once the
// line is replaced.
[[gnu::noinline]] void tallyHeadingLine(ProgramState& state,
                                        std::size_t textStart) {
  const LineEntries entries = entriesOf(state.currentLine.bytes());
  if (entries.bookmark && !entries.folder) {
    state.losses.noteBookmark(LossKind::TakenAsHeading);
  }
  if (entries.separator && entries.separatorAt < textStart) {
    state.losses.noteOther(LossKind::SeparatorUnseen);
  }
}

// The line right after a heading, which nothing examines: in the expected
// form the folder's description or its list's start.
[[gnu::noinline]] void tallyUnseenLine(ProgramState& state) {
  const LineEntries entries = entriesOf(state.currentLine.bytes());
  state.losses.note(LossKind::UnseenAfterHeading, entries);
  if (entries.separator) state.losses.noteOther(LossKind::SeparatorUnseen);
}

// The second line after a heading, written as a centred line from
// `textStart` (0-based) on.
[[gnu::noinline]] void tallyCentredLine(ProgramState& state,
                                        std::size_t textStart) {
  const LineEntries entries = entriesOf(state.currentLine.bytes());
  state.losses.note(LossKind::CentredAfterHeading, entries);
  if (entries.folder) state.losses.folderLeftAlone(state.losses.currentLine());
  if (entries.separator && entries.separatorAt < textStart) {
    state.losses.noteOther(LossKind::SeparatorUnseen);
  }
}

// Whether the line is blanks, then "<DT>" and the anchor at 1-based
// `anchorStart`: the usual form of a link line, `<DT><A HREF=` (where the
// line's first HREF is the anchor's), with nothing before its entry. The
// line holds that HREF after the anchor, so the eight bytes from its start
// and the four before the anchor are there to look at.
[[gnu::always_inline]] inline bool entryAt(const ByteString& line,
                                           std::int16_t anchorStart) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  constexpr std::uint32_t kEntry =
      std::endian::native == std::endian::little ? 0x3e54443cu : 0x3c44543eu;
  const char* const bytes = line.bytes().data();
  const int blanks = anchorStart - 5;  // before the "<DT>"
  if (blanks < 0) return false;
  std::uint32_t entry;
  std::memcpy(&entry, bytes + blanks, sizeof entry);
  std::uint64_t other;
  std::memcpy(&other, bytes, sizeof other);
  other ^= kBlanks;
  if (blanks < 8) {
    // Only the bytes before the "<DT>" count.
    const int shift = 8 * (8 - blanks);
    other = blanks == 0                                  ? 0
            : std::endian::native == std::endian::little ? other << shift
                                                         : other >> shift;
  } else {
    // Up to 32 blanks in words that may overlap; a deeper indent goes the
    // long way, as a line in another form does.
    if (blanks > 32) return false;
    const auto wordAt = [bytes](int at) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at, sizeof word);
      return word ^ kBlanks;
    };
    other |= wordAt(blanks - 8);
    if (blanks > 16) other |= wordAt(8);
    if (blanks > 24) other |= wordAt(16);
  }
  return (entry ^ kEntry) == 0 && other == 0;
}

// A link line not in the form `<DT><A HREF=` after blanks: a folder whose
// name holds a link, and a separator before the anchor (at 1-based
// `anchorStart`), which rule C never sees once the line is replaced.
[[gnu::noinline]] void tallyOddLink(ProgramState& state,
                                    std::int16_t anchorStart) {
  const LineEntries entries = entriesOf(state.currentLine.bytes());
  if (entries.folder) state.losses.noteFolder(LossKind::TakenAsLink);
  if (entries.separator &&
      entries.separatorAt < static_cast<std::size_t>(anchorStart - 1)) {
    state.losses.noteOther(LossKind::SeparatorUnseen);
  }
}

// A line the heading and link rules left alone: a folder without FOLDED,
// a description away from its bookmark, tags in lower case.
[[gnu::noinline]] void tallyLineLeftAlone(ProgramState& state,
                                          bool separatorSeen) {
  const std::string_view bytes = state.currentLine.bytes();
  const LineEntries entries = entriesOf(bytes);
  if (!entries.any()) return;
  LossTally& losses = state.losses;
  const std::uint32_t line = losses.currentLine();
  if (entries.folder) {
    losses.noteFolder(holdsAnyCase(bytes, kFoldedMarker)
                          ? LossKind::LowerCaseTags
                          : LossKind::UnmarkedFolder);
    losses.folderLeftAlone(line);
  } else if (entries.bookmark) {
    losses.noteBookmark(LossKind::LowerCaseTags);
  } else if (entries.description) {
    // A folder's own description goes with it.
    if (!losses.folderLeftAloneBefore(line)) {
      losses.noteOther(LossKind::DescriptionDropped);
    }
  }
  if (entries.separator && !separatorSeen) {
    losses.noteOther(LossKind::LowerCaseTags);
  }
}

// A folder heading: an empty line and the centred folder name. The line
// after it is skipped unseen; the one after that becomes a centred line
// unless it opens the folder's list, and then the next line is handed back.
void applyHeadingRule(Runtime& runtime, ProgramState& state) {
  ChannelTable& channels = runtime.channels;

  // Just after the first ">" at or after "FOLDED", or 1 when there is none.
  state.markPosition = toSingle(add16(
      findFrom(find(state.currentLine, kFolded), state.currentLine, kTagEnd),
      1));
  // From there to the end of the line, less the closing "</H3>".
  state.cutUnderWay = RuleCut::HeadingText;
  state.sliceText =
      midText(state.currentLine, roundToInt16(state.markPosition),
              roundToInt16(lineLength(state) - state.markPosition + 1.0f -
                           kHeadingEndLength));
  state.cutUnderWay = RuleCut::None;
  if (!afterBlanks(state.currentLine.bytes()).starts_with("<DT><H3")) {
    tallyHeadingLine(state, static_cast<std::size_t>(state.markPosition) - 1);
  }
  channels.writeLine(kOutputChannel, kEmpty);
  channels.writeLine(
      kOutputChannel,
      concatenate(concatenate(kHeadingOpen, state.sliceText), kHeadingClose));

  readAhead(runtime, state);  // the folder's description line, unexamined
  if (const std::string_view unseen = afterBlanks(state.currentLine.bytes());
      !unseen.starts_with("<DD>") && unseen != "<DL><p>") {
    tallyUnseenLine(state);
  }
  readAhead(runtime, state);
  if (!contains(state.currentLine, kListStart)) {
    // All bytes after the line's first ">", or the whole line without one.
    state.markPosition = toSingle(add16(find(state.currentLine, kTagEnd), 1));
    state.sliceText =
        midText(state.currentLine, roundToInt16(state.markPosition),
                roundToInt16(lineLength(state) - state.markPosition + 1.0f));
    tallyCentredLine(state, static_cast<std::size_t>(state.markPosition) - 1);
    if (compareText(state.sliceText, kEmpty) != std::strong_ordering::equal) {
      channels.writeLine(
          kOutputChannel,
          concatenate(concatenate(kCentreOpen, state.sliceText), kCentreClose));
    }
    readAhead(runtime, state);
    handBack(state);
  }
}

// A link: the anchor start tag cut right after the address's closing quote
// and closed again, then the rest of the line after the line's own start
// tag. When the next line is a description it follows after " - ";
// otherwise that line is handed back. "<br>" ends the output line.
void applyLinkRule(Runtime& runtime, ProgramState& state, std::int16_t hrefAt) {
  ChannelTable& channels = runtime.channels;

  // The positions are whole numbers well inside a single's exact range, so
  // the arithmetic on them is done on integers, with the same results and
  // the same overflows as in singles.
  state.cutUnderWay = RuleCut::LinkAnchor;
  const std::int16_t anchorStart = find(state.currentLine, kAnchorStart);
  state.markPosition = toSingle(anchorStart);
  if (hrefAt != anchorStart + 3 || !entryAt(state.currentLine, anchorStart))
      [[unlikely]] {
    tallyOddLink(state, anchorStart);
  }
  // In the usual form `<A HREF="` the search starts at the address's second
  // byte, so the quote found is the one that closes a non-empty address.
  const std::int16_t quoteSearchStart = wholeToInt16(anchorStart + 10);
  const std::int16_t quote =
      findFrom(quoteSearchStart, state.currentLine, charText(kQuoteCode));
  state.quotePosition = toSingle(quote);
  const std::int32_t anchorLength = quote - anchorStart + 1;
  state.anchorLength = static_cast<Single>(anchorLength);
  state.anchorTag = concatenate(
      midText(state.currentLine, anchorStart, wholeToInt16(anchorLength)),
      kTagEnd);
  // The ">" that ends the line's own anchor start tag.
  const std::int16_t tagEnd = findFrom(quote, state.currentLine, kTagEnd);
  state.cutUnderWay = RuleCut::None;
  state.markPosition = toSingle(tagEnd);
  state.anchorRest =
      midText(state.currentLine, wholeToInt16(tagEnd + 1),
              wholeToInt16(textLength(state.currentLine) - tagEnd));
  channels.writeJoined(kOutputChannel, state.anchorTag, state.anchorRest);

  readAhead(runtime, state);
  if (contains(state.currentLine, kDescription)) {
    const std::int16_t firstTagEnd = find(state.currentLine, kTagEnd);
    state.sliceText = concatenate(
        kDescriptionLead,
        rightText(state.currentLine,
                  wholeToInt16(textLength(state.currentLine) - firstTagEnd)));
    channels.writeText(kOutputChannel, state.sliceText);
  } else {
    handBack(state);
  }
  channels.writeLine(kOutputChannel, kLineBreak);
}

void applySeparatorRule(Runtime& runtime) {
  runtime.channels.writeLine(kOutputChannel, kSeparator);
}

// The link and separator rules on a line that holds HREF at `hrefAt`.
void applyLinkAndSeparatorRules(Runtime& runtime, ProgramState& state,
                                std::int16_t hrefAt) {
  applyLinkRule(runtime, state, hrefAt);
  if (!state.lineHandedBack && contains(state.currentLine, kSeparator)) {
    applySeparatorRule(runtime);
  }
}

}  // namespace

void applyLineRules(Runtime& runtime, ProgramState& state) {
  // Each rule tests the line as the rules before it left it; a line handed
  // back waits for the next pass untested.
  if (contains(state.currentLine, kFolded)) {
    applyHeadingRule(runtime, state);
    if (state.lineHandedBack) return;
    if (const std::int16_t hrefAt = find(state.currentLine, kHref);
        hrefAt != 0) {
      applyLinkAndSeparatorRules(runtime, state, hrefAt);
    } else if (contains(state.currentLine, kSeparator)) {
      applySeparatorRule(runtime);
    }
    return;
  }
  if (const std::int16_t hrefAt = find(state.currentLine, kHref); hrefAt != 0) {
    applyLinkAndSeparatorRules(runtime, state, hrefAt);
    return;
  }
  // The line of the pass, which no rule read past.
  const bool separator = contains(state.currentLine, kSeparator);
  if (separator) applySeparatorRule(runtime);
  if (!holdsNoEntry(state.currentLine.bytes())) [[unlikely]] {
    tallyLineLeftAlone(state, separator);
  }
}

}  // namespace feldor
