// The least work a conversion of BOOKMARK.HTM into FELDOR.HTM can do while
// the output page goes out in 512-byte blocks: read the input in 64 KiB
// blocks, find every CR in it with memchr, and write as many bytes as the
// real conversion writes, to FELDOR.HTM in 512-byte writes and to standard
// output in 16 KiB writes. The writes are spread over the input as it is
// read, in proportion to the bytes read so far.
//
//   io_floor PAGE_BYTES CONSOLE_BYTES [INPUT]
//
// PAGE_BYTES and CONSOLE_BYTES are the sizes of a real run's FELDOR.HTM and
// standard output; INPUT defaults to BOOKMARK.HTM.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::size_t kPageWrite = 512;
constexpr std::size_t kConsoleWrite = 16 * 1024;

// Where the number of CRs found goes: the compiler must assume it is read,
// so the scan is not optimised away.
volatile long long linesSeen;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "io_floor: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

long long count(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0) {
    std::fprintf(stderr, "io_floor: not a byte count: %s\n", text);
    std::exit(2);
  }
  return value;
}

// Writes to `fd` in writes of `size` bytes until `done` reaches `goal`; the
// last write may be shorter only when `goal` is the total.
class Writer {
 public:
  Writer(int fd, std::size_t size, long long total)
      : fd_(fd), size_(size), total_(total), bytes_(size, 'x') {}

  void upTo(long long goal) {
    while (goal - done_ >= static_cast<long long>(size_) ||
           (goal == total_ && done_ < goal)) {
      const auto length = static_cast<std::size_t>(
          std::min<long long>(static_cast<long long>(size_), goal - done_));
      const ssize_t wrote = ::write(fd_, bytes_.data(), length);
      if (wrote < 0) fail("write");
      done_ += wrote;
    }
  }

  long long total() const { return total_; }

 private:
  int fd_;
  std::size_t size_;
  long long total_;
  long long done_ = 0;
  std::vector<char> bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s PAGE_BYTES CONSOLE_BYTES [INPUT]\n",
                 argv[0]);
    return 2;
  }
  const long long pageBytes = count(argv[1]);
  const long long consoleBytes = count(argv[2]);
  const char* inputName = argc == 4 ? argv[3] : "BOOKMARK.HTM";

  const int input = ::open(inputName, O_RDONLY | O_CLOEXEC);
  if (input < 0) fail(inputName);
  struct stat status {};
  if (::fstat(input, &status) != 0) fail(inputName);
  const long long inputBytes = status.st_size;
  const int page =
      ::open("FELDOR.HTM", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (page < 0) fail("FELDOR.HTM");

  Writer pageWriter(page, kPageWrite, pageBytes);
  Writer consoleWriter(STDOUT_FILENO, kConsoleWrite, consoleBytes);
  std::vector<char> block(kReadSize);
  long long read = 0;
  long long lines = 0;
  for (;;) {
    const ssize_t got = ::read(input, block.data(), block.size());
    if (got < 0) fail(inputName);
    if (got == 0) break;
    const char* at = block.data();
    const char* const end = at + got;
    while (const void* cr = std::memchr(at, '\r', end - at)) {
      ++lines;
      at = static_cast<const char*>(cr) + 1;
    }
    read += got;
    if (read < inputBytes) {
      pageWriter.upTo(pageBytes * read / inputBytes);
      consoleWriter.upTo(consoleBytes * read / inputBytes);
    }
  }
  pageWriter.upTo(pageBytes);
  consoleWriter.upTo(consoleBytes);
  if (::close(page) != 0) fail("FELDOR.HTM");
  ::close(input);
  linesSeen = lines;
  return 0;
}
