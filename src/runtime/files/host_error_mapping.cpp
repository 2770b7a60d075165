/*
 * Turns a failed host call into a run error number in two stages. Errno values that mean the same
 * everywhere are settled first, and only the rest are judged by the operation that failed.
 * Write-outs enter through writeOutError, which looks at the byte counts before the errno.
 */
#include "runtime/files/host_error_mapping.h"

#include <cerrno>

#include "runtime/run/run_error.h"

namespace feldor {

namespace {

// Failures that mean the same in every operation: the file held by another
// program or on a write-protected disk, and failures of the device itself.
int anyOperationError(int hostError) {
  switch (hostError) {
    case ETXTBSY:
    case EWOULDBLOCK:
    case EROFS:
      return kPermissionDenied;
    case EIO:
      return kDeviceIoError;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case ENOMEDIUM:
      return kDiskNotReady;
    case EMEDIUMTYPE:
      return kDiskMediaError;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return kPathFileAccessError;
    default:
      // 0 means no shared meaning, and sends runErrorForHost on to its switch by operation.
      return 0;
  }
}

}  // namespace

int runErrorForHost(HostOperation operation, int hostError) {
  if (const int common = anyOperationError(hostError); common != 0) {
    return common;
  }
  switch (operation) {
    case HostOperation::OpenRead:
      // ENOENT ends here as kFileNotFound, but the same errno under OpenWrite gives kTooManyFiles.
      return kFileNotFound;
    case HostOperation::OpenWrite:
      return kTooManyFiles;
    case HostOperation::Create:
      return hostError == ENOENT || hostError == ENOTDIR ? kFileNotFound
                                                         : kTooManyFiles;
    case HostOperation::Read:
      return kDeviceIoError;
    case HostOperation::WriteOut:
      return hostError == ENOSPC || hostError == EDQUOT || hostError == EFBIG
                 ? kDiskFull
                 : kDeviceIoError;
    case HostOperation::Close:
      return hostError == ENOSPC || hostError == EDQUOT ? kDiskFull
                                                        : kDeviceIoError;
  }
  // Reached only when the value is none of the enumerators.
  return kDeviceIoError;
}

int writeOutError(int hostError, std::size_t accepted, std::size_t given) {
  if (accepted >= given) return 0;
  // With 200 of 512 bytes accepted the result is kDiskFull, even if hostError is EIO; the errno
  // counts only when nothing was accepted.
  if (accepted > 0 || hostError == 0) return kDiskFull;
  return runErrorForHost(HostOperation::WriteOut, hostError);
}

bool writeOutClosesChannel(int runError) {
  return runError == kDiskFull;
}

}  // namespace feldor
