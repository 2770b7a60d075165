// The seams over POSIX: the file services over the current directory
// (posix_files.cpp), and standard output, its terminal and the key prompt
// (posix_terminal.cpp), over the signals that give the terminal back
// (posix_signals.h, internal to the POSIX host). Everything here calls the
// system directly; nothing above the host layer includes it but main.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"

namespace feldor {

// The terminal's answer to the cursor-position question: "ESC [ row ;
// column R", with row and column as decimal numbers counted from 1.

// The largest row or column a reply may give; anything beyond it is taken
// for noise rather than for a screen.
inline constexpr int kMaxReportedPosition = 9999;

// The position of the last complete report in what the terminal sent,
// other bytes before, between or after reports left aside. Nothing when no
// report is complete and usable: a number missing, out of 1 to
// kMaxReportedPosition or not plain digits counts as no report.
std::optional<TerminalPosition> parseCursorReport(std::string_view reply);

// The console's seam on a POSIX system: standard output (descriptor 1), its
// terminal, and the monotonic clock.

class PosixConsoleHost final : public ConsoleHost {
 public:
  PosixConsoleHost() = default;

  bool outputIsTerminal() override;
  std::optional<TerminalSize> terminalSize() override;
  std::optional<TerminalPosition> queryCursorPosition() override;
  void writeTerminal(std::string_view bytes) override;
  void writeOutput(std::string_view bytes) override;
  bool outputIsConsole() override;
  void writeStandardOutput(std::string_view bytes) override;
  void setTerminalRestore(std::string_view bytes) override;
  void setTerminalRetake(std::string_view bytes) override;
  bool terminalDisturbed() override;
  bool terminalResized() override;
  bool terminalInForeground() override;
  void awaitLateAnswer() override;
  void lookForLateAnswer() override;

 private:
  void publishTerminalSequences();

  std::string giveBack_;
  std::string takeAgain_;
  bool wasForeground_ = true;
  std::chrono::nanoseconds now() override;
};

// Process services over POSIX: standard input is the console when it is a
// terminal.

class PosixProcess final : public Process {
 public:
  PosixProcess();

  void start() override;
  void prepareSignals() override;
  bool standardInputIsConsole() override;
  bool inputInForeground() override;
  void hideTypedKeys() override;
  void showTypedKeys() override;
  void writeStandardError(std::string_view bytes) override;
  void pauseBeforePrompt() override;
  void discardPendingKeys() override;
  KeyWait waitForKey() override;
  void setEndingNote(std::string_view toOutput,
                     std::string_view toError) override;

 private:
  KeyWait readKey();

  // The terminal's retakes when the prompt began.
  unsigned retakesAtPrompt_;
  // The terminal's modes while typed keys are hidden: the user's own, and
  // the program's, without echo.
  bool keysHidden_ = false;
  termios givenMode_{};
  termios hiddenMode_{};
};

// The failure an errno value stands for: its kind, and the system's words
// for it (strerror's).
HostFailure hostFailureOf(int errorNumber);

// The file services over POSIX, relative to the current directory.
//
// A name is looked up as it stands first; when there is no such entry, the
// first entry of the current directory (in byte order of names) that equals
// it ignoring ASCII letter case is taken instead, so that "bookmark.htm" is
// found as "BOOKMARK.HTM" and an existing "feldor.htm" is the file replaced.
// Symbolic links are followed. Interrupted calls are retried. A regular
// file open for writing is held with exclusive advisory locks of both kinds
// (flock, and an fcntl record lock on the whole file owned by the open
// file) until it is closed; one that another open file holds with either
// kind, as fcntl(), lockf() or flock() take them, does not open.

class PosixFileServices final : public FileServices {
 public:
  PosixFileServices();
  ~PosixFileServices() override;

  OpenOutcome openRead(std::string_view name) override;
  OpenOutcome openWrite(std::string_view name) override;
  OpenOutcome create(std::string_view name) override;
  TransferOutcome read(FileHandle handle, std::span<char> into) override;
  TransferOutcome readPaced(FileHandle handle, std::span<char> into,
                            const std::function<void()>& pacing) override;
  TransferOutcome write(FileHandle handle, std::string_view bytes) override;
  HostFailure cut(FileHandle handle) override;
  HostFailure close(FileHandle handle) override;
  std::string currentDirectory() override;
  bool sameFile(FileHandle first, FileHandle second) override;
  std::optional<FileStamp> stamp(FileHandle handle) override;
  bool isFile(std::string_view name) override;

 private:
  // Waits until a read of `handle` will not block, calling the hook every
  // kWaitInterval meanwhile. The hook is also called after each read that
  // brings bytes from the host (each refill of a read-ahead).
  void awaitInput(FileHandle handle, const std::function<void()>& pacing);

  // Bytes read from a regular input file ahead of the channel's requests,
  // like a disk cache: fewer host calls, the same bytes, ends and failures.
  // Each at the index of its handle; null for a handle read as it comes.
  struct ReadAhead;
  std::vector<std::unique_ptr<ReadAhead>> readAhead_;
  ReadAhead* readAheadOf(FileHandle handle) const {
    const auto index = static_cast<std::size_t>(handle);
    return handle >= 0 && index < readAhead_.size() ? readAhead_[index].get()
                                                    : nullptr;
  }
};

}  // namespace feldor
