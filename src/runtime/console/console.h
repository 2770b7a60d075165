// The console: a logical cursor on a text screen, and one progress line
// redrawn in place. Output takes one of two routes, chosen once by the start
// step: drawn on the screen when standard output is the console (a
// ScreenImage of what it should show, brought to the terminal in frames by
// a TerminalScreen, terminal_screen.h), or written as bytes to standard
// output when it is redirected (through a StreamOutput).
//
// The contract:
// - `consoleStart` first, `consoleRestore` last; in between the steps write
//   with `consoleWriteLine`, `consoleWrite` and `consoleWriteNumberLine`,
//   ask `cursorRow` and place the cursor with `moveCursor`.
// - Only `moveCursor` raises a RunError (5 "Illegal function call", for a
//   position outside the screen). A failed write to the host loses its
//   bytes and nothing more; running out of memory throws std::bad_alloc.
// - What is written is held and reaches the host in frames or large
//   pieces, at most `kFrameInterval` (screen) or `StreamOutput::kMaxHold`
//   (stream) apart, and whenever `flushOutput` is called.
// - The console borrows its ConsoleHost, which outlives it; one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "runtime/assume.h"
#include "runtime/console/cursor_report.h"
#include "runtime/run/run_error.h"
#include "runtime/scan/cells.h"
#include "runtime/text/byte_string.h"
#include "runtime/text/numbers.h"

namespace feldor {

// What a text screen shows, row by row: each cell holds a byte, or is
// unknown when it still shows whatever the screen held before the program
// began. Rows and columns are 1-based.
class ScreenImage {
 public:
  using Cell = std::uint16_t;
  static constexpr Cell kUnknown = 0x100;

  ScreenImage() = default;
  ScreenImage(int columns, int rows);
  // Its row starts point into its own cells: it moves, but is not copied.
  ScreenImage(const ScreenImage&) = delete;
  ScreenImage& operator=(const ScreenImage&) = delete;
  ScreenImage(ScreenImage&&) noexcept = default;
  ScreenImage& operator=(ScreenImage&&) noexcept = default;

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Places bytes from (row, column) on, up to the first `stop` byte, which
  // it does not place; gives how many it placed. They must fit in the row.
  // Defined below in this header: for a constant item the look for `stop`
  // is done when the program is built.
  std::size_t put(int row, int column, std::string_view bytes, char stop);

  // Places the first `size` bytes of `block` from (row, column) on, line
  // ends and all; `block` may be read kBlock bytes wide, and the bytes
  // must fit in the row.
  static constexpr std::size_t kBlock = 16;
  void putBlock(int row, int column, const char* block, std::size_t size);

  // Moves rows top + 1 to bottom up by one; row `bottom` comes in blank.
  void scrollUp(int top, int bottom);

  // Every row that shows nothing but blanks becomes unknown.
  void forgetBlankRows();

  Cell cell(int row, int column) const {
    return rowStarts_[static_cast<std::size_t>(row - 1)]
                     [static_cast<std::size_t>(column - 1)];
  }
  std::span<const Cell> row(int row) const {
    return {rowStarts_[static_cast<std::size_t>(row - 1)],
            static_cast<std::size_t>(columns_)};
  }
  std::span<Cell> row(int row) {
    return {rowStarts_[static_cast<std::size_t>(row - 1)],
            static_cast<std::size_t>(columns_)};
  }

 private:
  int columns_ = 0;
  int rows_ = 0;
  // The cells, a row after another, and where each row of the screen now
  // begins among them: a scroll moves row starts, not cells. Past the last
  // row lie kBlock cells more, so that kBlock cells from any place in a row
  // may be read and written back.
  std::vector<Cell> cells_;
  std::vector<Cell*> rowStarts_;
};

inline std::size_t ScreenImage::put(int row, int column, std::string_view bytes,
                                    char stop) {
  Cell* const cells = rowStarts_[static_cast<std::size_t>(row - 1)] +
                      static_cast<std::size_t>(column - 1);
  return scan::placeUpToStop(cells, bytes.data(), bytes.size(), stop);
}

// Which line ends look at the clock. When line ends come quickly the clock
// is not read at every one: from the pace the last looks showed, as many
// line ends pass unlooked as come within the time given at the last look,
// but never more than kMaxUnlooked.
class LineEndLooks {
 public:
  explicit LineEndLooks(std::chrono::nanoseconds start = {}) : last_(start) {}

