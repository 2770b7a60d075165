/*
 * Sends a view through repeated write() calls, since one may take only part.
 */
#include "host/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace feldor {

void writeAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero ends it too: retrying without progress could loop forever.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace feldor
