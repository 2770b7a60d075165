// The wrappers of support/posix/system_faults.h. Built twice: into the test
// program, where systemFaults() sets the plans, and as the preloaded
// library (FELDOR_SYSTEM_FAULTS_PRELOAD), where the environment does.
//
// The wrappers allocate nothing and take no lock: the signal handlers of
// the program under test call write() and tcsetattr() too.
#ifndef FELDOR_SYSTEM_FAULTS_PRELOAD
#include "support/posix/system_faults.h"
#endif

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace feldor::testing_support {

namespace {

constexpr std::size_t kMaxPlans = 32;
constexpr std::size_t kNameRoom = 48;

struct Plan {
  char name[kNameRoom] = {};
  unsigned long nth = 0;
  bool onward = false;
  int error = 0;
  // For read: the size the file read is cut to before the call, by another
  // program as it were; -1 for a failure.
  long long cutTo = -1;
  std::atomic<unsigned long> seen{0};
};

Plan plans[kMaxPlans];
std::atomic<std::size_t> planCount{0};

// Whether calls are counted now: in the test program always, in a child
// only while its main runs.
std::atomic<bool> counting{
#ifdef FELDOR_SYSTEM_FAULTS_PRELOAD
    false
#else
    true
#endif
};

// Whether `planName` is `call`, or `call:detail`.
bool names(const char* planName, const char* call, const char* detail) {
  const std::size_t length = std::strlen(call);
  if (std::strncmp(planName, call, length) != 0) return false;
  if (planName[length] == '\0') return true;
  return detail != nullptr && planName[length] == ':' &&
         std::strcmp(planName + length + 1, detail) == 0;
}

// The errno this call of `call` is to fail with, or 0; every plan that
// names the call counts it. A plan that cuts the file instead gives the
// size in `cutTo`, when the call can cut (else it is passed over).
int faultOf(const char* call, const char* detail = nullptr,
            long long* cutTo = nullptr) {
  if (!counting.load(std::memory_order_relaxed)) return 0;
  int error = 0;
  const std::size_t count = planCount.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    Plan& plan = plans[i];
    if (!names(plan.name, call, detail)) continue;
    const unsigned long seen = ++plan.seen;
    const bool due = seen == plan.nth || (plan.onward && seen > plan.nth);
    if (due && plan.cutTo >= 0) {
      if (cutTo != nullptr) *cutTo = plan.cutTo;
    } else if (error == 0 && due) {
      error = plan.error;
    }
  }
  return error;
}

bool addPlan(std::string_view call, unsigned long nth, int error, bool onward,
             long long cutTo = -1) {
  const std::size_t index = planCount.load(std::memory_order_relaxed);
  if (index == kMaxPlans || call.empty() || call.size() >= kNameRoom ||
      nth == 0) {
    return false;
  }
  Plan& plan = plans[index];
  std::memcpy(plan.name, call.data(), call.size());
  plan.name[call.size()] = '\0';
  plan.nth = nth;
  plan.onward = onward;
  plan.error = error;
  plan.cutTo = cutTo;
  plan.seen.store(0);
  planCount.store(index + 1, std::memory_order_release);
  return true;
}

// The C library's function of that name, looked up once.
void* nextFunction(const char* name, std::atomic<void*>& slot) {
  void* found = slot.load(std::memory_order_relaxed);
  if (found == nullptr) {
    found = dlsym(RTLD_NEXT, name);
    slot.store(found, std::memory_order_relaxed);
  }
  return found;
}

template <typename Function>
Function* next(const char* name, std::atomic<void*>& slot) {
  return reinterpret_cast<Function*>(nextFunction(name, slot));
}

#define FELDOR_NEXT(type, name)              \
  ([] {                                      \
    static std::atomic<void*> slot{nullptr}; \
    return next<type>(name, slot);           \
  }())

// The names a plan gives the requests of fcntl and ioctl.
struct Request {
  unsigned long value;
  const char* name;
};

constexpr Request kFcntlRequests[] = {
    {F_DUPFD, "F_DUPFD"},         {F_DUPFD_CLOEXEC, "F_DUPFD_CLOEXEC"},
    {F_GETFD, "F_GETFD"},         {F_SETFD, "F_SETFD"},
    {F_GETFL, "F_GETFL"},         {F_SETFL, "F_SETFL"},
    {F_GETLK, "F_GETLK"},         {F_SETLK, "F_SETLK"},
    {F_SETLKW, "F_SETLKW"},       {F_OFD_GETLK, "F_OFD_GETLK"},
    {F_OFD_SETLK, "F_OFD_SETLK"}, {F_OFD_SETLKW, "F_OFD_SETLKW"},
};

constexpr Request kIoctlRequests[] = {
    {TCGETS, "TCGETS"},         {TCSETS, "TCSETS"},
    {TCSETSW, "TCSETSW"},       {TCSETSF, "TCSETSF"},
    {TCFLSH, "TCFLSH"},         {TIOCGWINSZ, "TIOCGWINSZ"},
    {TIOCSWINSZ, "TIOCSWINSZ"}, {FIONREAD, "FIONREAD"},
    {TIOCGPGRP, "TIOCGPGRP"},   {TIOCSPGRP, "TIOCSPGRP"},
    {TIOCSTI, "TIOCSTI"},       {TIOCGSID, "TIOCGSID"},
};

template <std::size_t N>
const char* requestName(const Request (&table)[N], unsigned long value) {
  for (const Request& request : table) {
    if (request.value == value) return request.name;
  }
  return nullptr;
}

#ifdef FELDOR_SYSTEM_FAULTS_PRELOAD

// The errno names a plan in the environment may use, or a number.
struct ErrorName {
  const char* name;
  int value;
};

constexpr ErrorName kErrorNames[] = {
    {"EPERM", EPERM},           {"ENOENT", ENOENT},
    {"EINTR", EINTR},           {"EIO", EIO},
    {"ENXIO", ENXIO},           {"EBADF", EBADF},
    {"EAGAIN", EAGAIN},         {"EWOULDBLOCK", EWOULDBLOCK},
    {"ENOMEM", ENOMEM},         {"EACCES", EACCES},
    {"EBUSY", EBUSY},           {"EEXIST", EEXIST},
    {"ENODEV", ENODEV},         {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},         {"EINVAL", EINVAL},
    {"ENFILE", ENFILE},         {"EMFILE", EMFILE},
    {"ENOTTY", ENOTTY},         {"ETXTBSY", ETXTBSY},
    {"EFBIG", EFBIG},           {"ENOSPC", ENOSPC},
    {"EROFS", EROFS},           {"EPIPE", EPIPE},
    {"ERANGE", ERANGE},         {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOLCK", ENOLCK},         {"ENOSYS", ENOSYS},
    {"EOPNOTSUPP", EOPNOTSUPP}, {"EDQUOT", EDQUOT},
    {"ENOMEDIUM", ENOMEDIUM},   {"EMEDIUMTYPE", EMEDIUMTYPE},
};

[[noreturn]] void refusePlan(const char* plan) {
  constexpr char kWords[] = "feldor_system_faults: cannot read the plan: ";
  ::write(STDERR_FILENO, kWords, sizeof kWords - 1);
  ::write(STDERR_FILENO, plan, std::strlen(plan));
  ::write(STDERR_FILENO, "\n", 1);
  _exit(125);
}

// One entry, "CALL:N:ERRNO" or "CALL:N+:ERRNO", where CALL may hold a
// colon of its own ("ioctl:TIOCGWINSZ").
bool addEntry(std::string_view entry) {
  const std::size_t last = entry.rfind(':');
  if (last == std::string_view::npos || last == 0) return false;
  const std::size_t middle = entry.rfind(':', last - 1);
  if (middle == std::string_view::npos) return false;
  const std::string_view call = entry.substr(0, middle);
  std::string_view count = entry.substr(middle + 1, last - middle - 1);
  const std::string_view errorText = entry.substr(last + 1);
  const bool onward = !count.empty() && count.back() == '+';
  if (onward) count.remove_suffix(1);
  if (count.empty() || count.size() > 9) return false;
  unsigned long nth = 0;
  for (const char digit : count) {
    if (digit < '0' || digit > '9') return false;
    nth = nth * 10 + static_cast<unsigned long>(digit - '0');
  }
  // "cut=SIZE": the file is cut to SIZE bytes before the call.
  if (errorText.starts_with("cut=")) {
    const std::string_view size = errorText.substr(4);
    if (size.empty() || size.size() > 12) return false;
    long long cutTo = 0;
    for (const char digit : size) {
      if (digit < '0' || digit > '9') return false;
      cutTo = cutTo * 10 + (digit - '0');
    }
    return addPlan(call, nth, 0, onward, cutTo);
  }
  int error = 0;
  for (const ErrorName& known : kErrorNames) {
    if (errorText == known.name) error = known.value;
  }
  if (error == 0) {
    if (errorText.empty() || errorText.size() > 4) return false;
    for (const char digit : errorText) {
      if (digit < '0' || digit > '9') return false;
      error = error * 10 + (digit - '0');
    }
  }
  return addPlan(call, nth, error, onward);
}

__attribute__((constructor)) void readPlanFromEnvironment() {
  const char* plan = std::getenv("FELDOR_SYSTEM_FAULTS");
  if (plan == nullptr) return;
  std::string_view rest(plan);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view entry = rest.substr(0, comma);
    if (!entry.empty() && !addEntry(entry)) refusePlan(plan);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

using MainFunction = int(int, char**, char**);
MainFunction* programMain = nullptr;

// Whether the plan applies to this program: FELDOR_SYSTEM_FAULTS_PROGRAM,
// when set, names the only program (by the last part of its argv[0]) whose
// calls fail, so that a shell that starts it is left alone.
bool planApplies(int argc, char** argv) {
  const char* only = std::getenv("FELDOR_SYSTEM_FAULTS_PROGRAM");
  if (only == nullptr) return true;
  if (argc < 1 || argv[0] == nullptr) return false;
  const char* slash = std::strrchr(argv[0], '/');
  return std::strcmp(slash != nullptr ? slash + 1 : argv[0], only) == 0;
}

int countingMain(int argc, char** argv, char** envp) {
  counting.store(planApplies(argc, argv));
  const int status = programMain(argc, argv, envp);
  counting.store(false);
  return status;
}

#endif

}  // namespace

#ifndef FELDOR_SYSTEM_FAULTS_PRELOAD

void SystemFaults::plan(std::string_view call, int nth, int error,
                        bool onward) {
  if (!addPlan(call, static_cast<unsigned long>(nth), error, onward)) {
    ADD_FAILURE() << "cannot plan " << call << ":" << nth;
  }
}

void SystemFaults::clear() {
  planCount.store(0);
}

int SystemFaults::counted(std::string_view call) const {
  unsigned long most = 0;
  const std::size_t count = planCount.load();
  for (std::size_t i = 0; i < count; ++i) {
    if (call == plans[i].name) most = std::max(most, plans[i].seen.load());
  }
  return static_cast<int>(most);
}

SystemFaults& systemFaults() {
  static SystemFaults faults;
  return faults;
}

#endif

}  // namespace feldor::testing_support

// The wrappers, in front of the C library's functions of the same names.

using feldor::testing_support::faultOf;
using feldor::testing_support::kFcntlRequests;
using feldor::testing_support::kIoctlRequests;
using feldor::testing_support::next;
using feldor::testing_support::requestName;

namespace {

// Fails the call when planned: errno set, and `failed` returned.
template <typename Result>
bool planned(const char* call, Result& result, Result failed,
             const char* detail = nullptr) {
  const int error = faultOf(call, detail);
  if (error == 0) return false;
  errno = error;
  result = failed;
  return true;
}

// Cuts the file open on `fd` to `size` bytes through its name in /proc, as
// another program that has it open for writing would.
void cutFileOf(int fd, long long size) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  (void)!::truncate(path, static_cast<off_t>(size));
}

// The mode argument of open, present when the flags create a file.
mode_t modeOf(int flags, va_list arguments) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(arguments, unsigned int));
  }
  return 0;
}

}  // namespace

