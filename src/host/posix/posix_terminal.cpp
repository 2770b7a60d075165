#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "host/posix/posix_host.h"

namespace feldor {

// --- Standard output and its terminal ---------------------------------------

// The one question whether a standard stream is a terminal.
bool isTerminal(int fd) noexcept {
  return isatty(fd) == 1;
}

void writeAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// --- The cursor-position report ----------------------------------------------

namespace {

constexpr std::string_view kReportStart = "\x1b[";

// Reads a number of plain digits in 1 to kMaxReportedPosition from the
// start of `text`, and steps past it.
std::optional<int> takePosition(std::string_view& text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || value < 1 || value > kMaxReportedPosition) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
  return value;
}

// The report that starts exactly at the start of `text`, if it is whole.
std::optional<TerminalPosition> reportAt(std::string_view text) {
  text.remove_prefix(kReportStart.size());
  const auto row = takePosition(text);
  if (!row || text.empty() || text.front() != ';') return std::nullopt;
  text.remove_prefix(1);
  const auto column = takePosition(text);
  if (!column || text.empty() || text.front() != 'R') return std::nullopt;
  return TerminalPosition{*row, *column};
}

}  // namespace

std::optional<TerminalPosition> parseCursorReport(std::string_view reply) {
  std::size_t start = reply.rfind(kReportStart);
  while (start != std::string_view::npos) {
    if (const auto position = reportAt(reply.substr(start))) return position;
    if (start == 0) break;
    start = reply.rfind(kReportStart, start - 1);
  }
  return std::nullopt;
}

// --- Giving the terminal back when a signal ends or stops the run ----------

namespace {

constexpr std::size_t kMaxSequence = 256;

struct Sequence {
  int fd = -1;
  std::size_t giveBackLength = 0;
  char giveBack[kMaxSequence];
  std::size_t takeAgainLength = 0;
  char takeAgain[kMaxSequence];
};

// Two slots: the handler reads the one published last while the other is
// being filled.
Sequence sequences[2];
std::atomic<int> publishedSequence{-1};

termios givenMode;
termios ourMode;
std::atomic<int> modeFd{-1};

std::atomic<bool> disturbed{false};
// How many times the terminal was taken again after the run was stopped.
std::atomic<unsigned> retakes{0};
// Set while the run is stopped by its own handler: the SIGCONT that ends
// the stop finds the terminal as the shell left it. A SIGCONT to a run that
// was not stopped (a shell bringing a run from the background) changes
// nothing by itself: the console notices that it is in the foreground.
std::atomic<bool> stopped{false};
std::atomic<bool> resized{false};

constexpr std::size_t kMaxNoteOutput = 16;
constexpr std::size_t kMaxNoteError = 16384;
char noteOutput[kMaxNoteOutput];
char noteError[kMaxNoteError];
// The note's lengths, set after its bytes; 0 while it is changed.
std::atomic<std::size_t> noteOutputLength{0};
std::atomic<std::size_t> noteErrorLength{0};

void writeEndingNote() {
  const std::size_t outputLength = noteOutputLength.load();
  const std::size_t errorLength = noteErrorLength.load();
  if (outputLength == 0 && errorLength == 0) return;
  writeAll(STDOUT_FILENO, std::string_view(noteOutput, outputLength));
  writeAll(STDERR_FILENO, std::string_view(noteError, errorLength));
}

void handleEndingSignal(int signalNumber) {
  restoreTerminalNow();
  writeEndingNote();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void handleStop(int signalNumber);

void installStopHandler() {
  struct sigaction action {};
  action.sa_handler = handleStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

void handleStop(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminalNow();
  stopped.store(true);
  // The default action stops the process; it takes effect as soon as the
  // signal is raised and no longer blocked.
  signal(signalNumber, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signalNumber);
  sigset_t previous;
  sigprocmask(SIG_UNBLOCK, &stop, &previous);
  raise(signalNumber);
  // Going on again: SIGCONT's handler has taken the terminal back.
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  installStopHandler();
  errno = savedErrno;
}

bool sameMode(const termios& one, const termios& other) {
  return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
         one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
         std::memcmp(one.c_cc, other.c_cc, sizeof one.c_cc) == 0;
}

// Whether the terminal, back in the foreground, no longer has the mode the
// run set: someone else had it meanwhile. So it is after a stop that the
// run could not handle (SIGSTOP, or SIGTTOU and SIGTTIN at their default):
// the shell took the terminal, set its own mode and wrote to it.
bool modeChangedMeanwhile() {
  const int fd = modeFd.load();
  if (fd < 0 || !inForegroundOf(fd)) return false;
  termios now{};
  return tcgetattr(fd, &now) == 0 && !sameMode(now, ourMode);
}

void handleContinue(int /*signalNumber*/) {
  const int savedErrno = errno;
  if (stopped.exchange(false) || modeChangedMeanwhile()) {
    takeTerminalAgainNow();
  } else {
    // Brought to the foreground without a stop of its own (or a second
    // time, after going on in the background): only the mode is set again;
    // the console takes the screen at its next frame.
    takeModeAgainNow();
  }
  errno = savedErrno;
}

void handleResize(int /*signalNumber*/) {
  resized.store(true);
}

}  // namespace

void installTerminalSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = handleEndingSignal;
  sigemptyset(&action.sa_mask);
  auto installUnlessIgnored = [](int signalNumber,
                                 const struct sigaction& handler) {
    struct sigaction previous {};
    sigaction(signalNumber, nullptr, &previous);
    // A signal that the parent set to be ignored stays ignored.
    if (previous.sa_handler == SIG_IGN) return;
    sigaction(signalNumber, &handler, nullptr);
  };
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    installUnlessIgnored(signalNumber, action);
  }
  struct sigaction stop {};
  stop.sa_handler = handleStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  installUnlessIgnored(SIGTSTP, stop);
  struct sigaction resume {};
  resume.sa_handler = handleContinue;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  installUnlessIgnored(SIGCONT, resume);
  struct sigaction resize {};
  resize.sa_handler = handleResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  installUnlessIgnored(SIGWINCH, resize);
  signal(SIGPIPE, SIG_IGN);
}

