// The operating-system services a run is made of, each behind its own seam.
#pragma once

#include "host/console_host.h"
#include "host/file_services.h"
#include "host/process.h"

namespace feldor {

struct Host {
  FileServices& files;
  ConsoleHost& console;
  Process& process;
};

}  // namespace feldor
