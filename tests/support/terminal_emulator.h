// A small emulator of the VT features the console uses, for checking what
// a stream of terminal bytes leaves on the screen: printable bytes with
// autowrap, CR, LF, cursor position (CSI H), moves up and down within the
// region (CSI A, CSI B), to a column (CSI G), erase to the end of the line
// (CSI K) and of characters (CSI X), scrolling region (CSI r) and cursor
// visibility (CSI ? 25 l/h),
// cursor save and restore (ESC 7, ESC 8). Anything else is counted as
// unknown.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace feldor::testing_support {

class TerminalEmulator {
 public:
  // A screen of this size; `fill` gives the initial text of every row.
  TerminalEmulator(int columns, int rows, char fill = '.');

  void feed(std::string_view bytes);

  // The text of a row, 1-based.
  const std::string& row(int row) const {
    return screen_[static_cast<std::size_t>(row - 1)];
  }
  void setRow(int row, std::string_view text);
  // The first row that starts with `text`, or 0 when none does.
  int rowStartingWith(std::string_view text) const;
  // The whole screen as text for a failure message: each row between bars
  // on a line of its own, then the cursor's place.
  std::string text() const;

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  int regionTop() const { return top_; }
  int regionBottom() const { return bottom_; }
  void placeCursor(int row, int column);

  // Scrolls made, of the region and of the whole screen.
  int scrolls() const { return scrolls_; }
  // Erasures made, to the end of a line or of characters.
  int erasures() const { return erasures_; }
  int unknownSequences() const { return unknown_; }

 private:
  void print(char byte);
  void lineFeed();
  void control(std::string_view parameters, char final);

  int columns_;
  int rows_;
  std::vector<std::string> screen_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  int top_ = 1;
  int bottom_;
  int scrolls_ = 0;
  int erasures_ = 0;
  int unknown_ = 0;
  std::pair<int, int> saved_{1, 1};  // row and column saved by ESC 7
  std::string sequence_;             // an escape sequence being read
  bool inSequence_ = false;
};

}  // namespace feldor::testing_support
