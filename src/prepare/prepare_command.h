// The command line of feldor-prepare: which export to read, the usage and
// the version, and where the rewritten export, the notes and the errors go.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace feldor::prepare {

// What the command reads and writes, so that tests can put strings in the
// place of the files and streams.
class PrepareIo {
 public:
  virtual ~PrepareIo() = default;
  // The whole of a file, or of standard input for "-"; nothing on a
  // failure, with its reason (as strerror words it) in `error`.
  virtual std::optional<std::string> readAll(std::string_view name,
                                             std::string& error) = 0;
  // False, with the reason in `error`, when not every byte was written.
  virtual bool writeOutput(std::string_view bytes, std::string& error) = 0;
  virtual void writeError(std::string_view bytes) = 0;
};

std::string prepareUsageText();
std::string prepareVersionText();

// Runs the command on its arguments (the program's name left out) and
// gives its exit status: 0 when the export was rewritten (notes may have
// been written to standard error), 1 when it could not be read or the
// result written, 2 for a usage error.
int runPrepareCommand(std::span<const std::string_view> arguments,
                      PrepareIo& io);

}  // namespace feldor::prepare
