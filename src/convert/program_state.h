// The program's own variables. They live for the whole run, start at zero
// (numbers) or empty (texts), and are shared by the run and the line rules.
#pragma once

#include <cstdint>

#include "convert/loss_tally.h"
#include "runtime/text/byte_string.h"
#include "runtime/text/numbers.h"

namespace feldor {

// The input file is read on channel 1, the output page written on channel 2.
inline constexpr std::int16_t kInputChannel = 1;
inline constexpr std::int16_t kOutputChannel = 2;

// The cuts of the line rules that fail on a line lacking what the rule
// cuts it at, each named while the rule makes it.
enum class RuleCut : std::uint8_t {
  None,         // no such cut under way
  HeadingText,  // a heading's text, up to its closing "</H3>"
  LinkAnchor,   // a link's anchor tag, from "<A" to its address's quote
};

// The copies the line rules make of a line, which need room in the string
// space beside it, each named while the rule makes it.
enum class RuleCopy : std::uint8_t {
  None,         // no such copy under way
  HeadingName,  // a heading's name, and the heading made of it
  CentredText,  // the text of a centred line, and the line made of it
  LinkText,     // a link's anchor tag and rest, and the two joined
  Description,  // a link's description, and " - " joined before it
};

struct ProgramState {
  // The line most recently read from the input, by the main loop or by a
  // rule reading ahead.
  ByteString currentLine;

  // True while `currentLine` holds a line that a rule read ahead and did
  // not use: the next pass of the main loop takes that line instead of
  // reading a new one, and no later rule of the pass that read it tests it.
  bool lineHandedBack = false;

  // Lines taken by the main loop; header lines and lines that a rule read
  // ahead and used are not counted. Shown in the progress line.
  Single lineCount = 0.0f;

  // The 1-based screen row of the progress line, fixed once at the start.
  Single progressRow = 0.0f;

  // Counter of the header skip, 1 to 16; not used after the skip.
  Single headerCounter = 0.0f;

  // The line rules' scratch variables. Each rule sets them before it uses
  // them, so nothing passes from one pass to the next through them.
  Single markPosition = 0.0f;  // a cut point, or where "<A" or a ">" is
  ByteString sliceText;   // heading text, centred text, or " - " + description
  ByteString anchorTag;   // the rebuilt anchor start tag
  ByteString anchorRest;  // a link line's bytes after its anchor start tag

  // The cut under way, so that a failure can tell which one it stopped.
  RuleCut cutUnderWay = RuleCut::None;
  // The copies under way, so that running out of string space can tell
  // what the room was needed for.
  RuleCopy copyUnderWay = RuleCopy::None;

  // What the run lost of the user's entries, for the lines after its end.
  LossTally losses;
  // What the channel table keeps of the page, once it is open.
  const ChannelRecord* page = nullptr;
};

}  // namespace feldor
