// The host: every contact of the program with the operating system goes
// through the three seams here, so that tests, benchmarks and fuzz targets
// can put a fake or a fault in their place (tests/support's fake host), and
// src/host/posix/ holds the real ones.
//
//   FileServices  the files of the current directory: open, read, write,
//                 cut, close. Reports a failure as a HostFailure: what kind
//                 it is and the system's own words; never raises.
//   ConsoleHost   standard output and its terminal: what it is, its size,
//                 the cursor at start, writing bytes, what a signal must put
//                 right, and the clock that paces the output.
//   Process       the standard streams at start, the signal handlers,
//                 standard error, typed keys and the key prompt.
//
// A run gets the three together as a Host. The host's objects belong to the
// caller (main, or a test) and outlive the run; nothing here is
// thread-safe, and nothing raises a RunError: the runtime turns outcomes
// into errors.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace feldor {

// --- Files ------------------------------------------------------------------

// The few host file operations the text channels need. Every contact of the
// channels with the file system goes through this seam, so that tests can
// put an in-memory file system or a fault in its place.
//
// Each operation reports a failure as what kind it is, which the channel
// layer turns into a RunError, with the system's own words for telling the
// user; nothing here raises one. A host maps its own error codes onto the
// kinds, and nothing above the seam knows those codes.

using FileHandle = int;

// What went wrong with a host file operation.
enum class HostFailureKind : std::uint8_t {
  None,           // nothing: the operation succeeded
  NotFound,       // no such file or directory
  NotADirectory,  // a part of the path is not a directory
  Denied,         // not permitted to the user
  IsDirectory,    // the name is a directory
  BadHandle,      // the handle is not open for that
  Held,           // another program holds the file (locked, or busy)
  ReadOnly,       // the file system is write-protected
  NoSpace,        // the disk, or the user's share of it, is full
  TooLarge,       // the file would grow beyond what it may hold
  DeviceFault,    // the device failed to read or write
  DeviceGone,     // the device is not there, or no longer
  NoMedium,       // the drive holds no medium
  WrongMedium,    // the medium in the drive is of the wrong type
  TooManyOpen,    // too many files are open, in the process or the system
  NameTooLong,    // the name, or the path, is too long
  Other,          // anything else
};

// The system's own words for a failure, held in place: telling them needs
// no memory, should the run have run out of it. Longer words are cut.
class HostReason {
 public:
  static constexpr std::size_t kRoom = 64;

  // No words. The room is left as it is, not cleared, since every
  // successful read and write makes one of these.
  HostReason() noexcept {}
  explicit HostReason(std::string_view words)
      : length_(static_cast<std::uint8_t>(std::min(words.size(), kRoom))) {
    std::copy_n(words.data(), length_, text_.data());
  }

  std::string_view text() const { return {text_.data(), length_}; }

 private:
  std::uint8_t length_ = 0;
  std::array<char, kRoom> text_;
};

struct HostFailure {
  HostFailureKind kind = HostFailureKind::None;
  HostReason reason;  // empty when the host gave none

  bool failed() const { return kind != HostFailureKind::None; }
};

struct OpenOutcome {
  OpenOutcome(HostFailure outcome = {}, FileHandle opened = -1,
              std::string entryName = {})
      : failure(outcome), handle(opened), openedName(std::move(entryName)) {}

  HostFailure failure;  // kind None when the file opened
  FileHandle handle;    // valid only when it opened
  // The name of the entry opened, or refused, when it is not the name asked
  // for (found in another letter case); empty otherwise.
  std::string openedName;
  // When the name was not found as it stands and the directory could not
  // be read to find it in another letter case: why.
  HostFailure lookupFailure;
  // Opened for writing without the locks that keep other writers out,
  // because what kind of file it is could not be told: why.
  HostFailure lockFailure;
};

struct TransferOutcome {
  HostFailure failure;    // kind None when the transfer went through
  std::size_t count = 0;  // bytes read or accepted
};

