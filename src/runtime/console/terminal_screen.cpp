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

TerminalScreen::TerminalScreen(ConsoleHost& host, int columns, int rows)
    : host_(host), columns_(columns), rows_(rows), shown_(columns, rows) {}

void TerminalScreen::drawFrame(const ScreenImage& wanted, int scrolls, int row,
                               int column) {
  out_.clear();
  if (!active_) {
    out_ += "\x1b[?25l";
    if (rows_ > 2) {
      out_ += "\x1b[1;";
      appendNumber(out_, rows_ - 1);
      out_ += 'r';
    }
    cursorRow_ = cursorColumn_ = 0;
    active_ = true;
    publishRestoreSequence();
  }
  applyScrolls(scrolls, true);
  sendChangedCells(wanted);
  moveTo(row, std::min(column, columns_));
  if (!out_.empty()) host_.writeTerminal(out_);
}

void TerminalScreen::lineEndWritten(const ScreenImage& wanted, int scrolls,
                                    int row) {
  out_.clear();
  if (rows_ <= 2) {
    // Without a region of its own the terminal scrolled the whole screen or
    // not at all: what it shows is no longer known.
    for (int r = 1; r <= rows_; ++r) {
      std::fill(shown_.row(r).begin(), shown_.row(r).end(), kStale);
    }
    cursorRow_ = cursorColumn_ = 0;
    scrolls = 0;
  } else if (cursorRow_ == rows_ - 1) {
    // On the region's bottom row the terminal scrolled the region.
    if (scrolls > 0) {
      applyScrolls(1, false);
      --scrolls;
    }
    cursorColumn_ = 1;
  } else if (cursorRow_ == rows_) {
    // Below the region it neither moves nor scrolls: the scroll that the
    // line end makes from row H is sent below.
    cursorColumn_ = 1;
  } else if (cursorRow_ != 0) {
    ++cursorRow_;
    cursorColumn_ = 1;
  }
  applyScrolls(scrolls, true);
  sendChangedCells(wanted);
  moveTo(row, 1);
  if (!out_.empty()) host_.writeTerminal(out_);
}

void TerminalScreen::restore(int row, int column) {
  out_.clear();
  appendRestoreSequence(out_, row, std::min(column, columns_));
  host_.writeTerminal(out_);
  host_.setTerminalRetake({});
  host_.setTerminalRestore({});
  active_ = false;
  cursorRow_ = row;
  cursorColumn_ = std::min(column, columns_);
}

void TerminalScreen::forget() {
  for (int r = 1; r <= rows_; ++r) {
    std::fill(shown_.row(r).begin(), shown_.row(r).end(), kStale);
  }
  cursorRow_ = cursorColumn_ = 0;
}

void TerminalScreen::applyScrolls(int scrolls, bool send) {
  const int bottom = rows_ - 1;
  if (scrolls <= 0) return;
  if (rows_ <= 2) {
    // A region of one row cannot be set: its row is redrawn instead.
    std::fill(shown_.row(1).begin(), shown_.row(1).end(), kStale);
    return;
  }
  // Beyond the height of the region, more scrolls change nothing more.
  scrolls = std::min(scrolls, bottom);
  if (send) {
    moveTo(bottom, 1);
    out_.append(static_cast<std::size_t>(scrolls), '\n');
  }
  for (int i = 0; i < scrolls; ++i) shown_.scrollUp(1, bottom);
}

void TerminalScreen::sendChangedCells(const ScreenImage& wanted) {
  for (int row = 1; row <= rows_; ++row) {
    const std::span<const ScreenImage::Cell> want = wanted.row(row);
    const std::span<ScreenImage::Cell> have = shown_.row(row);
    int column = 0;
    while (column < columns_) {
      if (want[column] == ScreenImage::kUnknown ||
          want[column] == have[column]) {
        ++column;
        continue;
      }
      // A run of changed cells, bridging short stretches of equal ones.
      const int start = column;
      int end = column + 1;  // one past the last changed cell
      for (int probe = end; probe < columns_ && probe - end <= kMaxBridge;
           ++probe) {
        if (want[probe] == ScreenImage::kUnknown) break;
        if (want[probe] != have[probe]) end = probe + 1;
      }
      moveTo(row, start + 1);
      for (int i = start; i < end; ++i) {
        out_ += shownByte(want[i]);
        have[i] = want[i];
      }
      if (end < columns_) {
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

void TerminalScreen::appendRestoreSequence(std::string& out, int row,
                                           int column) const {
  out += "\x1b[r";
  appendPosition(out, row, column);
  out += "\x1b[?25h";
}

void TerminalScreen::publishRestoreSequence() {
  // A signal may come after bytes that went straight to the terminal, such
  // as the key prompt, so the cursor is left where the terminal has it:
  // saved around the region reset, which homes it. The same bytes serve
  // for the whole time the terminal is ours; so do those that take it again
  // after a stop, which leave the cursor where it is in the same way.
  std::string takeAgain;
  if (rows_ > 2) {
    takeAgain +=
        "\x1b"
        "7\x1b[1;";
    appendNumber(takeAgain, rows_ - 1);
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