void setEndingNoteForSignals(std::string_view toOutput,
                             std::string_view toError) noexcept {
  noteOutputLength.store(0);
  noteErrorLength.store(0);
  const std::size_t outputLength = std::min(toOutput.size(), kMaxNoteOutput);
  const std::size_t errorLength = std::min(toError.size(), kMaxNoteError);
  if (outputLength > 0) std::memcpy(noteOutput, toOutput.data(), outputLength);
  if (errorLength > 0) std::memcpy(noteError, toError.data(), errorLength);
  noteErrorLength.store(errorLength);
  noteOutputLength.store(outputLength);
}

void setTerminalRestoreSequence(int fd, std::string_view giveBack,
                                std::string_view takeAgain) noexcept {
  const int current = publishedSequence.load();
  Sequence& next = sequences[current == 0 ? 1 : 0];
  next.fd = fd;
  next.giveBackLength = std::min(giveBack.size(), kMaxSequence);
  std::memcpy(next.giveBack, giveBack.data(), next.giveBackLength);
  next.takeAgainLength = std::min(takeAgain.size(), kMaxSequence);
  std::memcpy(next.takeAgain, takeAgain.data(), next.takeAgainLength);
  publishedSequence.store(current == 0 ? 1 : 0);
}

void clearTerminalRestoreSequence() noexcept {
  publishedSequence.store(-1);
}

void setTerminalModes(int fd, const termios& given,
                      const termios& ours) noexcept {
  modeFd.store(-1);
  givenMode = given;
  ourMode = ours;
  modeFd.store(fd);
}

void clearTerminalModes() noexcept {
  modeFd.store(-1);
}

