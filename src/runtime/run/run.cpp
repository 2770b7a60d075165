#include "runtime/run/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace feldor {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kModuleName = "FELDOR  ";
constexpr std::string_view kPrompt = "Hit any key to return to system";
constexpr int kNormalStatus = 0;
constexpr int kMaxCloseAttempts = 256;

// Enough for the exceptions and the few buffers of the end of a run.
constexpr std::size_t kReserveSize = 64 * 1024;

void* reserve = nullptr;

// The heap has run out: the run ends here, with the reserve to end it.
void giveBackReserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// Gives the screen back; out of memory on the way, it gives back what it
// can, for the run is ending anyway.
void restoreConsole(Console& console) noexcept {
  try {
    consoleRestore(console);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

Run::MemoryReserve::MemoryReserve() noexcept {
  if (reserve != nullptr) {
    held_ = true;  // a reserve of an enclosing run serves this one too
    return;
  }
  reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) return;
  held_ = true;
  owner_ = true;
  previous_ = std::set_new_handler(giveBackReserve);
}

Run::MemoryReserve::~MemoryReserve() {
  if (!owner_) return;
  std::set_new_handler(previous_);
  std::free(reserve);
  reserve = nullptr;
}

Run::Run(const Host& host) noexcept : host_(host) {}

Run::~Run() {
  // Keys typed while the run drew on the terminal stay unseen; the
  // terminal's mode is given back at every end, after the console.
  host_.process.showTypedKeys();
}

std::optional<int> Run::start() {
  Process& process = host_.process;
  process.start();
  process.prepareSignals();
  reserve_.emplace();
  if (!reserve_->held()) return reportStartupFailure(kOutOfMemory);

  // The console's start step, the console flags and the pool for texts and
  // channel buffers. Running out of memory here ends the run before the
  // program's first step.
  try {
    console_.emplace(host_.console);
    consoleStart(*console_);
    promptAllowed_ =
        host_.console.outputIsConsole() && process.standardInputIsConsole();
    StringSpace::current();
    channels_.emplace(host_.files);
  } catch (const std::bad_alloc&) {
    if (console_) restoreConsole(*console_);
    return reportStartupFailure(kOutOfMemory);
  }

  // While the program reads, what the console holds is shown once it has
  // been held long enough, whether the input keeps the run waiting or not.
  channels_->paceReads([this] { console_->flushIfDue(); });

  if (console_->route() == ConsoleRoute::Screen) process.hideTypedKeys();
  runtime_.emplace(Runtime{*channels_, *console_});
  return std::nullopt;
}

int Run::endProgram() {
  channels_->closeAll();
  consoleRestore(*console_);
  return kNormalStatus;
}

int Run::reportFatalError(const RunError& error,
                          const std::function<std::string()>& note) {
  try {
    console_->flushOutput();
  } catch (const std::bad_alloc&) {
    // What the console still held is lost; the report still comes.
  }
  writeReport(error);
  // Each failure releases one channel, so this ends; the bound only guards
  // against a channel that would fail for ever.
  for (int attempt = 0; attempt < kMaxCloseAttempts; ++attempt) {
    try {
      channels_->closeAll();
      break;
    } catch (const RunError& closeError) {
      writeReport(closeError);
    } catch (const std::bad_alloc&) {
      writeReport(
          RunError(kOutOfMemory, ErrorAddress::of(CallSite::current())));
    }
  }
  const std::string noteText = note ? note() : std::string();
  // In the background no key can come: the run ends as when standard input
  // is not a terminal.
  if (promptAllowed_ && host_.process.inputInForeground()) {
    // The prompt reads the key its own way, from the user's mode. Should a
    // signal end the run at the prompt, the note still comes, on a line
    // of its own.
    host_.process.showTypedKeys();
    host_.process.setEndingNote(kLineEnd, noteText);
    promptForKey();
    host_.process.setEndingNote({}, {});
  }
  restoreConsole(*console_);
  return error.number();
}

RunFailure Run::failure(const RunError& error) const {
  return RunFailure(error, *channels_, host_.files.currentDirectory());
}

int Run::reportStartupFailure(int number) {
  // The console has not started, or has been given back: the report is the
  // error's message alone, and no cursor follows it.
  console_.reset();
  writeReportLine(errorMessage(number));
  return number;
}

void Run::writeReport(const RunError& error) {
  const FatalReport report(error);
  // The report starts and ends with a line end.
  writeReportLine(report.text().substr(
      kLineEnd.size(), report.text().size() - 2 * kLineEnd.size()));
}

void Run::writeReportLine(std::string_view line) {
  writeLineEnd();
  writeText(line);
  writeLineEnd();
}

// Through the console, which keeps its cursor where the terminal's is;
// before the console exists, or once it is gone, straight to standard
// output.
void Run::writeText(std::string_view bytes) {
  if (console_) {
    console_->writeReportText(bytes);
  } else {
    host_.console.writeStandardOutput(bytes);
  }
}

void Run::writeLineEnd() {
  if (console_) {
    console_->writeReportLineEnd();
  } else {
    host_.console.writeStandardOutput(kLineEnd);
  }
}

void Run::promptForKey() {
  // Stopped at the prompt and brought back, the run shows it again, below
  // what the shell wrote meanwhile; sent on in the background it has no key
  // to wait for, and writes nothing more.
  for (;;) {
    writeLineEnd();
    writeText(kPrompt);
    host_.process.pauseBeforePrompt();
    host_.process.discardPendingKeys();
    switch (host_.process.waitForKey()) {
      case KeyWait::Pressed:
        writeLineEnd();
        return;
      case KeyWait::Background:
        return;
      case KeyWait::Interrupted:
        break;
    }
  }
}

std::string RunFailure::systemReason() const {
  return std::string(cause().host.reason.text());
}

bool RunFailure::fileMissing() const {
  return cause().host.kind == HostFailureKind::NotFound;
}

bool RunFailure::fileHeld() const {
  return cause().host.kind == HostFailureKind::Held;
}

FatalReport::FatalReport(const RunError& error) {
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", error.address().segment,
                error.address().offset);
  for (const std::string_view part :
       {kLineEnd, errorMessage(error.number()), std::string_view(" in "),
        std::string_view("module "), kModuleName,
        std::string_view(" at address "), std::string_view(address),
        kLineEnd}) {
    const std::size_t taken = std::min(part.size(), kMaxLength - length_);
    std::memcpy(bytes_ + length_, part.data(), taken);
    length_ += taken;
  }
}

std::string fatalErrorReport(const RunError& error) {
  return std::string(FatalReport(error).text());
}

}  // namespace feldor
