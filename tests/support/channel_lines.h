// Reading a whole input channel the way the conversion does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/channel_table.h"

namespace feldor::testing_support {

// Every line up to the end of the input, asking atEnd before each read.
inline std::vector<std::string> linesAskingAtEnd(ChannelTable& channels,
                                                 std::int16_t number) {
  std::vector<std::string> lines;
  ByteString line;
  while (channels.atEnd(number) == 0) {
    channels.readLine(number, line);
    lines.emplace_back(line.bytes());
  }
  return lines;
}

}  // namespace feldor::testing_support