bool inForegroundOf(int fd) noexcept {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground == getpgrp();
}

bool takeTerminalDisturbed() noexcept {
  return disturbed.exchange(false);
}

unsigned terminalRetakes() noexcept {
  return retakes.load();
}

bool takeTerminalResized() noexcept {
  return resized.exchange(false);
}

PublishedModes publishedTerminalModes() noexcept {
  PublishedModes modes;
  modes.fd = modeFd.load();
  if (modes.fd >= 0) {
    modes.given = givenMode;
    modes.ours = ourMode;
  }
  return modes;
}

void republishTerminalModes(const PublishedModes& modes) noexcept {
  if (modes.fd >= 0) {
    setTerminalModes(modes.fd, modes.given, modes.ours);
  } else {
    clearTerminalModes();
  }
}

void restoreTerminalNow() noexcept {
  // From the background a change of mode would stop the run instead; the
  // shell in the foreground keeps the terminal's mode its own way.
  const int fd = modeFd.load();
  if (fd >= 0 && inForegroundOf(fd)) tcsetattr(fd, TCSANOW, &givenMode);
  const int slot = publishedSequence.load();
  if (slot < 0) return;
  const Sequence& sequence = sequences[slot];
  // From the background the terminal is the shell's, and was given back
  // when the run left the foreground.
  if (!inForegroundOf(sequence.fd)) return;
  writeAll(sequence.fd,
           std::string_view(sequence.giveBack, sequence.giveBackLength));
}

void takeModeAgainNow() noexcept {
  const int fd = modeFd.load();
  if (fd >= 0 && inForegroundOf(fd)) tcsetattr(fd, TCSANOW, &ourMode);
}

void takeTerminalAgainNow() noexcept {
  // Continued in the background, the run leaves the terminal to the shell;
  // it takes it again when brought to the foreground.
  takeModeAgainNow();
  const int slot = publishedSequence.load();
  if (slot >= 0) {
    const Sequence& sequence = sequences[slot];
    if (inForegroundOf(sequence.fd)) {
      writeAll(sequence.fd,
               std::string_view(sequence.takeAgain, sequence.takeAgainLength));
    }
  }
  disturbed.store(true);
  retakes.fetch_add(1);
}

// --- The console's seam
// --------------------------------------------------------

namespace {

constexpr int kOutput = STDOUT_FILENO;

// How long the terminal has to answer the cursor-position question.
constexpr int kReplyWaitMilliseconds = 200;

long long millisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000LL +
         (now.tv_nsec - start.tv_nsec) / 1000000LL;
}

// A descriptor for reading the terminal of standard output: its own
// device opened afresh, or standard output itself when that fails.
class TerminalReader {
 public:
  TerminalReader() {
    const char* name = ttyname(kOutput);
    if (name != nullptr) fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    owned_ = fd_ >= 0;
    if (!owned_) fd_ = kOutput;
  }
  ~TerminalReader() {
    if (owned_) ::close(fd_);
  }
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// Asks the terminal on `fd`, which is raw, where its cursor stands, and
// reads its reply.
std::optional<TerminalPosition> askCursorPosition(int fd) {
  std::optional<TerminalPosition> position;
  writeAll(fd, "\x1b[6n");
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::string reply;
  while (!position) {
    const long long left = kReplyWaitMilliseconds - millisecondsSince(start);
    if (left <= 0) break;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char bytes[64];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reply.append(bytes, static_cast<std::size_t>(got));
    if (reply.find('R') != std::string::npos)
      position = parseCursorReport(reply);
  }
  return position;
}

}  // namespace

