// Run-time errors: every failure of the program ends the run through one
// of these. Raising one never returns; only the top of the run catches it.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "host/host.h"

namespace feldor {

// The place in the program's own steps that called the failing operation.
// Every fallible operation takes one as its last argument, defaulted at the
// caller, and hands it on unchanged to whatever it calls on the way down.
using CallSite = std::source_location;

// The error numbers the program can raise.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
};

// A segment and an offset that name a call site. The same call site gives
// the same address in every run of the same build; distinct call sites give
// distinct addresses.
struct ErrorAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  static ErrorAddress of(const CallSite& where);
  friend bool operator==(const ErrorAddress&, const ErrorAddress&) = default;
};

// The host file operations whose failure a RunError can stand for.
enum class HostOperation {
  OpenRead,   // opening the input file
  OpenWrite,  // opening an existing output file, or again after creating it
  Create,     // creating a missing output file
  Read,       // filling an input buffer
  WriteOut,   // cutting or writing an output buffer
  Close,      // closing a handle
};

// What lies behind an error, for telling the user about it: the channel
// whose operation failed and, when a host call failed, that call and how it
// failed. An error that came from no channel has channel 0.
struct ErrorCause {
  std::int16_t channel = 0;
  HostFailure host = {};  // kind None when no host call reported a failure
  HostOperation operation = HostOperation::Read;  // valid with fromHost
  bool fromHost = false;  // the error stands for a failed host call
  // The open channel whose file the failed open reached again (through a
  // link, or by its own name), or 0.
  std::int16_t sameFileAs = 0;
  // For storage the string space could not give: the bytes asked for and
  // those it had left; both 0 otherwise.
  int spaceAsked = 0;
  int spaceLeft = 0;
};

class RunError {
 public:
  RunError(int number, ErrorAddress address, ErrorCause cause = {})
      : number_(number), address_(address), cause_(cause) {}

  int number() const { return number_; }
  ErrorAddress address() const { return address_; }
  const ErrorCause& cause() const { return cause_; }

 private:
  int number_;
  ErrorAddress address_;
  ErrorCause cause_;
};

// The message of an error number, or "Unprintable error" when it has none.
std::string_view errorMessage(int number);

[[noreturn]] void raiseRunError(int number,
                                CallSite where = CallSite::current(),
                                ErrorCause cause = {});

}  // namespace feldor
