// Process services over POSIX: standard input and output are the console
// when they are terminals.
#pragma once

#include "runtime/process.h"

namespace feldor {

class PosixProcess final : public Process {
 public:
  void start() override;
  void prepareSignals() override;
  bool standardInputIsConsole() override;
  bool standardOutputIsConsole() override;
  void writeStandardOutput(std::string_view bytes) override;
  void pauseBeforePrompt() override;
  void discardPendingKeys() override;
  void waitForKey() override;
};

}  // namespace feldor
