#include "host/posix/posix_prepare_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "host/posix/posix_signals.h"

namespace feldor {

namespace {

// The temporary file to remove should a signal end the run, kept where a
// signal handler can read it; empty when there is none.
std::array<char, 4096> temporaryToRemove{};

void removeTemporaryAndDie(int signal) {
  if (temporaryToRemove[0] != '\0') ::unlink(temporaryToRemove.data());
  // The handler was for this one signal: the default effect follows.
  std::raise(signal);
}

// Keeps `path` for the handlers of the signals that end a run, installed
// where the signal is not ignored; an empty path stops it being removed.
void removeOnSignal(const std::string& path) {
  static bool installed = false;
  if (path.size() >= temporaryToRemove.size()) return;
  std::memcpy(temporaryToRemove.data(), path.c_str(), path.size() + 1);
  if (installed || path.empty()) return;
  installed = true;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction given {};
    if (sigaction(signal, nullptr, &given) != 0 ||
        given.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

[[noreturn]] void endForLackOfMemory() {
  if (temporaryToRemove[0] != '\0') ::unlink(temporaryToRemove.data());
  writeAll(STDERR_FILENO, "feldor-prepare: out of memory\n");
  _exit(1);
}

std::string reasonOf(int error) {
  return std::strerror(error);
}

// `fd`, or a copy of it above the standard descriptors when it took the
// place of one that was closed (standard output closed by ">&-", say), so
// that what is written to standard output or error never reaches it.
int aboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

// The folder of `file` and its name in it.
std::pair<std::string, std::string> folderAndName(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {".", file};
  return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

}  // namespace

void endPrepareWhenMemoryRunsOut() {
  std::set_new_handler(endForLackOfMemory);
}

PosixPrepareIo::~PosixPrepareIo() {
  abandon();
  if (ownExport_) ::close(export_);
}

bool PosixPrepareIo::openExport(std::string_view name, std::string& error) {
  if (name == "-") {
    export_ = STDIN_FILENO;
    return true;
  }
  const std::string path(name);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  fd = aboveStandardDescriptors(fd);
  if (fd < 0) {
    error = reasonOf(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    error = reasonOf(EISDIR);
    return false;
  }
  export_ = fd;
  ownExport_ = true;
  return true;
}

std::optional<std::size_t> PosixPrepareIo::readExport(std::span<char> into,
                                                      std::string& error) {
  ssize_t got;
  do {
    got = ::read(export_, into.data(), into.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error = reasonOf(errno);
    return std::nullopt;
  }
  return static_cast<std::size_t>(got);
}

bool PosixPrepareIo::outputIsExport() {
  struct stat output {};
  struct stat exported {};
  return fstat(STDOUT_FILENO, &output) == 0 && fstat(export_, &exported) == 0 &&
         output.st_dev == exported.st_dev && output.st_ino == exported.st_ino;
}

bool PosixPrepareIo::openOutput(std::optional<std::string_view> file,
                                std::string& error) {
  if (!file) {
    output_ = STDOUT_FILENO;
    return true;
  }
  file_ = std::string(*file);
  struct stat status {};
  if (stat(file_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      error = reasonOf(EISDIR);
      return false;
    }
    mode_ = status.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
  }
  const auto [folder, name] = folderAndName(file_);
  temporary_ = folder + "/." + name + ".XXXXXX";
  const int made = mkostemp(temporary_.data(), O_CLOEXEC);
  const int fd = aboveStandardDescriptors(made);
  if (fd < 0) {
    error = reasonOf(errno);
    if (made >= 0) ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  removeOnSignal(temporary_);
  output_ = fd;
  if (fchmod(fd, mode_) != 0) {
    error = reasonOf(errno);
    abandon();
    return false;
  }
  return true;
}

bool PosixPrepareIo::write(std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(output_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = reasonOf(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

bool PosixPrepareIo::commit(std::string& error) {
  if (temporary_.empty()) return true;
  // On the disk before it takes the file's name, so that the name never
  // stands for a file that a crash could leave empty.
  int result;
  do {
    result = fsync(output_);
  } while (result != 0 && errno == EINTR);
  if (result != 0 || ::close(std::exchange(output_, -1)) != 0) {
    error = reasonOf(errno);
    abandon();
    return false;
  }
  if (std::rename(temporary_.c_str(), file_.c_str()) != 0) {
    error = reasonOf(errno);
    abandon();
    return false;
  }
  temporary_.clear();
  removeOnSignal(temporary_);
  const int folder = ::open(folderAndName(file_).first.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
  return true;
}

void PosixPrepareIo::abandon() noexcept {
  if (temporary_.empty()) return;
  if (output_ >= 0) ::close(output_);
  output_ = -1;
  ::unlink(temporary_.c_str());
  temporaryToRemove[0] = '\0';
  temporary_.clear();
}

void PosixPrepareIo::writeError(std::string_view bytes) noexcept {
  writeAll(STDERR_FILENO, bytes);
}

}  // namespace feldor