extern "C" {

// open and open64, openat and openat64, fcntl and fcntl64 are the same
// call to a plan; each is passed on to its own name in the C library.
#define FELDOR_DEFINE_OPEN(function, call)                                 \
  int function(const char* path, int flags, ...) {                         \
    va_list arguments;                                                     \
    va_start(arguments, flags);                                            \
    const mode_t mode = modeOf(flags, arguments);                          \
    va_end(arguments);                                                     \
    int result;                                                            \
    if (planned(call, result, -1)) return result;                          \
    return FELDOR_NEXT(int(const char*, int, ...), #function)(path, flags, \
                                                              mode);       \
  }
#define FELDOR_DEFINE_OPENAT(function, call)                        \
  int function(int directory, const char* path, int flags, ...) {   \
    va_list arguments;                                              \
    va_start(arguments, flags);                                     \
    const mode_t mode = modeOf(flags, arguments);                   \
    va_end(arguments);                                              \
    int result;                                                     \
    if (planned(call, result, -1)) return result;                   \
    return FELDOR_NEXT(int(int, const char*, int, ...), #function)( \
        directory, path, flags, mode);                              \
  }
#define FELDOR_DEFINE_FCNTL(function)                                         \
  int function(int fd, int command, ...) {                                    \
    va_list arguments;                                                        \
    va_start(arguments, command);                                             \
    void* const argument = va_arg(arguments, void*);                          \
    va_end(arguments);                                                        \
    int result;                                                               \
    if (planned(                                                              \
            "fcntl", result, -1,                                              \
            requestName(kFcntlRequests, static_cast<unsigned>(command)))) {   \
      return result;                                                          \
    }                                                                         \
    return FELDOR_NEXT(int(int, int, ...), #function)(fd, command, argument); \
  }

FELDOR_DEFINE_OPEN(open, "open")
FELDOR_DEFINE_OPEN(open64, "open")
FELDOR_DEFINE_OPENAT(openat, "openat")
FELDOR_DEFINE_OPENAT(openat64, "openat")

int close(int fd) {
  const int closed = FELDOR_NEXT(int(int), "close")(fd);
  int result;
  if (planned("close", result, -1)) return result;
  return closed;
}

ssize_t read(int fd, void* into, size_t size) {
  long long cutTo = -1;
  if (const int error = faultOf("read", nullptr, &cutTo); error != 0) {
    errno = error;
    return -1;
  }
  if (cutTo >= 0) cutFileOf(fd, cutTo);
  return FELDOR_NEXT(ssize_t(int, void*, size_t), "read")(fd, into, size);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  ssize_t result;
  if (planned("write", result, ssize_t{-1})) return result;
  return FELDOR_NEXT(ssize_t(int, const void*, size_t), "write")(fd, bytes,
                                                                 size);
}

int fstat(int fd, struct stat* status) noexcept {
  int result;
  if (planned("fstat", result, -1)) return result;
  return FELDOR_NEXT(int(int, struct stat*), "fstat")(fd, status);
}

int fstat64(int fd, struct stat64* status) noexcept {
  int result;
  if (planned("fstat", result, -1)) return result;
  return FELDOR_NEXT(int(int, struct stat64*), "fstat64")(fd, status);
}

int __fxstat(int version, int fd, struct stat* status) noexcept {
  int result;
  if (planned("fstat", result, -1)) return result;
  return FELDOR_NEXT(int(int, int, struct stat*), "__fxstat")(version, fd,
                                                              status);
}

int __fxstat64(int version, int fd, struct stat64* status) noexcept {
  int result;
  if (planned("fstat", result, -1)) return result;
  return FELDOR_NEXT(int(int, int, struct stat64*), "__fxstat64")(version, fd,
                                                                  status);
}

int stat(const char* path, struct stat* status) noexcept {
  int result;
  if (planned("stat", result, -1)) return result;
  return FELDOR_NEXT(int(const char*, struct stat*), "stat")(path, status);
}

int stat64(const char* path, struct stat64* status) noexcept {
  int result;
  if (planned("stat", result, -1)) return result;
  return FELDOR_NEXT(int(const char*, struct stat64*), "stat64")(path, status);
}

int ftruncate(int fd, off_t length) noexcept {
  int result;
  if (planned("ftruncate", result, -1)) return result;
  return FELDOR_NEXT(int(int, off_t), "ftruncate")(fd, length);
}

int ftruncate64(int fd, off64_t length) noexcept {
  int result;
  if (planned("ftruncate", result, -1)) return result;
  return FELDOR_NEXT(int(int, off64_t), "ftruncate64")(fd, length);
}

char* getcwd(char* into, size_t size) noexcept {
  char* result;
  if (planned("getcwd", result, static_cast<char*>(nullptr))) return result;
  return FELDOR_NEXT(char*(char*, size_t), "getcwd")(into, size);
}

int flock(int fd, int operation) noexcept {
  int result;
  if (planned("flock", result, -1)) return result;
  return FELDOR_NEXT(int(int, int), "flock")(fd, operation);
}

FELDOR_DEFINE_FCNTL(fcntl)
FELDOR_DEFINE_FCNTL(fcntl64)

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* const argument = va_arg(arguments, void*);
  va_end(arguments);
  int result;
  if (planned("ioctl", result, -1, requestName(kIoctlRequests, request))) {
    return result;
  }
  return FELDOR_NEXT(int(int, unsigned long, ...), "ioctl")(fd, request,
                                                            argument);
}

int tcgetattr(int fd, struct termios* mode) noexcept {
  int result;
  if (planned("tcgetattr", result, -1)) return result;
  return FELDOR_NEXT(int(int, struct termios*), "tcgetattr")(fd, mode);
}

int tcsetattr(int fd, int when, const struct termios* mode) noexcept {
  int result;
  if (planned("tcsetattr", result, -1)) return result;
  return FELDOR_NEXT(int(int, int, const struct termios*), "tcsetattr")(
      fd, when, mode);
}

int tcflush(int fd, int queue) noexcept {
  int result;
  if (planned("tcflush", result, -1)) return result;
  return FELDOR_NEXT(int(int, int), "tcflush")(fd, queue);
}

pid_t tcgetpgrp(int fd) noexcept {
  pid_t result;
  if (planned("tcgetpgrp", result, pid_t{-1})) return result;
  return FELDOR_NEXT(pid_t(int), "tcgetpgrp")(fd);
}

char* ttyname(int fd) noexcept {
  char* result;
  if (planned("ttyname", result, static_cast<char*>(nullptr))) return result;
  return FELDOR_NEXT(char*(int), "ttyname")(fd);
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
  int result;
  if (planned("poll", result, -1)) return result;
  return FELDOR_NEXT(int(struct pollfd*, nfds_t, int), "poll")(fds, count,
                                                               timeout);
}

int nanosleep(const struct timespec* duration, struct timespec* left) {
  int result;
  if (planned("nanosleep", result, -1)) {
    // Interrupted before any of it passed.
    if (left != nullptr && duration != nullptr) *left = *duration;
    return result;
  }
  return FELDOR_NEXT(int(const struct timespec*, struct timespec*),
                     "nanosleep")(duration, left);
}

DIR* opendir(const char* path) {
  DIR* result;
  if (planned("opendir", result, static_cast<DIR*>(nullptr))) return result;
  return FELDOR_NEXT(DIR * (const char*), "opendir")(path);
}

#if defined(FELDOR_SYSTEM_FAULTS_PRELOAD) && \
    !defined(FELDOR_SYSTEM_FAULTS_NO_MALLOC)
// malloc, in a child only (in the test program it would stand in front of
// the sanitizer's own). A plan may name the size asked for, as in
// "malloc:65536", to fail the n-th allocation of exactly that size. The
// C library's malloc is looked up on the first call; an allocation that
// the look-up makes meanwhile comes from a little room of this library's
// own, which is never given back.
namespace {

alignas(std::max_align_t) char lookUpRoom[4096];
std::size_t lookUpRoomUsed = 0;
thread_local bool lookingUp = false;

// The decimal digits of `value` in `into`, closed with a null.
void decimal(std::size_t value, char (&into)[24]) {
  char reversed[24];
  std::size_t length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < length; ++i) {
    into[i] = reversed[length - 1 - i];
  }
  into[length] = '\0';
}

}  // namespace

