// The operating-system services a run is made of, each behind its own seam.
#pragma once

#include "runtime/console_host.h"
#include "runtime/file_services.h"
#include "runtime/process.h"

namespace feldor {

struct Host {
  FileServices& files;
  ConsoleHost& console;
  Process& process;
};

}  // namespace feldor
