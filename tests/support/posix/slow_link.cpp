// A slow link between a terminal and a program, as a remote login over a
// slow network is: the program runs on a pseudo terminal of its own, and
// every byte between the two terminals, either way, arrives DELAY_MS after
// it was sent, in order. A change of the outer window's size reaches the
// inner one the same way, in order with the keys.
//
//   slow_link DELAY_MS COMMAND [ARGUMENT...]
//
// Run inside a terminal (a tmux pane): that terminal is put in raw mode,
// so that every key reaches the inner terminal as it was typed, and its
// mode is the inner terminal's mode at the start. Ends when the inner
// terminal is closed by everything on it, with the command's exit status
// (128 + n after signal n).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes to pass on, or a window size to set, once `due` has come.
struct Piece {
  Clock::time_point due;
  std::string bytes;
  bool resize = false;
  winsize size{};
};

int resizePipe[2] = {-1, -1};

void noteResize(int /*signalNumber*/) {
  const int savedErrno = errno;
  const char byte = 'w';
  [[maybe_unused]] const ssize_t written = write(resizePipe[1], &byte, 1);
  errno = savedErrno;
}

void writeWhole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// Passes on every piece of `queue` that is due.
void passDue(std::deque<Piece>& queue, int fd, Clock::time_point now) {
  while (!queue.empty() && queue.front().due <= now) {
    const Piece& piece = queue.front();
    if (piece.resize) {
      ioctl(fd, TIOCSWINSZ, &piece.size);
    } else {
      writeWhole(fd, piece.bytes);
    }
    queue.pop_front();
  }
}

int millisecondsUntil(const std::deque<Piece>& queue, Clock::time_point now) {
  if (queue.empty()) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - now);
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what `fd` has into a piece due `delay` from now; false at its end.
bool readInto(int fd, std::deque<Piece>& queue,
              std::chrono::milliseconds delay) {
  char bytes[4096];
  const ssize_t got = read(fd, bytes, sizeof bytes);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  queue.push_back({Clock::now() + delay,
                   std::string(bytes, static_cast<std::size_t>(got))});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: slow_link DELAY_MS COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const std::chrono::milliseconds delay(std::atol(argv[1]));

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("slow_link: posix_openpt");
    return 2;
  }
  const std::string slave = ptsname(master);
  termios outerMode{};
  const bool outerIsTerminal = tcgetattr(STDIN_FILENO, &outerMode) == 0;
  winsize size{};
  const bool sized = ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0;

  const pid_t child = fork();
  if (child < 0) {
    std::perror("slow_link: fork");
    return 2;
  }
  if (child == 0) {
    // A session of its own on the inner terminal, which has the outer
    // one's mode and size, as a remote login sets them up.
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR);
    if (terminal < 0) _exit(126);
    ioctl(terminal, TIOCSCTTY, 0);
    if (outerIsTerminal) tcsetattr(terminal, TCSANOW, &outerMode);
    if (sized) ioctl(terminal, TIOCSWINSZ, &size);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      dup2(terminal, fd);
    }
    if (terminal > STDERR_FILENO) close(terminal);
    execvp(argv[2], argv + 2);
    _exit(127);
  }

  if (pipe2(resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
  struct sigaction action {};
  action.sa_handler = noteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);

  if (outerIsTerminal) {
    termios raw = outerMode;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  std::deque<Piece> toInner;
  std::deque<Piece> toOuter;
  bool innerOpen = true;
  bool outerOpen = true;
  while (innerOpen || !toOuter.empty()) {
    const auto now = Clock::now();
    passDue(toInner, master, now);
    passDue(toOuter, STDOUT_FILENO, now);
    int wait = -1;
    for (const int left :
         {millisecondsUntil(toInner, now), millisecondsUntil(toOuter, now)}) {
      if (left >= 0 && (wait < 0 || left < wait)) wait = left;
    }
    pollfd ready[3] = {{innerOpen ? master : -1, POLLIN, 0},
                       {outerOpen ? STDIN_FILENO : -1, POLLIN, 0},
                       {resizePipe[0], POLLIN, 0}};
    if (poll(ready, 3, wait) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready[0].revents != 0) {
      // Everything on the inner terminal has closed it: nothing more comes.
      innerOpen = readInto(master, toOuter, delay);
    }
    if (ready[1].revents != 0)
      outerOpen = readInto(STDIN_FILENO, toInner, delay);
    if (ready[2].revents != 0) {
      char bytes[64];
      while (read(resizePipe[0], bytes, sizeof bytes) > 0) {
      }
      Piece resize{Clock::now() + delay, {}, true, {}};
      if (ioctl(STDIN_FILENO, TIOCGWINSZ, &resize.size) == 0) {
        toInner.push_back(resize);
      }
    }
  }

  if (outerIsTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &outerMode);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
