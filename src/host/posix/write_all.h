// Writing a whole text to a descriptor, for the console and the process
// services and for the signal handler: only write() is called, so it is
// async-signal-safe.
#pragma once

#include <string_view>

namespace feldor {

// Writes every byte unless the descriptor fails; interrupted writes resume.
// A failure is not reported: what could not be written is lost.
void writeAll(int fd, std::string_view bytes) noexcept;

}  // namespace feldor
