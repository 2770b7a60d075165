// What the run-time knows of the error that ended a run, gathered for the
// hint that explains it to the user: the error and its cause, the system's
// own words for a failed host call, what the channels went through, and
// the directory the files were looked for in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/channel_table.h"
#include "runtime/run/run_error.h"

namespace feldor {

class RunFailure {
 public:
  RunFailure(const RunError& error, const ChannelTable& channels,
             std::string directory)
      : error_(error), channels_(channels), directory_(std::move(directory)) {}

  int number() const { return error_.number(); }
  const ErrorCause& cause() const { return error_.cause(); }

  // The system's description of the errno behind the error; empty when no
  // host call reported one.
  std::string systemReason() const;
  // Whether the failed host call found no such file or directory.
  bool fileMissing() const;
  // Whether the failed host call found the file held by another program
  // (locked, or busy).
  bool fileHeld() const;

  // What the channel table knows of a channel; null when no file was ever
  // opened on it.
  const ChannelRecord* channel(std::int16_t number) const {
    return channels_.record(number);
  }
  // The channel whose operation failed, or null.
  const ChannelRecord* failedChannel() const {
    return cause().channel == 0 ? nullptr : channel(cause().channel);
  }

  // The current directory's path, or empty when it is not known.
  const std::string& directory() const { return directory_; }

 private:
  const RunError& error_;
  const ChannelTable& channels_;
  std::string directory_;
};

}  // namespace feldor
