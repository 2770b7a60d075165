// feldor: converts BOOKMARK.HTM in the current directory into FELDOR.HTM.
#include "convert/conversion_run.h"
#include "runtime/posix_console_host.h"
#include "runtime/posix_file_services.h"
#include "runtime/posix_process.h"
#include "runtime/termination.h"

int main() {
  feldor::PosixFileServices files;
  feldor::PosixConsoleHost console;
  feldor::PosixProcess process;
  return feldor::runProgram({files, console, process}, feldor::runConversion);
}
