/*
 * Keeps a grid of characters and changes it as terminal bytes arrive. feed takes one byte at a
 * time and hands it to print, lineFeed or, when a CSI sequence is complete, control. The state of
 * a half-read sequence lives in members, so a sequence may be split between two calls. Cursor and
 * region positions count from 1 and the grid from 0, hence the subtractions at each access.
 */
#include "support/terminal_emulator.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace feldor::testing_support {

TerminalEmulator::TerminalEmulator(int columns, int rows, char fill)
    : columns_(columns),
      rows_(rows),
      screen_(static_cast<std::size_t>(rows),
              std::string(static_cast<std::size_t>(columns), fill)),
      bottom_(rows) {}

void TerminalEmulator::setRow(int row, std::string_view text) {
  std::string& line = screen_[static_cast<std::size_t>(row - 1)];
  // Blanking first keeps the row exactly columns_ wide: shorter text is padded with spaces and
  // longer text is cut.
  line.assign(static_cast<std::size_t>(columns_), ' ');
  line.replace(0, std::min(text.size(), line.size()),
               text.substr(0, line.size()));
}

int TerminalEmulator::rowStartingWith(std::string_view text) const {
  for (std::size_t row = 0; row < screen_.size(); ++row) {
    if (screen_[row].starts_with(text)) return static_cast<int>(row) + 1;
  }
  return 0;
}

std::string TerminalEmulator::text() const {
  std::string text;
  for (const std::string& row : screen_) text += "|" + row + "|\n";
  return text + "cursor at row " + std::to_string(cursorRow_) + ", column " +
         std::to_string(cursorColumn_) +
         (cursorVisible_ ? ", shown" : ", hidden");
}

void TerminalEmulator::placeCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  // An explicit move cancels a wrap still owed, so the next character lands where the cursor was
  // put.
  wrapPending_ = false;
}

void TerminalEmulator::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    if (inSequence_) {
      sequence_ += byte;
      // The first byte after ESC decides the kind: 7 and 8 are complete at once, and only [ keeps
      // the sequence open.
      if (sequence_.size() == 1) {
        if (byte == '7') {
          saved_ = {cursorRow_, cursorColumn_};
        } else if (byte == '8') {
          placeCursor(saved_.first, saved_.second);
        } else if (byte != '[') {
          ++unknown_;
        }
        if (byte != '[') inSequence_ = false;
        continue;
      }
      // A byte in this range ends a CSI sequence. For ESC [12;5H, sequence_ holds "[12;5H" and
      // control gets "12;5" and 'H'.
      if (byte >= 0x40 && byte <= 0x7e) {
        control(std::string_view(sequence_).substr(1, sequence_.size() - 2),
                byte);
        inSequence_ = false;
      }
      continue;
    }
    if (byte == '\x1b') {
      inSequence_ = true;
      sequence_.clear();
    } else if (byte == '\r') {
      cursorColumn_ = 1;
      wrapPending_ = false;
    } else if (byte == '\n') {
      lineFeed();
    } else if (static_cast<unsigned char>(byte) >= 32 && byte != 127) {
      print(byte);
    } else {
      ++unknown_;
    }
  }
}

void TerminalEmulator::print(char byte) {
  // The wrap is put off until another character comes. With 80 columns, the 80th character leaves
  // the cursor at column 80, and the 81st goes to column 1 of the next row, so filling the bottom
  // row does not scroll by itself.
  if (wrapPending_) {
    cursorColumn_ = 1;
    lineFeed();
  }
  screen_[static_cast<std::size_t>(cursorRow_ - 1)]
         [static_cast<std::size_t>(cursorColumn_ - 1)] = byte;
  if (cursorColumn_ == columns_) {
    wrapPending_ = true;
  } else {
    ++cursorColumn_;
  }
}

void TerminalEmulator::lineFeed() {
  wrapPending_ = false;
  // Only a line feed on the region's last row scrolls. With region 2 to 4, row 2 moves to row 4
  // and is blanked, while 3 and 4 move up one. Below the region the cursor goes down until the
  // screen's last row and stays there. The column is kept.
  if (cursorRow_ == bottom_) {
    std::rotate(screen_.begin() + (top_ - 1), screen_.begin() + top_,
                screen_.begin() + bottom_);
    screen_[static_cast<std::size_t>(bottom_ - 1)].assign(
        static_cast<std::size_t>(columns_), ' ');
    ++scrolls_;
  } else if (cursorRow_ < rows_) {
    ++cursorRow_;
  }
}

void TerminalEmulator::control(std::string_view parameters, char final) {
  if (parameters == "?25" && (final == 'l' || final == 'h')) {
    cursorVisible_ = final == 'h';
    return;
  }
  std::vector<int> numbers;
  std::string text(parameters);
  std::size_t start = 0;
  // Using <= makes an empty parameter string give one 0, and "5;" give 5 and 0.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    numbers.push_back(std::atoi(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  const auto number = [&](std::size_t i, int fallback) {
    // A missing parameter and a zero both take the default, so CSI H and CSI 0;0H go to row 1,
    // column 1.
    return i < numbers.size() && numbers[i] != 0 ? numbers[i] : fallback;
  };
  if (final == 'H') {
    placeCursor(std::clamp(number(0, 1), 1, rows_),
                std::clamp(number(1, 1), 1, columns_));
  } else if (final == 'A') {
    // Up to the region's top, or to the screen's from above the region.
    const int top = cursorRow_ >= top_ ? top_ : 1;
    placeCursor(std::max(cursorRow_ - number(0, 1), top), cursorColumn_);
  } else if (final == 'B') {
    // Down to the region's bottom, or to the screen's from below it.
    const int bottom = cursorRow_ <= bottom_ ? bottom_ : rows_;
    placeCursor(std::min(cursorRow_ + number(0, 1), bottom), cursorColumn_);
  } else if (final == 'G') {
    placeCursor(cursorRow_, std::clamp(number(0, 1), 1, columns_));
  } else if (final == 'K' && (parameters.empty() || parameters == "0")) {
    std::string& line = screen_[static_cast<std::size_t>(cursorRow_ - 1)];
    line.replace(static_cast<std::size_t>(cursorColumn_ - 1), std::string::npos,
                 static_cast<std::size_t>(columns_ - cursorColumn_ + 1), ' ');
    ++erasures_;
  } else if (final == 'X') {
    std::string& line = screen_[static_cast<std::size_t>(cursorRow_ - 1)];
    const auto at = static_cast<std::size_t>(cursorColumn_ - 1);
    // Both lengths stop at the row's end, so its width holds: at column 8 of 10, CSI 20 X replaces
    // three characters with three spaces.
    line.replace(
        at, static_cast<std::size_t>(number(0, 1)),
        std::min(static_cast<std::size_t>(number(0, 1)), line.size() - at),
        ' ');
    ++erasures_;
  } else if (final == 'r') {
    const int top = number(0, 1);
    const int bottom = std::min(number(1, rows_), rows_);
    // A region needs at least two rows; otherwise the old one and the cursor stay as they are.
    if (top < bottom) {
      top_ = top;
      bottom_ = bottom;
      placeCursor(1, 1);  // setting the region homes the cursor
    }
  } else {
    ++unknown_;
  }
}

}  // namespace feldor::testing_support
