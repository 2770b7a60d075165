// What the program's own steps work with: the channel table and the
// console, both process-wide for the length of a run.
#pragma once

#include "runtime/console/console.h"
#include "runtime/files/channel_table.h"

namespace feldor {

struct Runtime {
  ChannelTable& channels;
  Console& console;
};

}  // namespace feldor
