// The console's seam on a POSIX system: standard output (descriptor 1), its
// terminal, and the monotonic clock.
#pragma once

#include <string>

#include "host/console_host.h"

namespace feldor {

class PosixConsoleHost final : public ConsoleHost {
 public:
  PosixConsoleHost() = default;

  bool outputIsTerminal() override;
  std::optional<TerminalSize> terminalSize() override;
  std::optional<TerminalPosition> queryCursorPosition() override;
  void writeTerminal(std::string_view bytes) override;
  void writeOutput(std::string_view bytes) override;
  void setTerminalRestore(std::string_view bytes) override;
  void setTerminalRetake(std::string_view bytes) override;
  bool terminalDisturbed() override;

 private:
  void publishTerminalSequences();

  std::string giveBack_;
  std::string takeAgain_;
  std::chrono::nanoseconds now() override;
};

}  // namespace feldor