  // Whether this line end passes without a look; it is counted if so.
  bool passUnlooked() {
    if (unlooked_ == 0) return false;
    --unlooked_;
    return true;
  }
  // A line end looked at the clock at `now`: plans how many of the next
  // ones pass unlooked, as many as come within `ahead` at the pace since
  // the look before.
  void looked(std::chrono::nanoseconds now, std::chrono::nanoseconds ahead);

 private:
  static constexpr std::uint32_t kMaxUnlooked = 63;

  // The clock at the last look, the line ends planned to pass unlooked
  // after it, and those still to pass.
  std::chrono::nanoseconds last_;
  std::uint32_t planned_ = 0;
  std::uint32_t unlooked_ = 0;
};

// The console's bytes on their way to redirected standard output: gathered
// in a buffer and written in large pieces, when the buffer fills, when
// `kMaxHold` has passed since the last write-out (checked at line ends),
// and whenever the owner asks. A failed write loses its bytes, nothing more.
class StreamOutput {
 public:
  static constexpr std::size_t kCapacity = 16384;
  // What is held is written out as soon as it reaches kCapacity bytes, and
  // the buffer has this many more behind that: a piece of at most this
  // many bytes always finds room, and may be copied in blocks that run on
  // past its end.
  static constexpr std::size_t kShortRoom = 256 + 16;
  static constexpr std::chrono::nanoseconds kMaxHold =
      std::chrono::milliseconds(100);

  explicit StreamOutput(ConsoleHost& host);

  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() <= static_cast<std::size_t>(roomEnd_ - next_)) {
      std::memcpy(next_, bytes.data(), bytes.size());
      next_ += bytes.size();
    } else {
      appendGrowing(bytes);
    }
    if (next_ >= full_) flush();
  }

  // Where the next bytes go, with room for kShortRoom of them; `commit`
  // then appends the bytes placed there up to `end`.
  char* next() { return next_; }
  void commit(char* end) { commit(end, end, end); }
  // The same for bytes placed in pieces that end at `first`, `second` and
  // `last` in turn: what is held is written out just where it would be
  // were the pieces appended one after another, after the first piece that
  // brings it to kCapacity bytes.
  void commit(char* first, char* second, char* last) {
    if (last >= full_) [[unlikely]] {
      commitAcrossFull(first, second, last);
      return;
    }
    next_ = last;
  }
  void appendLineEnd() {
    char* const at = next_;
    std::memcpy(at, "\r\n", 2);
    commit(at + 2);
  }

  // Writes out what is held if it has waited long enough.
  void flushIfDue() {
    if (next_ == buffer_.get()) return;
    const std::chrono::nanoseconds now = host_.now();
    if (now - lastFlush_ >= kMaxHold) writeOut(now);
  }
  // The same at the end of a line, where the clock is looked at as
  // LineEndLooks plans: the line ends that pass unlooked come within a
  // hundredth of the hold and within what is left of it (a line end that
  // finds nothing held passes as one of them too).
  void flushIfDueAtLineEnd() {
    if (looks_.passUnlooked()) return;
    if (next_ == buffer_.get()) return;
    lookAtLineEnd();
  }
  void flush() { writeOut(host_.now()); }

 private:
  // Appends bytes that do not fit in the room the buffer has, growing it.
  void appendGrowing(std::string_view bytes);
  void commitAcrossFull(char* first, char* second, char* last);
  // Writes out what is held; `now` is the time of the write-out.
  void writeOut(std::chrono::nanoseconds now);
  void lookAtLineEnd();

  ConsoleHost& host_;
  // The bytes held run from the start of the buffer to `next_`, which is
  // below `full_` (kCapacity bytes in) between appends; the room of the
  // buffer ends at `roomEnd_`, and kShortRoom bytes more follow.
  std::unique_ptr<char[]> buffer_;
  char* next_ = nullptr;
  char* full_ = nullptr;
  char* roomEnd_ = nullptr;
  std::chrono::nanoseconds lastFlush_;
  LineEndLooks looks_;
};

