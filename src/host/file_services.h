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
#include <string>
#include <string_view>
#include <utility>

namespace feldor {

using FileHandle = int;

struct OpenOutcome {
  OpenOutcome(int error = 0, FileHandle handle = -1,
              std::string openedName = {})
      : error(error), handle(handle), openedName(std::move(openedName)) {}

  int error;          // 0, or the errno of the failure
  FileHandle handle;  // valid only when error is 0
  // The name of the entry opened, or refused, when it is not the name asked
  // for (found in another letter case); empty otherwise.
  std::string openedName;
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

  // The same read, calling `pacing` now and then while it goes on, so that
  // the reader can do something of its own meanwhile, whether the input is
  // slow to come (a pipe, a terminal) or comes without end: after every host
  // read that brought bytes, and every interval while the read waits. An
  // empty `pacing` calls nothing. Services without a host to wait on read as
  // `read` does and never call it.
  virtual TransferOutcome readPaced(FileHandle handle, std::span<char> into,
                                    const std::function<void()>& /*pacing*/) {
    return read(handle, into);
  }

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

  // The path of the directory that names are looked up in, for telling the
  // user where a file was looked for; empty when it is not known.
  virtual std::string currentDirectory() { return {}; }
};

}  // namespace feldor
