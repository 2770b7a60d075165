// The seams over POSIX, as main and the tests make them: the file services
// over the current directory (posix_files.cpp), standard output and its
// terminal (posix_terminal.cpp), and the process: the standard streams,
// typed keys and the key prompt (posix_process.cpp), and the signal
// handlers it installs (posix_signals.cpp). What these files share among
// themselves is declared in internal headers: posix_signals.h (the
// handlers and what is published for them) and posix_terminal.h (the one
// isatty question, and the late answer to the cursor question). The
// console hands the cursor question and the CursorAnswer that follows its
// reply in through the ConsoleHost seam: nothing here knows the report's
// form. Everything here calls the system directly; nothing above the host
// layer includes it but main.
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

// The console's seam on a POSIX system: standard output (descriptor 1), its
// terminal, and the monotonic clock.

class PosixConsoleHost final : public ConsoleHost {
 public:
  PosixConsoleHost() = default;

  bool outputIsTerminal() override;
  std::optional<TerminalSize> terminalSize() override;
  std::optional<TerminalPosition> queryCursorPosition(
      std::string_view question, CursorAnswer& answer) override;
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
  std::chrono::nanoseconds now() override;

 private:
  void publishTerminalSequences();

  std::string giveBack_;
  std::string takeAgain_;
  bool wasForeground_ = true;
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
