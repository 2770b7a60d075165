#include "convert/line_rules.h"

#include <compare>
#include <cstddef>
#include <cstdint>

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

// A folder heading: an empty line and the centred folder name. The line
// after it is skipped unseen; the one after that becomes a centred line
// unless it opens the folder's list, and then the next line is handed back.
void applyHeadingRule(Runtime& runtime, ProgramState& state) {
  ChannelTable& channels = runtime.channels;

  state.copyUnderWay = RuleCopy::HeadingName;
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
  tallyHeadingLine(state.losses, state.currentLine,
                   static_cast<std::size_t>(state.markPosition) - 1);
  channels.writeLine(kOutputChannel, kEmpty);
  channels.writeLine(
      kOutputChannel,
      concatenate(concatenate(kHeadingOpen, state.sliceText), kHeadingClose));
  state.copyUnderWay = RuleCopy::None;

  readAhead(runtime, state);  // the folder's description line, unexamined
  tallyLineAfterHeading(state.losses, state.currentLine);
  readAhead(runtime, state);
  if (!contains(state.currentLine, kListStart)) {
    state.copyUnderWay = RuleCopy::CentredText;
    // All bytes after the line's first ">", or the whole line without one.
    state.markPosition = toSingle(add16(find(state.currentLine, kTagEnd), 1));
    state.sliceText =
        midText(state.currentLine, roundToInt16(state.markPosition),
                roundToInt16(lineLength(state) - state.markPosition + 1.0f));
    tallyCentredLine(state.losses, state.currentLine,
                     static_cast<std::size_t>(state.markPosition) - 1);
    if (compareText(state.sliceText, kEmpty) != std::strong_ordering::equal) {
      channels.writeLine(
          kOutputChannel,
          concatenate(concatenate(kCentreOpen, state.sliceText), kCentreClose));
    }
    state.copyUnderWay = RuleCopy::None;
    readAhead(runtime, state);
    handBack(state);
  }
}

// A link: the anchor start tag cut right after the address's closing quote
// and closed again, then the rest of the line after the line's own start
// tag. When the next line is a description it follows after " - ";
// otherwise that line is handed back. "<br>" ends the output line.
void applyLinkRule(Runtime& runtime, ProgramState& state) {
  ChannelTable& channels = runtime.channels;

  // The positions are whole numbers well inside a single's exact range, so
  // the arithmetic on them is done on integers, with the same results and
  // the same overflows as in singles.
  state.copyUnderWay = RuleCopy::LinkText;
  state.cutUnderWay = RuleCut::LinkAnchor;
  const std::int16_t anchorStart = find(state.currentLine, kAnchorStart);
  state.markPosition = toSingle(anchorStart);
  tallyLinkLine(state.losses, state.currentLine, anchorStart);
  // In the usual form `<A HREF="` the search starts at the address's second
  // byte, so the quote found is the one that closes a non-empty address.
  const std::int16_t quoteSearchStart = wholeToInt16(anchorStart + 10);
  const std::int16_t quote =
      findFrom(quoteSearchStart, state.currentLine, charText(kQuoteCode));
  const std::int32_t anchorLength = quote - anchorStart + 1;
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
  state.copyUnderWay = RuleCopy::None;
  state.losses.linkOn(state.losses.currentLine());

  readAhead(runtime, state);
  if (contains(state.currentLine, kDescription)) {
    state.copyUnderWay = RuleCopy::Description;
    const std::int16_t firstTagEnd = find(state.currentLine, kTagEnd);
    state.sliceText = concatenate(
        kDescriptionLead,
        rightText(state.currentLine,
                  wholeToInt16(textLength(state.currentLine) - firstTagEnd)));
    channels.writeText(kOutputChannel, state.sliceText);
    state.copyUnderWay = RuleCopy::None;
  } else {
    handBack(state);
  }
  channels.writeLine(kOutputChannel, kLineBreak);
}

void applySeparatorRule(Runtime& runtime) {
  runtime.channels.writeLine(kOutputChannel, kSeparator);
}

}  // namespace

void applyLineRules(Runtime& runtime, ProgramState& state) {
  // Each rule tests the line as the rules before it left it; a line handed
  // back waits for the next pass untested.
  bool taken = false;  // whether the heading or the link rule took the line
  if (contains(state.currentLine, kFolded)) {
    applyHeadingRule(runtime, state);
    taken = true;
  }
  if (!state.lineHandedBack && contains(state.currentLine, kHref)) {
    applyLinkRule(runtime, state);
    taken = true;
  }
  bool separator = false;
  if (!state.lineHandedBack && contains(state.currentLine, kSeparator)) {
    applySeparatorRule(runtime);
    separator = true;
  }
  if (!taken) {
    tallyLineLeftAlone(state.losses, state.currentLine, separator);
  }
}

}  // namespace feldor