// What a file is as the host tells it at one moment: its size, and when it
// was last written, where the host can tell.
struct FileStamp {
  std::uint64_t size = 0;
  // The time of the last change in nanoseconds of the host's own clock, or
  // nothing.
  std::optional<std::int64_t> modified;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class FileServices {
 public:
  virtual ~FileServices() = default;

  // Opens an existing file for reading, from its start.
  virtual OpenOutcome openRead(std::string_view name) = 0;

  // Opens an existing file for writing, at its start, leaving its contents
  // as they are. NotFound when there is no such file; Held when another
  // program holds it open for writing.
  virtual OpenOutcome openWrite(std::string_view name) = 0;

  // Makes a new empty file of that name, writable, and opens it for
  // writing.
  virtual OpenOutcome create(std::string_view name) = 0;

  // Reads up to `into.size()` bytes; a count of 0 with no failure is the
  // end of the file.
  virtual TransferOutcome read(FileHandle handle, std::span<char> into) = 0;

  // The same read, calling `pacing` now and then while it goes on, so that
  // the reader can do something of its own meanwhile, whether the input is
  // slow to come (a pipe, a terminal) or comes without end: after every host
  // read that brought bytes, and every interval while the read waits. An
  // empty `pacing` calls nothing. Services without a host to wait on read as
  // `read` does and never call it.
  virtual TransferOutcome readPaced(FileHandle handle, std::span<char> into,
                                    const std::function<void()>& /*pacing*/) {
    return read(handle, into);
  }

  // Hands the bytes to the file in one write. A count below the size with
  // no failure means the host took only part of them.
  virtual TransferOutcome write(FileHandle handle, std::string_view bytes) = 0;

  // Cuts the file to zero length, while it is still at its start. Does
  // nothing where the handle names a device or a pipe.
  virtual HostFailure cut(FileHandle handle) = 0;

  // Closes the handle. It is gone afterwards whatever the outcome.
  virtual HostFailure close(FileHandle handle) = 0;

  // Whether two open handles reach the same file (the same device and
  // inode), whatever names they were opened by: a link, or the same name
  // twice. False when it cannot tell. Services in which each name is a
  // file of its own need not say.
  virtual bool sameFile(FileHandle /*first*/, FileHandle /*second*/) {
    return false;
  }

  // What the file open on `handle` is now, so that a reader can tell whether
  // another program changed it meanwhile. Nothing for a pipe or a device,
  // or when the host cannot tell.
  virtual std::optional<FileStamp> stamp(FileHandle /*handle*/) {
    return std::nullopt;
  }

  // The path of the directory that names are looked up in, for telling the
  // user where a file was looked for; empty when it is not known.
  virtual std::string currentDirectory() { return {}; }

  // Whether `name` (relative to that directory, or a path) names an existing
  // regular file, as a command-line argument may. Opens nothing; false when
  // it cannot tell.
  virtual bool isFile(std::string_view /*name*/) { return false; }
};

// --- Standard output and its terminal ---------------------------------------

// The console's seam to the operating system: what standard output is, the
// size of the terminal window, where the terminal's cursor stands at start,
// writing bytes to the terminal or to standard output, and the clock that
// paces the output. The host reads the terminal's answer to the cursor
// question but knows nothing of its form: the console hands it the question
// and a CursorAnswer that follows the answer byte by byte
// (runtime/console/cursor_report.h).

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// 1-based, as the terminal reports it.
struct TerminalPosition {
  int row = 0;
  int column = 0;
};

// Follows the bytes a terminal sends, one at a time, for its answer to
// the cursor question among them: the host feeds it every byte it reads
// while the answer is awaited, and leaves what the answer looks like to it.
class CursorAnswer {
 public:
  enum class Step : std::uint8_t {
    Other,  // the byte is no part of an answer
    Part,   // it may be part of one, which is not whole yet
    Whole,  // it ended one
  };

  virtual ~CursorAnswer() = default;

  // Forgets an answer begun: the next byte is looked at afresh.
  virtual void restart() = 0;
  virtual Step take(char byte) = 0;
  // Whether the bytes since the last step Other or Whole begin an answer.
  virtual bool partway() const = 0;
  // The position the last whole answer gave, if it was a usable one.
  virtual std::optional<TerminalPosition> position() const = 0;
};

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // True when standard output is an interactive terminal that understands
  // cursor control (TERM is set and is not "dumb").
  virtual bool outputIsTerminal() = 0;

  // The window size of the terminal of standard output, if it tells.
  virtual std::optional<TerminalSize> terminalSize() = 0;

  // Asks the terminal where its cursor stands: sends `question` and feeds
  // what the terminal sends back to `answer`, from a restart on, until a
  // whole answer gives a position, which it returns. Nothing when no such
  // answer comes in time, and, once one has come late, without asking
  // again. An answer that did not come in time may still come, within a
  // few seconds: until it is taken or its time is over, or awaitLateAnswer
  // is called, the host keeps `answer` to take it with, wherever it reads
  // the terminal (lookForLateAnswer, the Process's key prompt), so its
  // owner keeps it alive until then.
  virtual std::optional<TerminalPosition> queryCursorPosition(
      std::string_view question, CursorAnswer& answer) = 0;

  // Sends bytes to the terminal, all of them unless the terminal is gone.
  virtual void writeTerminal(std::string_view bytes) = 0;

