// The file services over POSIX, relative to the current directory.
//
// A name is looked up as it stands first; when there is no such entry, the
// first entry of the current directory (in byte order of names) that equals
// it ignoring ASCII letter case is taken instead, so that "bookmark.htm" is
// found as "BOOKMARK.HTM" and an existing "feldor.htm" is the file replaced.
// Symbolic links are followed. Interrupted calls are retried. A regular
// file open for writing is held with an exclusive advisory lock (flock)
// until it is closed; one that another process holds does not open.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "host/file_services.h"

namespace feldor {

class PosixFileServices final : public FileServices {
 public:
  PosixFileServices();
  ~PosixFileServices() override;

  OpenOutcome openRead(std::string_view name) override;
  OpenOutcome openWrite(std::string_view name) override;
  OpenOutcome create(std::string_view name) override;
  TransferOutcome read(FileHandle handle, std::span<char> into) override;
  TransferOutcome write(FileHandle handle, std::string_view bytes) override;
  int cut(FileHandle handle) override;
  int close(FileHandle handle) override;
  std::string currentDirectory() override;
  bool sameFile(FileHandle first, FileHandle second) override;
  void whileWaiting(std::function<void()> hook) override {
    waitHook_ = std::move(hook);
  }

 private:
  // Waits until a read of `handle` will not block, calling the hook every
  // kWaitInterval meanwhile. The hook is also called after each read that
  // brings bytes from the host (each refill of a read-ahead).
  void awaitInput(FileHandle handle);

  std::function<void()> waitHook_;
  // Bytes read from a regular input file ahead of the channel's requests,
  // like a disk cache: fewer host calls, the same bytes, ends and failures.
  struct ReadAhead;
  std::map<FileHandle, std::unique_ptr<ReadAhead>> readAhead_;
};

}  // namespace feldor