bool PosixConsoleHost::outputIsTerminal() {
  if (!isTerminal(kOutput)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::optional<TerminalSize> PosixConsoleHost::terminalSize() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

std::optional<TerminalPosition> PosixConsoleHost::queryCursorPosition() {
  TerminalReader terminal;
  // A run in the background leaves the terminal's mode alone: changing it
  // would stop the run until it is brought to the foreground.
  if (!inForegroundOf(terminal.fd())) return std::nullopt;
  termios saved{};
  if (tcgetattr(terminal.fd(), &saved) != 0) return std::nullopt;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Should a signal come while the terminal is raw, it gets back the mode
  // the user had; afterwards, what was there before.
  const PublishedModes before = publishedTerminalModes();
  setTerminalModes(terminal.fd(), before.fd >= 0 ? before.given : saved, raw);
  std::optional<TerminalPosition> position;
  if (tcsetattr(terminal.fd(), TCSANOW, &raw) == 0) {
    // Keys typed ahead, a line begun included (which only the raw mode
    // counts), are the shell's: the reply would come behind them and
    // reading it would take them. The question is not asked then.
    int pending = 0;
    if (ioctl(terminal.fd(), FIONREAD, &pending) == 0 && pending == 0) {
      position = askCursorPosition(terminal.fd());
    }
    tcsetattr(terminal.fd(), TCSANOW, &saved);
  }
  republishTerminalModes(before);
  return position;
}

void PosixConsoleHost::writeTerminal(std::string_view bytes) {
  writeAll(kOutput, bytes);
}

void PosixConsoleHost::writeOutput(std::string_view bytes) {
  writeAll(kOutput, bytes);
}

bool PosixConsoleHost::outputIsConsole() {
  return isTerminal(kOutput);
}

void PosixConsoleHost::writeStandardOutput(std::string_view bytes) {
  writeAll(kOutput, bytes);
}

void PosixConsoleHost::setTerminalRestore(std::string_view bytes) {
  giveBack_.assign(bytes);
  publishTerminalSequences();
}

void PosixConsoleHost::setTerminalRetake(std::string_view bytes) {
  takeAgain_.assign(bytes);
  publishTerminalSequences();
}

void PosixConsoleHost::publishTerminalSequences() {
  if (giveBack_.empty() && takeAgain_.empty()) {
    clearTerminalRestoreSequence();
  } else {
    setTerminalRestoreSequence(kOutput, giveBack_, takeAgain_);
  }
}

bool PosixConsoleHost::terminalDisturbed() {
  return takeTerminalDisturbed();
}

bool PosixConsoleHost::terminalResized() {
  return takeTerminalResized();
}

bool PosixConsoleHost::terminalInForeground() {
  const bool foreground = inForegroundOf(kOutput);
  // Brought to the foreground (a shell sends no SIGCONT to a run that goes
  // on in the background), the run sets its own mode again.
  if (foreground && !std::exchange(wasForeground_, true)) takeModeAgainNow();
  if (!foreground) wasForeground_ = false;
  return foreground;
}

std::chrono::nanoseconds PosixConsoleHost::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// --- The process's seam: standard streams, typed keys, the key prompt --------

namespace {

// After the first byte of a key press, how long the terminal may take to
// send the rest of it (an arrow, a function key or an Alt key sends an
// escape sequence).
constexpr int kKeyRestMilliseconds = 30;

bool inputIsTerminalOfOutput() {
  struct stat input {};
  struct stat output {};
  return isTerminal(STDIN_FILENO) && fstat(STDIN_FILENO, &input) == 0 &&
         fstat(STDOUT_FILENO, &output) == 0 && S_ISCHR(input.st_mode) &&
         S_ISCHR(output.st_mode) && input.st_rdev == output.st_rdev;
}

// Reads what the terminal sends within a short while of the last byte.
void readRestOfKey() {
  for (;;) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, kKeyRestMilliseconds);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    char bytes[64];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
  }
}

int openRetried(const char* name, int flags) {
  int opened;
  do {
    opened = open(name, flags);
  } while (opened < 0 && errno == EINTR);
  return opened;
}

}  // namespace

