// feldor-prepare's seam over POSIX: the export on a descriptor, the rewrite
// to standard output or through a temporary file, standard error.
#pragma once

#include <sys/types.h>

#include <string>

#include "host/prepare_io.h"

namespace feldor {

// Makes every allocation that fails end the run at once, with status 1 and
// "feldor-prepare: out of memory" on standard error, the temporary file of
// an output removed: nothing of it needs memory, not even an exception.
// Called first thing in main.
void endPrepareWhenMemoryRunsOut();

class PosixPrepareIo final : public PrepareIo {
 public:
  PosixPrepareIo() = default;
  ~PosixPrepareIo() override;
  PosixPrepareIo(const PosixPrepareIo&) = delete;
  PosixPrepareIo& operator=(const PosixPrepareIo&) = delete;

  bool openExport(std::string_view name, std::string& error) override;
  std::optional<std::size_t> readExport(std::span<char> into,
                                        std::string& error) override;
  bool outputIsExport() override;

  bool openOutput(std::optional<std::string_view> file,
                  std::string& error) override;
  bool write(std::string_view bytes, std::string& error) override;
  bool commit(std::string& error) override;
  void abandon() noexcept override;

  void writeError(std::string_view bytes) noexcept override;

 private:
  int export_ = -1;
  bool ownExport_ = false;  // opened here, not standard input
  int output_ = -1;         // standard output, or the temporary file
  std::string file_;        // the file named, when there is one
  std::string temporary_;   // the temporary file beside it
  mode_t mode_ = 0;         // what the file named is to have
};

}  // namespace feldor
