// Process services over POSIX: standard input and output are the console
// when they are terminals.
#pragma once

#include <termios.h>

#include "host/process.h"

namespace feldor {

class PosixProcess final : public Process {
 public:
  void start() override;
  void prepareSignals() override;
  bool standardInputIsConsole() override;
  bool standardOutputIsConsole() override;
  void writeStandardOutput(std::string_view bytes) override;
  void hideTypedKeys() override;
  void showTypedKeys() override;
  void writeStandardError(std::string_view bytes) override;
  void pauseBeforePrompt() override;
  void discardPendingKeys() override;
  void waitForKey() override;

 private:
  // The terminal's modes while typed keys are hidden: the user's own, and
  // the program's, without echo.
  bool keysHidden_ = false;
  termios givenMode_{};
  termios hiddenMode_{};
};

}  // namespace feldor
