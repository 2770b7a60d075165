#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/posix_host.h"

namespace feldor {

namespace {

// The mode asked for a created file; the process's umask takes its share.
constexpr mode_t kCreatedFileMode = 0666;

bool sameIgnoringAsciiCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    auto fold = [](char c) {
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    };
    if (fold(left[i]) != fold(right[i])) return false;
  }
  return true;
}

// The entry of the current directory that stands for `name` when no entry
// has exactly that name: the first, in byte order, that equals it ignoring
// ASCII letter case. Nothing when there is none, or when the directory
// cannot be read, and then `unread` says why.
std::optional<std::string> entryIgnoringCase(std::string_view name,
                                             HostFailure& unread) {
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  DIR* directory = opendir(".");
  if (directory == nullptr) {
    unread = hostFailureOf(errno);
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view entryName(entry->d_name);
    if (sameIgnoringAsciiCase(entryName, name) &&
        (!best || entryName < std::string_view(*best))) {
      best = std::string(entryName);
    }
  }
  closedir(directory);
  return best;
}

TransferOutcome readRetrying(int fd, char* into, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, into, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {hostFailureOf(errno), 0};
  return {{}, static_cast<std::size_t>(got)};
}

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes an exclusive lock of each kind on the whole file open on `fd`: the
// one flock() takes and a record lock owned by the open file (the kind
// fcntl() and lockf() take, which flock() does not see). False when another
// open file holds either; a kind the file system does not keep is passed
// over. Both go with the last close of the file.
bool lockWhole(int fd) {
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EWOULDBLOCK) return false;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  do {
    result = fcntl(fd, F_OFD_SETLK, &whole);
  } while (result != 0 && errno == EINTR);
  return result == 0 || (errno != EAGAIN && errno != EACCES);
}

// Opens `name` as it stands, or else its entry ignoring case.
OpenOutcome openResolved(std::string_view name, int flags) {
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    return {hostFailureOf(ENOENT), -1};
  }
  int fd = openRetrying(std::string(name), flags);
  std::string openedName;
  HostFailure unread;
  if (fd < 0 && errno == ENOENT) {
    if (auto entry = entryIgnoringCase(name, unread)) {
      fd = openRetrying(*entry, flags);
      openedName = std::move(*entry);
    } else {
      errno = ENOENT;
    }
  }
  if (fd < 0) {
    OpenOutcome refused(hostFailureOf(errno), -1, std::move(openedName));
    refused.lookupFailure = unread;
    return refused;
  }
  return {{}, fd, std::move(openedName)};
}

}  // namespace

HostFailure hostFailureOf(int errorNumber) {
  HostFailureKind kind = HostFailureKind::Other;
  switch (errorNumber) {
    case ENOENT:
      kind = HostFailureKind::NotFound;
      break;
    case ENOTDIR:
      kind = HostFailureKind::NotADirectory;
      break;
    case EACCES:
    case EPERM:
      kind = HostFailureKind::Denied;
      break;
    case EISDIR:
      kind = HostFailureKind::IsDirectory;
      break;
    case EBADF:
      kind = HostFailureKind::BadHandle;
      break;
    case EWOULDBLOCK:  // also EAGAIN
    case ETXTBSY:
      kind = HostFailureKind::Held;
      break;
    case EROFS:
      kind = HostFailureKind::ReadOnly;
      break;
    case ENOSPC:
    case EDQUOT:
      kind = HostFailureKind::NoSpace;
      break;
    case EFBIG:
      kind = HostFailureKind::TooLarge;
      break;
    case EIO:
      kind = HostFailureKind::DeviceFault;
      break;
    case ENXIO:
    case ENODEV:
      kind = HostFailureKind::DeviceGone;
      break;
    case ENOMEDIUM:
      kind = HostFailureKind::NoMedium;
      break;
    case EMEDIUMTYPE:
      kind = HostFailureKind::WrongMedium;
      break;
    case EMFILE:
    case ENFILE:
      kind = HostFailureKind::TooManyOpen;
      break;
    case ENAMETOOLONG:
      kind = HostFailureKind::NameTooLong;
      break;
    default:
      break;
  }
  // The words of the C library, which needs no memory for them.
  char words[HostReason::kRoom + 1];
  return {kind, HostReason(strerror_r(errorNumber, words, sizeof words))};
}

struct PosixFileServices::ReadAhead {
  static constexpr std::size_t kSize = 64 * 1024;
  std::vector<char> bytes = std::vector<char>(kSize);
  std::size_t start = 0;
  std::size_t end = 0;
};

PosixFileServices::PosixFileServices() = default;
PosixFileServices::~PosixFileServices() = default;

OpenOutcome PosixFileServices::openRead(std::string_view name) {
  OpenOutcome opened = openResolved(name, O_RDONLY);
  if (opened.failure.failed()) return opened;
  // Linux opens a directory for reading and fails only at the first read;
  // refuse it here, as an open that is denied.
  struct stat status {};
  const bool known = fstat(opened.handle, &status) == 0;
  if (known && S_ISDIR(status.st_mode)) {
    ::close(opened.handle);
    return {hostFailureOf(EISDIR), -1, std::move(opened.openedName)};
  }
  // Only a regular file is read ahead: a pipe or a device gives what it has.
  if (known && S_ISREG(status.st_mode)) {
    const auto index = static_cast<std::size_t>(opened.handle);
    if (index >= readAhead_.size()) readAhead_.resize(index + 1);
    readAhead_[index] = std::make_unique<ReadAhead>();
  }
  return opened;
}

