#include "runtime/console/console.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/console/terminal_screen.h"

namespace feldor {

namespace {

// Rows and columns are 16-bit positions.
constexpr int kMaxDimension = 32767;
constexpr int kMinRows = 3;
constexpr int kStreamRows = 25;
// A line end of the report and the prompt, as on the console it was made for.
constexpr std::string_view kReportLineEnd = "\r\n";

}  // namespace

Console::Console(ConsoleHost& host) : host_(host), stream_(host) {}

Console::~Console() = default;

void Console::start() {
  if (host_.outputIsTerminal()) {
    route_ = ConsoleRoute::Screen;
    const TerminalSize window = windowSize();
    // The screen is the window as it is now, but never less than three rows:
    // a window and its last row, and a row above the cursor for the
    // progress line. What a smaller window cannot show is not drawn.
    columns_ = window.columns;
    rows_ = std::max(window.rows, kMinRows);
    const auto cursor = askCursor();
    if (cursor) {
      row_ = std::clamp(cursor->row, 1, window.rows);
      column_ = std::clamp(cursor->column, 1, columns_);
    } else {
      row_ = window.rows;
      column_ = 1;
    }
    image_ = ScreenImage(columns_, rows_);
    terminal_ =
        std::make_unique<TerminalScreen>(host_, columns_, rows_, window);
  } else {
    // A redirected run asks no terminal anything.
    route_ = ConsoleRoute::Stream;
    columns_ = static_cast<int>(kStreamColumns);
    rows_ = kStreamRows;
    row_ = rows_;
    column_ = 1;
  }
  windowTop_ = 1;
  windowBottom_ = rows_ - 1;
  if (row_ == rows_) {
    row_ = rows_ - 1;
    scrollOnActivate_ = true;
  }
}

TerminalSize Console::windowSize() {
  const auto size = host_.terminalSize();
  return TerminalSize{
      size && size->columns > 0 ? std::min(size->columns, kMaxDimension)
                                : static_cast<int>(kStreamColumns),
      size && size->rows > 0 ? std::min(size->rows, kMaxDimension)
                             : kStreamRows};
}

void Console::screenNumberLine(std::string_view text) {
  // The item: the text and the blank after it, in their block. Number
  // texts hold no line end and are shorter than their block.
  static_assert(NumberText::kRoom == ScreenImage::kBlock);
  const char* const item = text.data();
  const std::size_t size = text.size() + 1;
  const auto room = static_cast<std::size_t>(columns_ + 1 - column_);
  if (activated_ && size <= room) {
    image_.putBlock(row_, column_, item, size);
    column_ += static_cast<int>(size);
    frameDue_ = true;
  } else {
    screenItemAnyhow(std::string_view(item, size));
  }
}

void Console::screenItemAnyhow(std::string_view item) {
  const auto length = static_cast<int>(item.size());
  const int used = column_ - 1;
  const bool fits = item.empty() || (length < static_cast<int>(kLongItem) &&
                                     length <= columns_ - used);
  if (!fits && used != 0) screenLineEnd();
  screenBytes(item);
}

void Console::screenLineEndAndFrame() {
  screenLineEnd();
  if (frameLooks_.passUnlooked()) return;
  // The line step leaves a frame due, so frameIfDue always gives the time.
  if (const auto now = frameIfDue()) {
    frameLooks_.looked(*now, std::min(kFrameInterval / 100,
                                      kFrameInterval - (*now - lastFrame_)));
  }
}

void Console::screenBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!activated_) activate();
  while (!bytes.empty()) {
    if (bytes.front() == kLineEnd) {
      lineStep();
      bytes.remove_prefix(1);
      continue;
    }
    if (column_ == columns_ + 1) lineStep();
    // As many bytes as fit in the row before the next line end: one block.
    const std::size_t room = static_cast<std::size_t>(columns_ + 1 - column_);
    const std::size_t run =
        image_.put(row_, column_, bytes.substr(0, room), kLineEnd);
    column_ += static_cast<int>(run);
    bytes.remove_prefix(run);
  }
  frameDue_ = true;
}

void Console::screenLineEnd() {
  if (!activated_) activate();
  lineStep();
}