  // Writes bytes to redirected standard output; a failure is ignored.
  virtual void writeOutput(std::string_view bytes) = 0;

  // True when standard output is a terminal device, whatever it
  // understands: the key prompt needs one.
  virtual bool outputIsConsole() = 0;

  // Writes bytes to standard output at once, outside the console's routes:
  // the error report, the key prompt, the usage and the version. Allocates
  // nothing; the outcome is not looked at.
  virtual void writeStandardOutput(std::string_view bytes) = 0;

  // The bytes that put the terminal right should a signal end or stop the
  // run now; empty when nothing needs putting right.
  virtual void setTerminalRestore(std::string_view bytes) = 0;

  // The bytes that take the terminal again when a stopped run goes on;
  // empty when there is nothing to take.
  virtual void setTerminalRetake(std::string_view /*bytes*/) {}

  // True once after the terminal was given away and taken again (the run
  // was stopped and went on): what it shows is no longer known.
  virtual bool terminalDisturbed() { return false; }

  // True once after the terminal's window changed size.
  virtual bool terminalResized() { return false; }

  // Whether the run is in the terminal's foreground process group: only
  // then is anything drawn on it.
  virtual bool terminalInForeground() { return true; }

  // At the end of the run: an answer of the terminal to the cursor
  // question that did not come in time, and may still come (over a slow
  // link), is waited for and taken, for what is left of its time, so that
  // none of it reaches whoever reads the terminal next. Afterwards the
  // host holds no CursorAnswer.
  virtual void awaitLateAnswer() {}

  // While the run goes on: such an answer, when it has come, is taken at
  // once, before any key typed after it.
  virtual void lookForLateAnswer() {}

  // A monotonic clock.
  virtual std::chrono::nanoseconds now() = 0;
};

// --- The process ------------------------------------------------------------

// The process services that the start and the end of a run need: what
// standard input is, writing to standard error, the key prompt after a
// fatal error, and the handlers that give the terminal back when a signal
// ends the run. Standard output belongs to the ConsoleHost.

// How the wait for a key at the prompt ended.
enum class KeyWait : std::uint8_t {
  Pressed,      // a key came, or standard input ended or failed
  Interrupted,  // the run was stopped, and is back in the foreground
  Background,   // the run is in the background, where no key comes
};

class Process {
 public:
  virtual ~Process() = default;

  // The first step of a run, before anything opens a file: each of
  // standard input, output and error that is closed is opened on the null
  // device, so that no file of the run takes its number (and the progress
  // text or a report never goes into the page).
  virtual void start() = 0;

  // Installs what must be in place before the run starts: the terminal is
  // given back if a signal ends the run, and neither a failed write to
  // standard output nor a write beyond the file-size limit ends it.
  virtual void prepareSignals() = 0;

  // Whether standard input is the terminal that standard output is on (the
  // console): only there is a key awaited after a failure.
  virtual bool standardInputIsConsole() = 0;

  // Whether the run is in the foreground of the terminal of standard input:
  // in the background no key can come, and asking for one would stop the
  // run.
  virtual bool inputInForeground() { return true; }

  // While the run draws on the terminal that is also its standard input,
  // keys typed are not echoed: they wait unseen for whoever reads them
  // next. Nothing changes when standard input is another file or the run
  // is in the background. `showTypedKeys` gives the terminal's mode back
  // and leaves the keys typed ahead where they are.
  virtual void hideTypedKeys() = 0;
  virtual void showTypedKeys() = 0;
  // Writes the bytes to standard error. The outcome is not looked at.
  virtual void writeStandardError(std::string_view bytes) = 0;

  // The key prompt: a short pause, every pending key thrown away, then one
  // key press read without echo, with all the bytes it sends. End of input
  // or a read error ends the wait; so does a stop of the run (Ctrl-Z) from
  // the pause on, once the run goes on, so that the prompt can be shown
  // again, and the background, where no key can come. The terminal's late
  // answer to the cursor question, with the CursorAnswer the console host
  // keeps for it, is no key: it goes with the pending keys, or is taken
  // whole while the key is awaited.
  virtual void pauseBeforePrompt() = 0;
  virtual void discardPendingKeys() = 0;
  virtual KeyWait waitForKey() = 0;

  // What a signal that ends the run now writes before it ends it: bytes to
  // standard output (the line end after the key prompt), then to standard
  // error (the hint that explains the failure). Empty texts write nothing.
  virtual void setEndingNote(std::string_view /*toOutput*/,
                             std::string_view /*toError*/) {}
};

// --- The three together -----------------------------------------------------

// The operating-system services a run is made of, each behind its own seam.

struct Host {
  FileServices& files;
  ConsoleHost& console;
  Process& process;
};

}  // namespace feldor
