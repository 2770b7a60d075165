// Keeps a terminal showing a ScreenImage. Every escape sequence the console
// sends lives here, but the cursor question, which cursor_report.h keeps
// with its answer. The terminal's own autowrap is never relied on: each
// run of changed cells is addressed. Rows 1 to h - 1 of the terminal's
// window form the scrolling region, so a line feed on its bottom row
// scrolls them and row h stays.
//
// The image is the console's screen, fixed at the start; the window is what
// the terminal has now. They are the same size unless the window is too
// small for the console's screen (fewer than three rows) or has changed
// size since, and the console's rows are shown shifted when the screen was
// taken again below what someone else wrote. Nothing is drawn outside the
// window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "host/host.h"
#include "runtime/console/console.h"

namespace feldor {

class TerminalScreen {
 public:
  // The console's screen of columns x rows, on a window of `window`.
  TerminalScreen(ConsoleHost& host, int columns, int rows, TerminalSize window);

  // Brings the terminal to `wanted`: first the `scrolls` scrolls of rows 1
  // to H - 1 made since the last frame, then the cells that differ from
  // what it shows, then its cursor to (row, column), column W + 1 standing
  // at W. The first frame sets the scrolling region and hides the cursor.
  void drawFrame(const ScreenImage& wanted, int scrolls, int row, int column);

  // A line end written straight to the terminal, with its cursor at the
  // logical one, moved it by itself: its idea of the screen makes the same
  // move. Afterwards the terminal matches `wanted`, whose row `row` the
  // cursor now stands on at column 1.
  void lineEndWritten(const ScreenImage& wanted, int scrolls, int row);

  // Gives the terminal back: the whole screen scrolls again and the cursor
  // is shown at (row, column), below the last row drawn when that row is
  // the window's last.
  void restore(int row, int column);

  // Gives the terminal back as `restore` does, with the cursor shown
  // wherever the terminal has it: what it shows is someone else's now.
  void giveBackWhereItIs();

  // Gives the terminal up without a word to it: it is someone else's now
  // (the run ended in the background, after the terminal was given back).
  void abandon();

  // What the terminal shows is no longer known (someone else wrote to it
  // while the run was stopped): the next frame sends every cell again.
  void forget();

  // The screen taken again on a window of `window`: nothing it shows is
  // known, its scrolling region is set again at the next frame, and the
  // console's row `row` is shown on the window's row `windowRow`; the
  // terminal's cursor stands at `cursor` on the window, when the terminal
  // said where.
  void retake(TerminalSize window, int windowRow, int row,
              std::optional<TerminalPosition> cursor);

  // The console's row whose line the terminal's cursor stands on, where
  // the last frame left it; `row` when that is not known.
  int rowAtCursor(int row) const;

  bool active() const { return active_; }

 private:
  // The scrolling region's last row, or the window's when it has none.
  int regionBottom() const;
  void startFrame();
  void applyScrolls(int scrolls, bool send);
  // Scrolls the window's region until the console's row `row` is on the
  // window.
  void keepRowInside(int row);
  // Once the screen is taken again, takes the cursor down to the console's
  // row `row` and the window with it until that row is on the region.
  void placeRowOnWindow(int row);
  // Blanks the line that showed the progress row in a window of one row.
  void eraseBorrowedLine();
  void sendChangedCells(const ScreenImage& wanted);
  // The cells of a window's row, from and to (0-based, the end excluded),
  // that are erased rather than written, of the `columns` drawn of the
  // row `want`: the blanks that end it. An end at the window's width is the
  // end of the row; nothing to erase starts and ends at `columns`.
  std::pair<int, int> erasedRun(std::span<const ScreenImage::Cell> want,
                                int columns) const;
  void moveTo(int row, int column);
  // The window's row that shows the console's row `row`, kept on the
  // window.
  int windowRowOf(int row) const;
  int windowColumnOf(int column) const;
  void publishRestoreSequence();

  ConsoleHost& host_;
  int columns_;
  int rows_;
  // The window: its size, and how many rows the console's rows stand below
  // the window's (window row = console row - shift_).
  int windowColumns_;
  int windowRows_;
  int shift_ = 0;
  ScreenImage shown_;
  bool active_ = false;
  // The window's scrolling region and cursor are to be set at the next
  // frame.
  bool regionDue_ = true;
  // The cursor's row is to be placed in the region at the next frame.
  bool placeDue_ = false;
  // The console's row whose line showed the row above it in a window of
  // one row, to be blanked at the next frame; 0 for none.
  int borrowedLine_ = 0;
  // Taken again: the console's row on the line of the terminal's cursor.
  int cursorLine_ = 0;
  // Where the terminal's cursor stands, in the window's rows; 0 when not
  // known (after a write into the last column, or after setting the
  // scrolling region).
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::string out_;
};

}  // namespace feldor