void Console::streamItemOfAnySize(std::string_view item, bool endLine) {
  if (!streamFits(item.size(), streamUsed_)) streamLineEnd();
  // An empty value may have no bytes to point at.
  if (!item.empty() &&
      std::memchr(item.data(), kLineEnd, item.size()) != nullptr) {
    streamBytesWithLineEnds(item);
  } else {
    stream_.append(item);
    streamUsed_ = static_cast<std::uint8_t>(streamUsed_ + item.size());
  }
  if (endLine) {
    streamLineEnd();
    stream_.flushIfDueAtLineEnd();
  }
}

void Console::streamItemWithLineEnds(char* itemStart, std::string_view item,
                                     bool endLine) {
  if (itemStart != stream_.next()) {
    stream_.commit(itemStart);
    streamUsed_ = 0;
  }
  streamBytesWithLineEnds(item);
  if (endLine) {
    streamLineEnd();
    stream_.flushIfDueAtLineEnd();
  }
}

void Console::streamBytesWithLineEnds(std::string_view bytes) {
  // Runs between line ends go out whole; the count of bytes used wraps
  // modulo 256 just as it would counting byte by byte.
  while (!bytes.empty()) {
    const std::size_t lineEnd = bytes.find(kLineEnd);
    const std::string_view run = bytes.substr(0, lineEnd);
    stream_.append(run);
    streamUsed_ = static_cast<std::uint8_t>(streamUsed_ + run.size());
    if (lineEnd == std::string_view::npos) return;
    streamLineEnd();
    bytes.remove_prefix(lineEnd + 1);
  }
}

void Console::lineStep() {
  column_ = 1;
  if (row_ == rows_) row_ = rows_ - 1;
  if (row_ == windowBottom_) {
    scrollWindow();
  } else {
    ++row_;
  }
  frameDue_ = true;
}

void Console::scrollWindow() {
  if (route_ != ConsoleRoute::Screen) return;
  image_.scrollUp(windowTop_, windowBottom_);
  // Past the height of the window more scrolls show nothing new.
  pendingScrolls_ = std::min(pendingScrolls_ + 1, rows_);
  frameDue_ = true;
}

void Console::activate() {
  activated_ = true;
  activeRows_ = static_cast<unsigned>(rows_);
  if (scrollOnActivate_) scrollWindow();
}

std::int16_t Console::cursorRow() const {
  if (column_ <= columns_) return static_cast<std::int16_t>(row_);
  if (row_ == rows_) return static_cast<std::int16_t>(rows_ - 1);
  if (row_ == windowBottom_) return static_cast<std::int16_t>(windowBottom_);
  return static_cast<std::int16_t>(row_ + 1);
}

void Console::refuseMove(CallSite where) {
  raiseRunError(kIllegalFunctionCall, where);
}

void Console::moveOffActiveRows(std::int16_t row, std::int16_t column,
                                CallSite where) {
  if (static_cast<unsigned>(row - 1) >= static_cast<unsigned>(rows_) ||
      static_cast<unsigned>(column - 1) >= static_cast<unsigned>(columns_)) {
    refuseMove(where);
  }
  activate();
}

void Console::restore() {
  if (route_ == ConsoleRoute::Stream) {
    stream_.flush();
    return;
  }
  giveScreenBack();
  // Over a slow link the terminal's answer to where its cursor stood may
  // still be on its way: it is the run's, not the shell's.
  host_.awaitLateAnswer();
}

void Console::giveScreenBack() {
  if (!activated_) return;
  noticeDisturbance();
  if (!host_.terminalInForeground()) {
    // Ending in the background the run leaves the terminal as the shell
    // has it: the terminal was given back when the run was stopped.
    if (terminal_->active()) terminal_->abandon();
    return;
  }
  if (screenLost_) {
    terminal_->giveBackWhereItIs();
    return;
  }
  drawFrame();
  terminal_->restore(row_, column_);
}

void Console::flushOutput() {
  noticeDisturbance();
  if (route_ == ConsoleRoute::Stream) {
    stream_.flush();
  } else if (activated_ && frameDue_) {
    drawFrame();
  }
}

void Console::flushIfDue() {
  if (route_ == ConsoleRoute::Stream) {
    stream_.flushIfDue();
  } else if (activated_) {
    frameIfDue();
    host_.lookForLateAnswer();
  }
}

void Console::writeReportLineEnd() {
  host_.writeStandardOutput(kReportLineEnd);
  if (route_ == ConsoleRoute::Screen) reportLineStep();
  reporting_ = true;
}

void Console::writeReportText(std::string_view text) {
  host_.writeStandardOutput(text);
  if (route_ == ConsoleRoute::Screen) reportText(text);
  reporting_ = true;
}