void* malloc(size_t size) {
  static std::atomic<void*> slot{nullptr};
  if (slot.load(std::memory_order_relaxed) == nullptr) {
    if (lookingUp) {
      const std::size_t rounded = (size + alignof(std::max_align_t) - 1) &
                                  ~(alignof(std::max_align_t) - 1);
      if (rounded > sizeof lookUpRoom - lookUpRoomUsed) return nullptr;
      void* const room = lookUpRoom + lookUpRoomUsed;
      lookUpRoomUsed += rounded;
      return room;
    }
    lookingUp = true;
    slot.store(dlsym(RTLD_NEXT, "malloc"), std::memory_order_relaxed);
    lookingUp = false;
  }
  char sizeText[24];
  decimal(size, sizeText);
  void* result;
  if (planned("malloc", result, static_cast<void*>(nullptr), sizeText)) {
    return result;
  }
  return next<void*(size_t)>("malloc", slot)(size);
}

// Room of the look-up is never given back.
void free(void* pointer) {
  if (pointer >= static_cast<void*>(lookUpRoom) &&
      pointer < static_cast<void*>(lookUpRoom + sizeof lookUpRoom)) {
    return;
  }
  FELDOR_NEXT(void(void*), "free")(pointer);
}
#endif

#ifdef FELDOR_SYSTEM_FAULTS_PRELOAD
// The program's start: its main is wrapped, so that calls are counted from
// main's first line to its last.
int __libc_start_main(feldor::testing_support::MainFunction* main, int argc,
                      char** argv, void (*init)(), void (*fini)(),
                      void (*loaderFini)(), void* stackEnd) {
  feldor::testing_support::programMain = main;
  return FELDOR_NEXT(int(feldor::testing_support::MainFunction*, int, char**,
                         void (*)(), void (*)(), void (*)(), void*),
                     "__libc_start_main")(feldor::testing_support::countingMain,
                                          argc, argv, init, fini, loaderFini,
                                          stackEnd);
}
#endif

}  // extern "C"
