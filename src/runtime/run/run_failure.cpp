/*
 * Turns the errno behind a run's error into the system's words or yes-or-no answers.
 */
#include "runtime/run/run_failure.h"

#include <cerrno>
#include <cstring>

namespace feldor {

// Zero is tested first, since strerror returns a text even for 0.
std::string RunFailure::systemReason() const {
  if (cause().hostError == 0) return {};
  return std::strerror(cause().hostError);
}

bool RunFailure::fileMissing() const {
  return cause().hostError == ENOENT;
}

bool RunFailure::fileHeld() const {
  return cause().hostError == EWOULDBLOCK || cause().hostError == ETXTBSY;
}

}  // namespace feldor