void Console::reportLineStep() {
  noticeDisturbance();
  if (screenLost_) {
    lineStep();
    return;
  }
  if (!activated_ || !terminal_->active()) {
    // Nothing of ours is on the terminal yet: only the model moves, and
    // what the terminal shows stays its own.
    lineStep();
    image_ = ScreenImage(columns_, rows_);
    pendingScrolls_ = 0;
    frameDue_ = false;
    return;
  }
  if (!host_.terminalInForeground()) {
    // In the background nothing is drawn: the terminal is the shell's, and
    // once the report has begun it stays so.
    if (reporting_) {
      loseScreen();
    } else {
      inBackground_ = true;
    }
    lineStep();
    return;
  }
  if (frameDue_) drawFrame();
  lineStep();
  terminal_->lineEndWritten(image_, pendingScrolls_, row_);
  pendingScrolls_ = 0;
  frameDue_ = false;
}

void Console::reportText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (column_ == columns_ + 1) reportLineStep();
    ++column_;
  }
}

void Console::noticeDisturbance() {
  if (route_ != ConsoleRoute::Screen) return;
  const bool continued = host_.terminalDisturbed();
  const bool resized = host_.terminalResized();
  if (!continued && !resized) return;
  // Gone on after a stop, the run finds the shell's output where it was;
  // resized, its own rows where the terminal moved them. Once the report
  // has begun, what the run drew is left where the shell put it: the
  // report goes on below the shell's lines, where the terminal's cursor is.
  if (continued && reporting_) {
    loseScreen();
    return;
  }
  if (screenLost_) return;
  if (continued) {
    retake_ = Retake::BelowShell;
  } else if (retake_ == Retake::None) {
    retake_ = Retake::AtCursor;
  }
  frameDue_ = true;
}

void Console::loseScreen() {
  screenLost_ = true;
  retake_ = Retake::None;
  frameDue_ = false;
  inBackground_ = false;
}

std::optional<TerminalPosition> Console::askCursor() {
  return host_.queryCursorPosition(kCursorQuestion, cursorReport_);
}

void Console::retakeScreen() {
  const Retake how = std::exchange(retake_, Retake::None);
  const TerminalSize window = windowSize();
  // The console's cursor row is shown on the terminal's cursor row, or
  // below the shell's: where a run would start now. When the terminal
  // cannot be asked, the window's bottom row stands for it.
  const auto cursor = askCursor();
  const int cursorRow =
      cursor ? std::clamp(cursor->row, 1, window.rows) : window.rows;
  // Resized, the window's row of the cursor shows the row that the
  // terminal's cursor was left on, wherever the terminal moved it; gone on
  // after a stop, the console's cursor row goes below the shell's lines.
  int row = terminal_->rowAtCursor(row_);
  int windowRow = cursorRow;
  if (how == Retake::BelowShell) {
    row = row_;
    windowRow += cursor && cursor->column > 1 ? 2 : 1;
  } else if (!cursor) {
    // Not told where, the cursor is still on its line, which is taken off
    // the window's last row if it is there: onto the region's bottom row,
    // or above it.
    windowRow = window.rows > 2 ? window.rows - 1 : window.rows;
  }
  // A window of one row shows the progress row, the cursor's below it.
  if (window.rows == 1) windowRow = std::max(windowRow, 2 - (row_ - row));
  // What is left to draw of the screen is what it shows, not the blank
  // rows that scrolled in: those would blank someone else's lines.
  image_.forgetBlankRows();
  terminal_->retake(window, windowRow, row, cursor);
  pendingScrolls_ = 0;
}

std::optional<std::chrono::nanoseconds> Console::frameIfDue() {
  noticeDisturbance();
  if (!frameDue_) return std::nullopt;
  const std::chrono::nanoseconds now = host_.now();
  if (framed_ && now - lastFrame_ < kFrameInterval) return now;
  drawFrame();
  lastFrame_ = now;
  framed_ = true;
  return now;
}

void Console::drawFrame() {
  if (screenLost_) return;
  // In the background nothing is drawn: the frame stays due. Brought to
  // the foreground, the run takes the screen as at the start.
  if (!host_.terminalInForeground()) {
    inBackground_ = true;
    return;
  }
  if (std::exchange(inBackground_, false)) retake_ = Retake::BelowShell;
  if (retake_ != Retake::None) retakeScreen();
  terminal_->drawFrame(image_, pendingScrolls_, row_, column_);
  pendingScrolls_ = 0;
  frameDue_ = false;
}

