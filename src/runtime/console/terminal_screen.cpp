#include "runtime/console/terminal_screen.h"

#include <algorithm>
#include <charconv>

namespace feldor {

namespace {

// A shown cell whose content is lost: differs from every wanted cell.
constexpr ScreenImage::Cell kStale = 0x200;

// Cells equal on both sides that a run may swallow instead of addressing
// the next run with a new cursor position.
constexpr int kMaxBridge = 6;

void appendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

// A control sequence with one number: a cursor move, or a column.
void appendControl(std::string& out, int value, char final) {
  out += "\x1b[";
  appendNumber(out, value);
  out += final;
}

// Saved and restored around a change of the scrolling region, which homes
// the cursor.
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";

// The scrolling region reset to the whole window, the cursor left where it
// is.
void appendRegionResetInPlace(std::string& out) {
  out += kSaveCursor;
  out += "\x1b[r";
  out += kRestoreCursor;
}

// The terminal given back with its cursor where it is: the whole window
// scrolls again, and the cursor is shown.
std::string giveBackInPlace() {
  std::string out;
  appendRegionResetInPlace(out);
  out += "\x1b[?25h";
  return out;
}

char shownByte(ScreenImage::Cell cell) {
  return cell >= 32 && cell <= 126 ? static_cast<char>(cell) : '?';
}

}  // namespace

TerminalScreen::TerminalScreen(ConsoleHost& host, int columns, int rows,
                               TerminalSize window)
    : host_(host),
      columns_(columns),
      rows_(rows),
      windowColumns_(window.columns),
      windowRows_(window.rows),
      shown_(window.columns, window.rows) {}

int TerminalScreen::regionBottom() const {
  return windowRows_ > 2 ? windowRows_ - 1 : windowRows_;
}

void TerminalScreen::startFrame() {
  if (!regionDue_) return;
  out_ += "\x1b[?25l";
  // Taken again, the cursor stays where it is known to be: the frame is
  // drawn from it.
  const bool keepCursor = active_ && cursorRow_ != 0;
  if (keepCursor) out_ += kSaveCursor;
  if (windowRows_ > 2) {
    out_ += "\x1b[1;";
    appendNumber(out_, windowRows_ - 1);
    out_ += 'r';
  } else if (active_) {
    // Taken again on a window too small for a region of its own: the one
    // set before is undone.
    out_ += "\x1b[r";
  }
  if (keepCursor) {
    out_ += kRestoreCursor;
  } else {
    cursorRow_ = cursorColumn_ = 0;
  }
  active_ = true;
  regionDue_ = false;
  publishRestoreSequence();
}

void TerminalScreen::drawFrame(const ScreenImage& wanted, int scrolls, int row,
                               int column) {
  out_.clear();
  if (std::exchange(placeDue_, false)) placeRowOnWindow(row);
  startFrame();
  applyScrolls(scrolls, true);
  keepRowInside(row);
  eraseBorrowedLine();
  sendChangedCells(wanted);
  moveTo(windowRowOf(row), windowColumnOf(column));
  if (!out_.empty()) host_.writeTerminal(out_);
}

int TerminalScreen::rowAtCursor(int row) const {
  if (cursorRow_ == 0) return row;
  // A window of one row shows the progress row on the cursor's own line.
  return cursorRow_ + shift_ + (windowRows_ == 1 ? 1 : 0);
}

void TerminalScreen::lineEndWritten(const ScreenImage& wanted, int scrolls,
                                    int row) {
  out_.clear();
  const int bottom = regionBottom();
  int scrolled = 0;
  if (cursorRow_ == bottom) {
    // On the region's bottom row (or a small window's last) the terminal
    // scrolled the region.
    scrolled = 1;
    cursorColumn_ = 1;
  } else if (cursorRow_ > bottom) {
    // Below the region it neither moves nor scrolls: the scroll that the
    // line end makes from row H is sent below.
    cursorColumn_ = 1;
  } else if (cursorRow_ != 0) {
    // Every frame ends by placing the cursor, so its row is known here
    // once the terminal is active; the check keeps an unknown row unknown.
    ++cursorRow_;
    cursorColumn_ = 1;
  }
  applyScrolls(scrolled, false);
  if (scrolls >= scrolled) {
    applyScrolls(scrolls - scrolled, true);
  } else {
    // The terminal scrolled where the console's screen did not: its rows
    // now stand one higher on the window.
    shift_ += scrolled - scrolls;
  }
  if (std::exchange(placeDue_, false)) placeRowOnWindow(row);
  keepRowInside(row);
  eraseBorrowedLine();
  sendChangedCells(wanted);
  moveTo(windowRowOf(row), 1);
  if (!out_.empty()) host_.writeTerminal(out_);
}

void TerminalScreen::restore(int row, int column) {
  out_.clear();
  out_ += "\x1b[r";
  const int below = row - shift_ - windowRows_;
  if (below > 0) {
    // The cursor's row is below the window (a window of one row shows the
    // row above it): the window scrolls, so that what comes next starts
    // below the last row drawn.
    appendPosition(out_, windowRows_, 1);
    out_.append(static_cast<std::size_t>(std::min(below, windowRows_)), '\n');
  }
  const int windowRow = windowRowOf(row);
  const int windowColumn = windowColumnOf(column);
  appendPosition(out_, windowRow, windowColumn);
  out_ += "\x1b[?25h";
  host_.writeTerminal(out_);
  host_.setTerminalRetake({});
  host_.setTerminalRestore({});
  active_ = false;
  cursorRow_ = windowRow;
  cursorColumn_ = windowColumn;
}

void TerminalScreen::giveBackWhereItIs() {
  if (active_) host_.writeTerminal(giveBackInPlace());
  abandon();
}

void TerminalScreen::abandon() {
  host_.setTerminalRetake({});
  host_.setTerminalRestore({});
  active_ = false;
}

void TerminalScreen::forget() {
  for (int r = 1; r <= windowRows_; ++r) {
    std::fill(shown_.row(r).begin(), shown_.row(r).end(), kStale);
  }
  cursorRow_ = cursorColumn_ = 0;
}

void TerminalScreen::retake(TerminalSize window, int windowRow, int row,
                            std::optional<TerminalPosition> cursor) {
  // Out of a window of one row, the cursor's line showed the progress row:
  // it is to be blanked wherever it is now.
  if (windowRows_ == 1 && window.rows > 1 && cursorRow_ != 0) {
    borrowedLine_ = cursorRow_ + shift_ + 1;
  }
  windowColumns_ = window.columns;
  windowRows_ = window.rows;
  shown_ = ScreenImage(windowColumns_, windowRows_);
  forget();
  shift_ = row - windowRow;
  // The console's row on the cursor's line: where the terminal said, or,
  // not told, the row shown on `windowRow`, or the window's last row when
  // that is below it.
  if (cursor) {
    cursorRow_ = std::clamp(cursor->row, 1, windowRows_);
    cursorColumn_ = std::clamp(cursor->column, 1, windowColumns_);
    cursorLine_ = cursorRow_ + shift_;
  } else {
    cursorLine_ = std::min(row, windowRows_ + shift_);
  }
  regionDue_ = true;
  placeDue_ = true;
}

void TerminalScreen::placeRowOnWindow(int row) {
  // A window of one row shows the progress row on the cursor's line, with
  // the console's cursor row below it, out of sight: nothing moves.
  if (windowRows_ == 1) return;
  // From the cursor's line, line feeds take the cursor down to the
  // console's cursor row `row` and then off the window's last row, below
  // the region, as at the start: the window scrolls wherever the cursor
  // reaches its bottom row, and only there. So the lines go where the
  // cursor's line goes, whatever size the window has by the time the
  // terminal takes these bytes; a move to a place could miss it.
  const int feeds = std::max(row - cursorLine_, 0);
  const bool lift = windowRows_ > 2;
  if (feeds == 0 && !lift) return;
  if (active_) {
    // A terminal just resized has no region; one taken again after a stop
    // has the run's: the whole window scrolls, its last row too.
    appendRegionResetInPlace(out_);
  }
  out_ += '\r';
  out_.append(static_cast<std::size_t>(feeds), '\n');
  // Down and back up: the cursor's line leaves the last row if it is there.
  if (lift) out_ += "\n\x1b[1A";
  const int lowest = lift ? regionBottom() : windowRows_;
  const int over = row - shift_ - lowest;
  if (over > 0) {
    const int scrolls = std::min(over, windowRows_);
    for (int i = 0; i < scrolls; ++i) shown_.scrollUp(1, windowRows_);
    shift_ += over;
  }
  if (row - shift_ < 1) shift_ = row - 1;
  cursorRow_ = row - shift_;
  cursorColumn_ = 1;
  regionDue_ = true;
}

void TerminalScreen::eraseBorrowedLine() {
  if (borrowedLine_ == 0) return;
  const int windowRow = borrowedLine_ - shift_;
  borrowedLine_ = 0;
  if (windowRow < 1 || windowRow > windowRows_) return;
  moveTo(windowRow, 1);
  out_ += "\x1b[K";
  std::fill(shown_.row(windowRow).begin(), shown_.row(windowRow).end(),
            ScreenImage::Cell{' '});
}

void TerminalScreen::applyScrolls(int scrolls, bool send) {
  if (scrolls <= 0) return;
  const int bottom = regionBottom();
  // Beyond the height of the region, more scrolls change nothing more.
  scrolls = std::min(scrolls, bottom);
  if (send) {
    moveTo(bottom, 1);
    out_.append(static_cast<std::size_t>(scrolls), '\n');
  }
  for (int i = 0; i < scrolls; ++i) shown_.scrollUp(1, bottom);
}

void TerminalScreen::keepRowInside(int row) {
  // The cursor may stand on the window's last row, below the region. A
  // window of one row shows the row above the cursor's, the progress row,
  // and leaves the cursor's own below it.
  const int lowest = windowRows_ == 1 ? 2 : windowRows_;
  const int over = row - shift_ - lowest;
  if (over > 0) {
    applyScrolls(over, true);
    shift_ += over;
  }
  if (row - shift_ < 1) shift_ = row - 1;
}

int TerminalScreen::windowRowOf(int row) const {
  return std::clamp(row - shift_, 1, windowRows_);
}

int TerminalScreen::windowColumnOf(int column) const {
  return std::min({column, columns_, windowColumns_});
}

void TerminalScreen::sendChangedCells(const ScreenImage& wanted) {
  // A terminal that rewraps its lines when its window narrows (tmux) takes
  // every cell written as part of the line, blanks too: a row written to
  // the window's edge would be split in two by the next narrowing. So the
  // blanks that end a row are erased instead of written, and on a window
  // narrower than the screen, which shows only the start of each row
  // anyway, its last column is not written.
  const int columns =
      windowColumns_ < columns_ ? std::max(windowColumns_ - 1, 1) : columns_;
  for (int windowRow = 1; windowRow <= windowRows_; ++windowRow) {
    const int row = windowRow + shift_;
    if (row < 1 || row > rows_) continue;
    const std::span<const ScreenImage::Cell> want = wanted.row(row);
    const std::span<ScreenImage::Cell> have = shown_.row(windowRow);
    const auto [blanks, blanksEnd] = erasedRun(want, columns);
    int column = 0;
    while (column < blanks) {
      if (want[column] == ScreenImage::kUnknown ||
          want[column] == have[column]) {
        ++column;
        continue;
      }
      // A run of changed cells, bridging short stretches of equal ones.
      const int start = column;
      int end = column + 1;  // one past the last changed cell
      for (int probe = end; probe < blanks && probe - end <= kMaxBridge;
           ++probe) {
        if (want[probe] == ScreenImage::kUnknown) break;
        if (want[probe] != have[probe]) end = probe + 1;
      }
      moveTo(windowRow, start + 1);
      for (int i = start; i < end; ++i) {
        out_ += shownByte(want[i]);
        have[i] = want[i];
      }
      if (end < windowColumns_) {
        cursorColumn_ = end + 1;
      } else {
        cursorRow_ = cursorColumn_ = 0;  // wrap pending: position unknown
      }
      column = end;
    }
    if (std::any_of(have.begin() + blanks, have.begin() + blanksEnd,
                    [](ScreenImage::Cell cell) { return cell != ' '; })) {
      moveTo(windowRow, blanks + 1);
      if (blanksEnd == windowColumns_) {
        out_ += "\x1b[K";
      } else {
        appendControl(out_, blanksEnd - blanks, 'X');
      }
      std::fill(have.begin() + blanks, have.begin() + blanksEnd,
                ScreenImage::Cell{' '});
    }
  }
}

std::pair<int, int> TerminalScreen::erasedRun(
    std::span<const ScreenImage::Cell> want, int columns) const {
  // A row of blanks up to the screen's last column but one leaves the last
  // as it was: the erase stops short of it.
  int end = columns;
  if (end == columns_ && end > 1 && want[end - 1] == ScreenImage::kUnknown) {
    --end;
  }
  int from = end;
  while (from > 0 && want[from - 1] == ScreenImage::Cell{' '}) --from;
  // Cut off by a narrower window, the screen's row goes on past what is
  // drawn, into the window's last column.
  const bool goesOn = columns < windowColumns_ && columns < columns_ &&
                      want[columns] != ScreenImage::kUnknown;
  if (from == end) {
    return goesOn ? std::pair{columns, windowColumns_}
                  : std::pair{columns, columns};
  }
  if (end == columns && (goesOn || columns == windowColumns_)) {
    return {from, windowColumns_};
  }
  return {from, end};
}

void TerminalScreen::moveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // From where the cursor is known to be, the move is made up or down and
  // along the row: a terminal that moves its lines as its window changes
  // size moves the cursor with them, so that a frame it takes only after
  // the change still lands on the rows it was meant for. A move down stops
  // at the region's bottom, which only a move to a place is not held at.
  if (cursorRow_ == 0 ||
      (row > regionBottom() && cursorRow_ <= regionBottom())) {
    appendPosition(out_, row, column);
  } else if (row == cursorRow_ + 1 && column == 1) {
    // Down a row to its start as a line end does it: should the terminal
    // meanwhile have taken away the lines below the cursor's (a window
    // made lower), the region scrolls and the row comes back, where a move
    // down would stop short.
    if (cursorColumn_ != 1) out_ += '\r';
    out_ += '\n';
  } else {
    if (row < cursorRow_) appendControl(out_, cursorRow_ - row, 'A');
    if (row > cursorRow_) appendControl(out_, row - cursorRow_, 'B');
    if (column == 1) {
      if (cursorColumn_ != 1) out_ += '\r';
    } else if (column != cursorColumn_) {
      appendControl(out_, column, 'G');
    }
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalScreen::publishRestoreSequence() {
  // A signal may come after bytes that went straight to the terminal, such
  // as the key prompt, so the cursor is left where the terminal has it:
  // saved around the region reset, which homes it. The same bytes serve
  // for the whole time the terminal is ours; so do those that take it again
  // after a stop, which leave the cursor where it is in the same way.
  std::string takeAgain;
  if (windowRows_ > 2) {
    takeAgain += kSaveCursor;
    takeAgain += "\x1b[1;";
    appendNumber(takeAgain, windowRows_ - 1);
    takeAgain += 'r';
    takeAgain += kRestoreCursor;
  }
  takeAgain += "\x1b[?25l";
  host_.setTerminalRetake(takeAgain);
  host_.setTerminalRestore(giveBackInPlace());
}

}  // namespace feldor
