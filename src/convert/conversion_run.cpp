#include "convert/conversion_run.h"

#include "convert/line_rules.h"
#include "convert/markers.h"
#include "runtime/text/string_operations.h"

namespace feldor {

namespace {

constexpr ByteString kEmpty = ByteString::literal("");
constexpr ByteString kInputName = ByteString::constant(kInputFileName);
constexpr ByteString kOutputName = ByteString::constant(kOutputFileName);
constexpr ByteString kProgressText = ByteString::literal("Processing Line #");

constexpr Single kHeaderLines = static_cast<Single>(kHeaderLineCount);
constexpr std::int16_t kProgressBlanks = 79;
constexpr std::int16_t kProgressColumn = 1;

// Takes the next line for a pass: the line a rule handed back, or a new one
// read from the input. False at the end of the input; the end is not asked
// while a handed-back line waits.
bool takeNextLine(ChannelTable& channels, ProgramState& state) {
  if (state.lineHandedBack) {
    state.lineHandedBack = false;
    return true;
  }
  if (channels.atEnd(kInputChannel)) return false;
  channels.readLine(kInputChannel, state.currentLine);
  return true;
}

}  // namespace

void startProgress(Console& console, ProgramState& state) {
  consoleWriteLine(console, kEmpty);
  consoleWriteLine(console, kEmpty);
  state.progressRow = toSingle(add16(console.cursorRow(), -1));
}

void showProgress(Console& console, const ProgramState& state) {
  console.moveCursor(roundToInt16(state.progressRow), kProgressColumn);
  consoleWrite(console, spaces(kProgressBlanks));
  console.moveCursor(roundToInt16(state.progressRow), kProgressColumn);
  consoleWrite(console, kProgressText);
  consoleWriteNumberLine(console, state.lineCount);
}

void countLine(ProgramState& state) {
  state.lineCount = state.lineCount + 1.0f;
}

void runConversion(Runtime& runtime, ProgramState& state) {
  ChannelTable& channels = runtime.channels;
  Console& console = runtime.console;

  startProgress(console, state);

  // The header: exactly 15 lines, read unseen and with no end-of-file test.
  // The output file is not touched before the header has been read.
  channels.openInput(kInputName, kInputChannel);
  state.losses.watch(*channels.record(kInputChannel));
  state.headerCounter = 1.0f;
  while (state.headerCounter <= kHeaderLines) {
    channels.readLine(kInputChannel, state.currentLine);
    // Whatever bookmark or folder a header line holds is lost with it.
    state.losses.note(LossKind::InHeader, entriesOf(state.currentLine.bytes()));
    state.headerCounter = state.headerCounter + 1.0f;
  }

  // Converting: one pass per line.
  channels.openOutput(kOutputName, kOutputChannel);
  state.page = channels.record(kOutputChannel);
  while (takeNextLine(channels, state)) {
    countLine(state);
    showProgress(console, state);
    applyLineRules(runtime, state);
  }
  state.losses.noteInputEnd();
  // The end of the run closes both files: what is still buffered reaches
  // the output file then.
}

}  // namespace feldor