ScreenImage::ScreenImage(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(
          static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) +
              kBlock,
          kUnknown),
      rowStarts_(static_cast<std::size_t>(rows)) {
  for (std::size_t r = 0; r < rowStarts_.size(); ++r) {
    rowStarts_[r] = cells_.data() + r * static_cast<std::size_t>(columns);
  }
}

static_assert(ScreenImage::kBlock == scan::kCellBlock);

void ScreenImage::putBlock(int row, int column, const char* block,
                           std::size_t size) {
  Cell* const cells = this->row(row).data() + (column - 1);
  scan::placeBlock(cells, block, size);
}

void ScreenImage::forgetBlankRows() {
  for (int r = 1; r <= rows_; ++r) {
    const std::span<Cell> cells = row(r);
    const bool shows = std::any_of(cells.begin(), cells.end(), [](Cell cell) {
      return cell != kUnknown && cell != Cell{' '};
    });
    if (!shows) std::fill(cells.begin(), cells.end(), kUnknown);
  }
}

void ScreenImage::scrollUp(int top, int bottom) {
  if (bottom <= top) {
    std::fill(row(top).begin(), row(top).end(), Cell{' '});
    return;
  }
  const auto first = rowStarts_.begin() + (top - 1);
  const auto last = rowStarts_.begin() + bottom;
  std::rotate(first, first + 1, last);
  std::fill(row(bottom).begin(), row(bottom).end(), Cell{' '});
}

StreamOutput::StreamOutput(ConsoleHost& host)
    : host_(host),
      buffer_(std::make_unique<char[]>(kCapacity + kShortRoom)),
      next_(buffer_.get()),
      full_(buffer_.get() + kCapacity),
      roomEnd_(full_),
      lastFlush_(host.now()),
      looks_(lastFlush_) {}

void StreamOutput::appendGrowing(std::string_view bytes) {
  const auto held = static_cast<std::size_t>(next_ - buffer_.get());
  const auto roomNow = static_cast<std::size_t>(roomEnd_ - buffer_.get());
  const std::size_t room = std::max(roomNow * 2, held + bytes.size());
  auto grown = std::make_unique<char[]>(room + kShortRoom);
  std::memcpy(grown.get(), buffer_.get(), held);
  std::memcpy(grown.get() + held, bytes.data(), bytes.size());
  buffer_ = std::move(grown);
  next_ = buffer_.get() + held + bytes.size();
  full_ = buffer_.get() + kCapacity;
  roomEnd_ = buffer_.get() + room;
}

void StreamOutput::commitAcrossFull(char* first, char* second, char* last) {
  // The first piece that brings what is held to kCapacity bytes is written
  // out with all before it; the pieces after it stay held, moved to the
  // start of the buffer.
  // Only called once `last` reaches it: the loop returns by then.
  char* const ends[] = {first, second, last};
  for (char* const end : ends) {
    if (end < full_) continue;
    next_ = end;
    flush();
    const auto rest = static_cast<std::size_t>(last - end);
    std::memmove(next_, end, rest);
    next_ += rest;
    return;
  }
}

void StreamOutput::lookAtLineEnd() {
  const std::chrono::nanoseconds now = host_.now();
  if (now - lastFlush_ >= kMaxHold) writeOut(now);
  looks_.looked(now, std::min(kMaxHold / 100, kMaxHold - (now - lastFlush_)));
}

void LineEndLooks::looked(std::chrono::nanoseconds now,
                          std::chrono::nanoseconds ahead) {
  // A clock that has not moved since the last look tells nothing of the
  // pace: the next line end is looked at again.
  const std::chrono::nanoseconds pace = (now - last_) / (planned_ + 1);
  last_ = now;
  std::uint32_t unlooked = 0;
  if (pace.count() > 0) {
    unlooked = static_cast<std::uint32_t>(
        std::min<std::int64_t>(kMaxUnlooked, ahead / pace));
  }
  planned_ = unlooked;
  unlooked_ = unlooked;
}

void StreamOutput::writeOut(std::chrono::nanoseconds now) {
  lastFlush_ = now;
  if (next_ == buffer_.get()) return;
  host_.writeOutput(std::string_view(
      buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get())));
  next_ = buffer_.get();
}

}  // namespace feldor
