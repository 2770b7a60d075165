#include "runtime/run/run_error.h"

#include <array>
#include <utility>

namespace feldor {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 15> kMessages{{
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {kOutOfStringSpace, "Out of string space"},
    {kDeviceFault, "Device fault"},
    {kFileNotFound, "File not found"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
}};

// FNV-1a folded to 16 bits: a stable name for a source file.
std::uint16_t hash16(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : text) {
    hash = (hash ^ byte) * 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

std::string_view baseName(std::string_view path) {
  // The build names every source file by its path, which holds a slash;
  // a bare name is taken as it is.
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

ErrorAddress ErrorAddress::of(const CallSite& where) {
  // The segment names the file, the offset the line and column in it; lines
  // stay below 800 and columns below 80 in formatted code, so two call
  // sites of one file never share an offset.
  return ErrorAddress{
      hash16(baseName(where.file_name())),
      static_cast<std::uint16_t>(where.line() * 80 + where.column())};
}

std::string_view errorMessage(int number) {
  for (const auto& [code, message] : kMessages) {
    if (code == number) return message;
  }
  return "Unprintable error";
}

void raiseRunError(int number, CallSite where, ErrorCause cause) {
  throw RunError(number, ErrorAddress::of(where), cause);
}

}  // namespace feldor