OpenOutcome PosixFileServices::openWrite(std::string_view name) {
  OpenOutcome opened = openResolved(name, O_WRONLY);
  if (opened.failure.failed()) return opened;
  // A regular file is held with exclusive locks of both kinds for as long
  // as it is open, so that another run, or another program that locks the
  // file either way, is refused here (Held) instead of having its
  // bytes cut. Where the file system keeps no locks of a kind the file is
  // written without one; a file whose kind cannot be told is written
  // without them, and the outcome says why.
  struct stat status {};
  if (fstat(opened.handle, &status) != 0) {
    opened.lockFailure = hostFailureOf(errno);
    return opened;
  }
  if (!S_ISREG(status.st_mode)) return opened;
  if (!lockWhole(opened.handle)) {
    ::close(opened.handle);
    return {hostFailureOf(EWOULDBLOCK), -1};
  }
  return opened;
}

OpenOutcome PosixFileServices::create(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    return {hostFailureOf(ENOENT), -1};
  }
  // No O_TRUNC: a file that appeared meanwhile keeps its contents until the
  // first write-out cuts it, as any existing output file does.
  const int fd =
      openRetrying(std::string(name), O_WRONLY | O_CREAT, kCreatedFileMode);
  if (fd < 0) return {hostFailureOf(errno), -1};
  return {{}, fd};
}

TransferOutcome PosixFileServices::read(FileHandle handle,
                                        std::span<char> into) {
  return readPaced(handle, into, {});
}

TransferOutcome PosixFileServices::readPaced(
    FileHandle handle, std::span<char> into,
    const std::function<void()>& pacing) {
  ReadAhead* const found = readAheadOf(handle);
  if (found == nullptr) {
    awaitInput(handle, pacing);
    const TransferOutcome got = readRetrying(handle, into.data(), into.size());
    if (got.count > 0 && pacing) pacing();
    return got;
  }
  ReadAhead& ahead = *found;
  if (ahead.start == ahead.end) {
    const TransferOutcome got =
        readRetrying(handle, ahead.bytes.data(), ahead.bytes.size());
    // A failure is left to a read of the size asked for, so that it comes
    // exactly where it would without reading ahead; an end of file is not
    // kept, so that a file that grows is read on.
    if (got.failure.failed()) {
      return readRetrying(handle, into.data(), into.size());
    }
    if (got.count == 0) return got;
    ahead.start = 0;
    ahead.end = got.count;
    if (pacing) pacing();
  }
  const std::size_t served = std::min(into.size(), ahead.end - ahead.start);
  std::memcpy(into.data(), ahead.bytes.data() + ahead.start, served);
  ahead.start += served;
  if (served == into.size()) return {{}, served};
  // The read ahead stopped short of a whole block: the rest of the block
  // comes from the file now, as it would have in one read; a failure or
  // the end shows at the next read.
  const TransferOutcome rest =
      readRetrying(handle, into.data() + served, into.size() - served);
  return {{}, served + (rest.failure.failed() ? 0 : rest.count)};
}

TransferOutcome PosixFileServices::write(FileHandle handle,
                                         std::string_view bytes) {
  // One write of the host; a block of 512 bytes goes to a pipe whole, and a
  // regular file takes less only when it has no more room.
  ssize_t put;
  do {
    put = ::write(handle, bytes.data(), bytes.size());
  } while (put < 0 && errno == EINTR);
  if (put < 0) return {hostFailureOf(errno), 0};
  return {{}, static_cast<std::size_t>(put)};
}

void PosixFileServices::awaitInput(FileHandle handle,
                                   const std::function<void()>& pacing) {
  if (!pacing) return;
  constexpr int kWaitIntervalMilliseconds = 100;
  pollfd ready{handle, POLLIN, 0};
  while (true) {
    const int result = poll(&ready, 1, kWaitIntervalMilliseconds);
    if (result > 0) return;
    if (result < 0 && errno != EINTR) return;  // the read will tell
    if (result == 0) pacing();
  }
}

HostFailure PosixFileServices::cut(FileHandle handle) {
  struct stat status;
  if (fstat(handle, &status) != 0) return hostFailureOf(errno);
  // A device or a pipe has nothing to cut.
  if (!S_ISREG(status.st_mode)) return {};
  int result;
  do {
    result = ftruncate(handle, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return hostFailureOf(errno);
  return {};
}

bool PosixFileServices::isFile(std::string_view name) {
  struct stat status {};
  return stat(std::string(name).c_str(), &status) == 0 &&
         S_ISREG(status.st_mode);
}

std::string PosixFileServices::currentDirectory() {
  std::vector<char> path(256);
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  return path.data();
}

HostFailure PosixFileServices::close(FileHandle handle) {
  if (readAheadOf(handle) != nullptr) {
    readAhead_[static_cast<std::size_t>(handle)].reset();
  }
  // On Linux the handle is gone even when close reports EINTR, so it is not
  // retried (a retry could close a handle opened meanwhile).
  if (::close(handle) == 0 || errno == EINTR) return {};
  return hostFailureOf(errno);
}

bool PosixFileServices::sameFile(FileHandle first, FileHandle second) {
  struct stat one {};
  struct stat other {};
  if (fstat(first, &one) != 0 || fstat(second, &other) != 0) return false;
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::optional<FileStamp> PosixFileServices::stamp(FileHandle handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  return FileStamp{
      static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond +
          status.st_mtim.tv_nsec};
}

}  // namespace feldor
