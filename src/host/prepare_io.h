// The seam between feldor-prepare and the operating system: the export it
// reads, the file or stream it writes the rewrite to, and standard error.
// None of it raises; a failure is returned with the system's own words for
// it.
//
// Order: openExport, then readExport until it gives 0; openOutput before
// the first write; then commit, or abandon to give the output up. Only the
// POSIX side knows descriptors and errno values.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace feldor {

class PrepareIo {
 public:
  virtual ~PrepareIo() = default;

  // Opens the export: the file `name`, or standard input for "-". False,
  // with the reason in `error`, when it cannot be opened for reading.
  virtual bool openExport(std::string_view name, std::string& error) = 0;
  // Reads the export's next bytes into `into`: how many, 0 at its end, or
  // nothing on a failure, with the reason in `error`.
  virtual std::optional<std::size_t> readExport(std::span<char> into,
                                                std::string& error) = 0;
  // Whether standard output is the export itself (the same file), which a
  // shell's ">" has emptied before the program started.
  virtual bool outputIsExport() = 0;

  // Opens where the rewrite goes: standard output, or, with a file name, a
  // new temporary file in that file's folder, which `commit` puts in the
  // file's place.
  virtual bool openOutput(std::optional<std::string_view> file,
                          std::string& error) = 0;
  // False, with the reason in `error`, when not every byte was written.
  virtual bool write(std::string_view bytes, std::string& error) = 0;
  // Makes the output whole: the temporary file, on the disk, is renamed over
  // the file named, with that file's permissions. False with the reason
  // when it cannot be, and then nothing of the file named has changed.
  virtual bool commit(std::string& error) = 0;
  // Gives the output up: the temporary file is removed. Allocates nothing.
  virtual void abandon() noexcept = 0;

  // Writes to standard error, as far as it can. Allocates nothing.
  virtual void writeError(std::string_view bytes) noexcept = 0;
};

}  // namespace feldor