enum class ConsoleRoute { Screen, Stream };

class TerminalScreen;

class Console {
 public:
  // What reaches the terminal is gathered into frames, at most this often.
  static constexpr std::chrono::nanoseconds kFrameInterval =
      std::chrono::nanoseconds(1'000'000'000 / 30);

  explicit Console(ConsoleHost& host);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Start step: chooses the route, adopts the geometry, reads the cursor.
  void start();

  // A write is built into its caller, down to the placing of the item, so
  // that for an item whose length is known there (a constant, a run of
  // blanks) the placing is chosen when the program is built.
  template <TextOperand Text>
  [[gnu::always_inline]] void writeLine(Text&& text) {
    writeItem(text.bytes(), true);
    consumeOperand(std::forward<Text>(text));
  }
  template <TextOperand Text>
  [[gnu::always_inline]] void write(Text&& text) {
    writeItem(text.bytes(), false);
    consumeOperand(std::forward<Text>(text));
  }
  // The number text of `value` and a blank, as one item, and a line end.
  void writeNumberLine(Single value) {
    const std::string_view text = numberText_.of(value);
    if (route_ != ConsoleRoute::Stream) {
      screenNumberLine(text);
      screenLineEndAndFrame();
      return;
    }
    // The item: the text and the blank after it, in their block, which
    // holds the line end after it too; a line end before it if it does not
    // fit.
    const std::size_t length = text.size() + 1;
    FELDOR_ASSUME(length <= NumberText::kRoom);
    char* at = stream_.next();
    if (!streamFits(length, streamUsed_)) at = placeLineEnd(at);
    char* const itemStart = at;
    std::memcpy(at, text.data(), NumberText::kRoom);
    char* const itemEnd = at + length;
    stream_.commit(itemStart, itemEnd, itemEnd + 2);
    streamUsed_ = 0;
    stream_.flushIfDueAtLineEnd();
  }

  // The row on which the next printable character would appear.
  std::int16_t cursorRow() const;

  // Raises 5 "Illegal function call" for a position outside the screen.
  void moveCursor(std::int16_t row, std::int16_t column,
                  CallSite where = CallSite::current()) {
    // The window is rows 1 to H - 1 and the cursor may go to row H too:
    // every row from 1 to H is on the screen. A screen is never less than
    // one column wide, so a move to column 1 needs no check of it. Before
    // the first output no row is taken as on the screen, so that the one
    // check of the row also finds the move that activates the console.
    FELDOR_ASSUME(columns_ >= 1);
    if (static_cast<unsigned>(row - 1) >= activeRows_ ||
        static_cast<unsigned>(column - 1) >= static_cast<unsigned>(columns_))
        [[unlikely]] {
      moveOffActiveRows(row, column, where);
    }
    row_ = row;
    column_ = column;
    // Only the screen route draws frames; the stream route never asks.
    frameDue_ = true;
  }

  // Restore step: gives the screen cursor back, and takes the terminal's
  // answer to where its cursor was should it still be on its way.
  void restore();

  // Everything the console holds reaches the screen or standard output now:
  // called before anything else writes to standard output and before the
  // program waits for a key.
  void flushOutput();

  // What the console holds reaches the screen or standard output if it has
  // been held long enough: called now and then while the program reads. It
  // reads the clock only when something is held.
  void flushIfDue();

  // The error report and the key prompt: written to standard output at
  // once, after what the console held (flushOutput first), on either route.
  // On the screen the logical cursor follows them, making a line step for
  // the line end and wrapping printable bytes at the last column as the
  // terminal does, so that it stays where the terminal's cursor is.
  void writeReportLineEnd();
  void writeReportText(std::string_view text);

  ConsoleRoute route() const { return route_; }

 private:
  // The logical cursor follows a line end, or printable bytes, that went
  // straight to the terminal.
  void reportLineStep();
  void reportText(std::string_view text);
  [[noreturn]] static void refuseMove(CallSite where);
  // A move to a row outside `activeRows_` or a column off the screen:
  // refused outside the screen, else the first output, which activates.
  void moveOffActiveRows(std::int16_t row, std::int16_t column, CallSite where);
  [[gnu::always_inline]] void writeItem(std::string_view item, bool endLine) {
    if (route_ == ConsoleRoute::Stream) {
      streamItem(item, endLine);
    } else {
      screenItem(item, endLine);
    }
  }
  [[gnu::always_inline]] void screenItem(std::string_view item, bool endLine) {
    // Mostly the item fits on what is left of the row and holds no line
    // end: it is placed in one go. An item of 256 bytes or more never fits
    // (on a screen wider than that it starts a row of its own); for an item
    // whose length is known here that test goes when the program is built.
    const std::size_t size = item.size();
    const auto room = static_cast<std::size_t>(columns_ + 1 - column_);
    if (activated_ && size - 1 < room && size < kLongItem) [[likely]] {
      const std::size_t run = image_.put(row_, column_, item, kLineEnd);
      column_ += static_cast<int>(run);
      frameDue_ = true;
      if (run != size) [[unlikely]] {
        screenBytes(item.substr(run));
      }
    } else {
      screenItemAnyhow(item);
    }
    // Frames go out only after a line end: the progress row is blanked and
    // rewritten between two line ends, and a frame never shows it half
    // redrawn or leaves the terminal's cursor on it.
    if (endLine) screenLineEndAndFrame();
  }
  // An item that does not fit, or comes before the first output.
  void screenItemAnyhow(std::string_view item);
  void screenNumberLine(std::string_view text);
  void screenBytes(std::string_view bytes);
  void screenLineEnd();
  void screenLineEndAndFrame();

  // An item of `length` bytes fits on the stream's line, when `used` bytes
  // went on it since its last line end, unless it is longer than what is
  // left of the stream's row; on an empty line everything fits. The count
  // of bytes used goes modulo 256: more than a row, and nothing fits. An
  // item no wider than the row fits on an empty line anyhow, so for it the
  // one comparison tells, and for an item whose length is known where it
  // is written that is all that is left.
  static bool streamFits(std::size_t length, unsigned used) {
    const auto columns = static_cast<std::size_t>(kStreamColumns);
    if (length <= columns) return used <= columns - length;
    return used == 0;
  }
  static char* placeLineEnd(char* at) {
    std::memcpy(at, "\r\n", 2);
    return at + 2;
  }
  [[gnu::always_inline]] void streamItem(std::string_view item, bool endLine) {
    // Mostly the item is placed in the buffer with the line ends that come
    // before and after it, and looked through for line ends of its own as
    // it is copied; what was placed is then taken in one go. When it holds
    // one, only the line end before it is taken and the item goes out run
    // by run. Held bytes are looked at once a line is complete, not at
    // every item: the progress line is several items and one line end.
    const std::size_t size = item.size();
    if (size - kBlock > kShortItem - kBlock) {
      streamItemOfAnySize(item, endLine);
      return;
    }
    char* at = stream_.next();
    unsigned used = streamUsed_;
    if (!streamFits(size, used)) {
      at = placeLineEnd(at);
      used = 0;
    }
    char* const itemStart = at;
    if (copyFindingLineEnd(at, item.data(), size)) [[unlikely]] {
      streamItemWithLineEnds(itemStart, item, endLine);
      return;
    }
    at += size;
    used += static_cast<unsigned>(size);
    char* const itemEnd = at;
    if (endLine) {
      at = placeLineEnd(at);
      used = 0;
    }
    stream_.commit(itemStart, itemEnd, at);
    streamUsed_ = static_cast<std::uint8_t>(used);
    if (endLine) stream_.flushIfDueAtLineEnd();
  }
  // Copies `size` bytes, at least kBlock of them, from `from` to `into`, and
  // tells whether any of them is a line end.
  static bool copyFindingLineEnd(char* into, const char* from,
                                 std::size_t size) {
    return scan::copyFinding(into, from, size, kLineEnd);
  }
  // An item shorter than kBlock bytes or longer than kShortItem.
  void streamItemOfAnySize(std::string_view item, bool endLine);
  // An item holding a line end, placed after the line end (if any) that
  // ends at `itemStart`, which is taken first.
  void streamItemWithLineEnds(char* itemStart, std::string_view item,
                              bool endLine);
  void streamBytesWithLineEnds(std::string_view bytes);
  void streamLineEnd() {
    stream_.appendLineEnd();
    streamUsed_ = 0;
  }
  void lineStep();
  void scrollWindow();
  void activate();
  void noticeDisturbance();
  void loseScreen();
  void giveScreenBack();
  // The window's size now, within what a position can reach.
  TerminalSize windowSize();
  void retakeScreen();
  // Asks the terminal where its cursor stands.
  std::optional<TerminalPosition> askCursor();
  // Draws a frame when one is due and the interval has passed since the
  // last; returns the time it looked at, or nothing when none was due.
  std::optional<std::chrono::nanoseconds> frameIfDue();
  void drawFrame();

  ConsoleHost& host_;
  ConsoleRoute route_ = ConsoleRoute::Stream;
  int columns_ = 80;  // W
  int rows_ = 25;     // H
  int windowTop_ = 1;
  int windowBottom_ = 24;
  int row_ = 25;
  int column_ = 1;  // W + 1: the row is full, the wrap waits
  // The bytes that went on the stream's line since its last line end,
  // counted modulo 256.
  std::uint8_t streamUsed_ = 0;
  bool activated_ = false;
  // H once activated, 0 before.
  unsigned activeRows_ = 0;
  bool scrollOnActivate_ = false;
  // How the screen is to be taken again at the next frame: after the run
  // was stopped and went on, or after the window changed size.
  enum class Retake { None, BelowShell, AtCursor };
  Retake retake_ = Retake::None;
  // A frame found the run in the background.
  bool inBackground_ = false;
  // The error report has begun: no more frames come, and the report's
  // lines go straight to the terminal.
  bool reporting_ = false;
  // The terminal was taken from the run during the report (a stop, the
  // background): its rows are no longer known, and the rest of the report
  // and the prompt go on wherever the terminal's cursor is.
  bool screenLost_ = false;

  // Screen route: what the screen should show, and what is still to be
  // sent to the terminal in the next frame.
  ScreenImage image_;
  std::unique_ptr<TerminalScreen> terminal_;
  // Follows the terminal's answer to the cursor question; the host keeps
  // it for an answer that comes late, until the restore step.
  CursorReportScanner cursorReport_;
  int pendingScrolls_ = 0;
  bool frameDue_ = false;
  bool framed_ = false;
  std::chrono::nanoseconds lastFrame_{};
  // The line ends that look whether a frame is due: the frames they hold
  // back come within a hundredth of the frame interval.
  LineEndLooks frameLooks_;

  StreamOutput stream_;
  NumberText numberText_;

  static constexpr char kLineEnd = 13;
  static constexpr std::size_t kBlock = 16;
  // The stream's row is as wide as a screen's; items of up to this many
  // bytes are placed whole with a line end on either side (kShortRoom).
  static constexpr std::ptrdiff_t kStreamColumns = 80;
  static constexpr std::size_t kShortItem = 256;
  // No item this long fits on a row.
  static constexpr std::size_t kLongItem = 256;
  static_assert(kShortItem + 2 * 2 <= StreamOutput::kShortRoom);
};

// The console operations as the program's steps name them.
inline void consoleStart(Console& console) {
  console.start();
}
template <TextOperand Text>
[[gnu::always_inline]] inline void consoleWriteLine(Console& console,
                                                    Text&& text) {
  console.writeLine(std::forward<Text>(text));
}
template <TextOperand Text>
[[gnu::always_inline]] inline void consoleWrite(Console& console, Text&& text) {
  console.write(std::forward<Text>(text));
}
inline void consoleWriteNumberLine(Console& console, Single value) {
  console.writeNumberLine(value);
}
inline void consoleRestore(Console& console) {
  console.restore();
}

}  // namespace feldor
