// The process services that the start and the end of a run need: what
// standard input and output are, writing straight to standard output and
// standard error, the
// key prompt after a fatal error, and the handlers that give the terminal
// back when a signal ends the run.
#pragma once

#include <string_view>

namespace feldor {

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

  virtual bool standardInputIsConsole() = 0;
  virtual bool standardOutputIsConsole() = 0;

  // Writes the bytes to standard output. The outcome is not looked at.
  virtual void writeStandardOutput(std::string_view bytes) = 0;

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
  // or a read error ends the wait.
  virtual void pauseBeforePrompt() = 0;
  virtual void discardPendingKeys() = 0;
  virtual void waitForKey() = 0;
};

}  // namespace feldor