void PosixProcess::start() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // F_GETFD fails only for a descriptor that is not open, with EBADF.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, the lower ones being open.
    int opened =
        openRetried("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Without /dev/null the number is still taken, by a descriptor that
    // neither reads nor writes: no file of the run gets a standard number,
    // where what goes to standard output or error would end up in it.
    if (opened < 0) opened = openRetried("/", O_PATH);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void PosixProcess::prepareSignals() {
  installTerminalSignalHandlers();
  // A write beyond the file-size limit fails (EFBIG) and is reported as a
  // full disk, instead of ending the run unreported.
  signal(SIGXFSZ, SIG_IGN);
}

bool PosixProcess::standardInputIsConsole() {
  return inputIsTerminalOfOutput();
}

bool PosixProcess::inputInForeground() {
  return inForegroundOf(STDIN_FILENO);
}

void PosixProcess::hideTypedKeys() {
  if (keysHidden_ || !inputIsTerminalOfOutput()) return;
  // A run in the background leaves the terminal's mode alone: changing it
  // would stop the run until it is brought to the foreground.
  if (!inForegroundOf(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &givenMode_) != 0) return;
  hiddenMode_ = givenMode_;
  // Lines are still gathered by the terminal, so keys typed ahead wait in
  // its queue for the shell.
  hiddenMode_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  setTerminalModes(STDIN_FILENO, givenMode_, hiddenMode_);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &hiddenMode_) != 0) {
    clearTerminalModes();
    return;
  }
  keysHidden_ = true;
}

void PosixProcess::showTypedKeys() {
  if (!keysHidden_) return;
  keysHidden_ = false;
  // Stopped and sent to the background, the run had given the mode back
  // already. TCSANOW keeps the keys typed ahead.
  if (inForegroundOf(STDIN_FILENO)) {
    tcsetattr(STDIN_FILENO, TCSANOW, &givenMode_);
  }
  clearTerminalModes();
}

void PosixProcess::writeStandardError(std::string_view bytes) {
  writeAll(STDERR_FILENO, bytes);
}

void PosixProcess::setEndingNote(std::string_view toOutput,
                                 std::string_view toError) {
  setEndingNoteForSignals(toOutput, toError);
}

void PosixProcess::pauseBeforePrompt() {
  // A stop from here on ends the wait for the key once the run goes on.
  retakesAtPrompt_ = terminalRetakes();
  timespec pause{0, 100'000'000};
  // The pause is a valid one: nanosleep fails only when a signal comes.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void PosixProcess::discardPendingKeys() {
  // From the background a flush would stop the run.
  if (inForegroundOf(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

KeyWait PosixProcess::readKey() {
  for (;;) {
    if (terminalRetakes() != retakesAtPrompt_) {
      return inForegroundOf(STDIN_FILENO) ? KeyWait::Interrupted
                                          : KeyWait::Background;
    }
    // A stop interrupts the wait, which read would resume by itself.
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, -1);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return KeyWait::Pressed;
    char key = 0;
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got < 0 && errno == EINTR) continue;
    // The whole key press is the program's: none of it reaches the shell.
    if (got > 0) readRestOfKey();
    return KeyWait::Pressed;
  }
}

KeyWait PosixProcess::waitForKey() {
  // A change of mode from the background would stop the run.
  if (!inForegroundOf(STDIN_FILENO)) return KeyWait::Background;
  termios saved{};
  const bool isTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (isTerminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    setTerminalModes(STDIN_FILENO, keysHidden_ ? givenMode_ : saved, raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  const KeyWait outcome = readKey();
  if (isTerminal) {
    // Stopped and sent on in the background, the run gave the mode back
    // when it stopped.
    if (inForegroundOf(STDIN_FILENO)) {
      tcflush(STDIN_FILENO, TCIFLUSH);
      tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    if (keysHidden_) {
      setTerminalModes(STDIN_FILENO, givenMode_, hiddenMode_);
    } else {
      clearTerminalModes();
    }
  }
  return outcome;
}

}  // namespace feldor
