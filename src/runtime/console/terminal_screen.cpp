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
  if (windowRows_ > 2) {
    out_ += "\x1b[1;";
    appendNumber(out_, windowRows_ - 1);
    out_ += 'r';
  } else if (active_) {
    // Taken again on a window too small for a region of its own: the one
    // set before is undone.
    out_ += "\x1b[r";
  }
  cursorRow_ = cursorColumn_ = 0;
  active_ = true;
  regionDue_ = false;
  publishRestoreSequence();
}

void TerminalScreen::drawFrame(const ScreenImage& wanted, int scrolls, int row,
                               int column) {
  out_.clear();
  startFrame();
  applyScrolls(scrolls, true);
  keepRowInside(row, std::exchange(placeDue_, false));
  sendChangedCells(wanted);
  moveTo(windowRowOf(row), windowColumnOf(column));
  if (!out_.empty()) host_.writeTerminal(out_);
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
  keepRowInside(row, std::exchange(placeDue_, false));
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
  // Resetting the region homes the cursor: it is saved around it.
  if (active_) {
    host_.writeTerminal(
        "\x1b"
        "7\x1b[r\x1b"
        "8\x1b[?25h");
  }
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

void TerminalScreen::retake(TerminalSize window, int windowRow, int row) {
  windowColumns_ = window.columns;
  windowRows_ = window.rows;
  shown_ = ScreenImage(windowColumns_, windowRows_);
  forget();
  shift_ = row - windowRow;
  regionDue_ = true;
  placeDue_ = true;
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

void TerminalScreen::keepRowInside(int row, bool inRegion) {
  // The cursor may stand on the window's last row, below the region, but
  // is placed in the region when the screen is taken again, as at the
  // start. A window of one row shows the row above the cursor's, the
  // progress row, and leaves the cursor's own below it.
  const int lowest = windowRows_ == 1 ? 2
                     : inRegion       ? regionBottom()
                                      : windowRows_;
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
  const int columns = std::min(columns_, windowColumns_);
  for (int windowRow = 1; windowRow <= windowRows_; ++windowRow) {
    const int row = windowRow + shift_;
    if (row < 1 || row > rows_) continue;
    const std::span<const ScreenImage::Cell> want = wanted.row(row);
    const std::span<ScreenImage::Cell> have = shown_.row(windowRow);
    int column = 0;
    while (column < columns) {
      if (want[column] == ScreenImage::kUnknown ||
          want[column] == have[column]) {
        ++column;
        continue;
      }
      // A run of changed cells, bridging short stretches of equal ones.
      const int start = column;
      int end = column + 1;  // one past the last changed cell
      for (int probe = end; probe < columns && probe - end <= kMaxBridge;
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
  }
}

void TerminalScreen::moveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  appendPosition(out_, row, column);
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
    takeAgain +=
        "\x1b"
        "7\x1b[1;";
    appendNumber(takeAgain, windowRows_ - 1);
    takeAgain +=
        "r\x1b"
        "8";
  }
  takeAgain += "\x1b[?25l";
  host_.setTerminalRetake(takeAgain);
  host_.setTerminalRestore(
      "\x1b"
      "7\x1b[r\x1b"
      "8\x1b[?25h");
}

}  // namespace feldor
