// The file services over POSIX, relative to the current directory.
//
// A name is looked up as it stands first; when there is no such entry, the
// first entry of the current directory (in byte order of names) that equals
// it ignoring ASCII letter case is taken instead, so that "bookmark.htm" is
// found as "BOOKMARK.HTM" and an existing "feldor.htm" is the file replaced.
// Symbolic links are followed. Interrupted calls are retried.
#pragma once

#include "runtime/file_services.h"

namespace feldor {

class PosixFileServices final : public FileServices {
 public:
  OpenOutcome openRead(std::string_view name) override;
  OpenOutcome openWrite(std::string_view name) override;
  OpenOutcome create(std::string_view name) override;
  TransferOutcome read(FileHandle handle, std::span<char> into) override;
  TransferOutcome write(FileHandle handle, std::string_view bytes) override;
  int cut(FileHandle handle) override;
  int close(FileHandle handle) override;
};

}  // namespace feldor
