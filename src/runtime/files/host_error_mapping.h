// Which RunError a failed host file operation becomes. The answer depends on
// the operation as well as on the host's errno: a missing file is "File not
// found" when reading but "Too many files" never, a full disk is "Disk full"
// only when writing or closing, and so on.
#pragma once

#include <cstddef>

namespace feldor {

enum class HostOperation {
  OpenRead,   // opening the input file
  OpenWrite,  // opening an existing output file, or again after creating it
  Create,     // creating a missing output file
  Read,       // filling an input buffer
  WriteOut,   // cutting or writing an output buffer
  Close,      // closing a handle
};

// The error number for `hostError` (an errno value, not 0) in `operation`.
// A write-out that took only part of its bytes is `writeOutError`'s case.
int runErrorForHost(HostOperation operation, int hostError);

// The error number for a write-out that was given `given` bytes and took
// `accepted` of them with outcome `hostError`, or 0 when it took them all.
// Fewer bytes taken than given is a full disk, as are ENOSPC, EDQUOT and
// EFBIG with none taken.
int writeOutError(int hostError, std::size_t accepted, std::size_t given);

// Whether the error leaves the output channel closed and released: a full
// disk during a write-out does; every other write-out failure leaves the
// channel open.
bool writeOutClosesChannel(int runError);

}  // namespace feldor
