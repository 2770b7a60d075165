// The few host file operations the text channels need. Every contact of the
// channels with the file system goes through this seam, so that tests can
// put an in-memory file system or a fault in its place.
//
// Each operation reports its outcome the host's way: 0 for success or an
// errno value. The channel layer turns those into RunErrors; nothing here
// raises one.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace feldor {

using FileHandle = int;

struct OpenOutcome {
  int error = 0;           // 0, or the errno of the failure
  FileHandle handle = -1;  // valid only when error is 0
};

struct TransferOutcome {
  int error = 0;          // 0, or the errno of the failure
  std::size_t count = 0;  // bytes read or accepted
};

class FileServices {
 public:
  virtual ~FileServices() = default;

  // Opens an existing file for reading, from its start.
  virtual OpenOutcome openRead(std::string_view name) = 0;

  // Opens an existing file for writing, at its start, leaving its contents
  // as they are. ENOENT when there is no such file; EWOULDBLOCK when
  // another program holds it open for writing.
  virtual OpenOutcome openWrite(std::string_view name) = 0;

  // Makes a new empty file of that name, writable, and opens it for
  // writing.
  virtual OpenOutcome create(std::string_view name) = 0;

  // Reads up to `into.size()` bytes; a count of 0 with no error is the end
  // of the file.
  virtual TransferOutcome read(FileHandle handle, std::span<char> into) = 0;

  // Hands the bytes to the file in one write. A count below the size with
  // no error means the host took only part of them.
  virtual TransferOutcome write(FileHandle handle, std::string_view bytes) = 0;

  // Cuts the file to zero length, while it is still at its start. Does
  // nothing where the handle names a device or a pipe.
  virtual int cut(FileHandle handle) = 0;

  // Closes the handle. It is gone afterwards whatever the outcome.
  virtual int close(FileHandle handle) = 0;

  // Whether two open handles reach the same file (the same device and
  // inode), whatever names they were opened by: a link, or the same name
  // twice. False when it cannot tell. Services in which each name is a
  // file of its own need not say.
  virtual bool sameFile(FileHandle /*first*/, FileHandle /*second*/) {
    return false;
  }

  // Gives something to call now and then while a read waits for input that
  // is slow to come (a pipe, a terminal), so that what the program has
  // shown so far reaches the screen meanwhile; an empty one calls nothing.
  // Services whose reads never wait ignore it.
  virtual void whileWaiting(std::function<void()> /*hook*/) {}
};

}  // namespace feldor
