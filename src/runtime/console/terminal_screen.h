// Keeps a terminal showing a ScreenImage. Every escape sequence the console
// sends lives here. The terminal's own autowrap is never relied on: each
// run of changed cells is addressed. Rows 1 to H - 1 form the scrolling
// region, so a line feed on its bottom row scrolls them and row H stays.
#pragma once

#include <string>

#include "host/host.h"
#include "runtime/console/console.h"

namespace feldor {

class TerminalScreen {
 public:
  TerminalScreen(ConsoleHost& host, int columns, int rows);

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
  // is shown at (row, column).
  void restore(int row, int column);

  // What the terminal shows is no longer known (someone else wrote to it
  // while the run was stopped): the next frame sends every cell again.
  void forget();

  bool active() const { return active_; }

 private:
  void applyScrolls(int scrolls, bool send);
  void sendChangedCells(const ScreenImage& wanted);
  void moveTo(int row, int column);
  void appendRestoreSequence(std::string& out, int row, int column) const;
  void publishRestoreSequence();

  ConsoleHost& host_;
  int columns_;
  int rows_;
  ScreenImage shown_;
  bool active_ = false;
  // Where the terminal's cursor stands; 0 when not known (after a write
  // into the last column, or after setting the scrolling region).
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::string out_;
};

}  // namespace feldor
