// System calls made to fail on purpose, for the tests of the POSIX host.
//
// The library defines the calls the host makes (open, openat, close, read,
// write, fstat, stat, ftruncate, getcwd, flock, fcntl, ioctl, tcgetattr,
// tcsetattr, tcflush, tcgetpgrp, ttyname, poll, nanosleep, opendir, and in
// a child malloc, except under the address sanitizer) in front of the C
// library's own. Each passes the call on unchanged unless a fault is
// planned for it: "the n-th call of CALL fails with ERRNO", or "that call
// and every later one". For fcntl and ioctl a plan may name the request as
// well, as in "fcntl:F_OFD_SETLK" or "ioctl:TIOCGWINSZ", and for malloc
// the size, as in "malloc:65536"; plain "fcntl", "ioctl" or "malloc"
// counts every call. A plan for read may cut the file instead ("cut=SIZE"
// in place of the errno): the file is cut to SIZE bytes right before that
// read, which then goes on, as when another program cuts the file while
// it is read. A failed call does nothing and returns the
// failure as the C library would (-1, or a null pointer, with errno set),
// except close, which closes the descriptor first, as Linux does whatever
// close reports.
//
// Two ways in:
//  - In a child process, as a preloaded shared library
//    (feldor_system_faults): the plan comes from the environment variable
//    FELDOR_SYSTEM_FAULTS, a comma-separated list such as
//    "tcsetattr:2:EIO,nanosleep:1:EINTR,fstat:3+:EIO" (n, or n+ for every
//    call from the n-th on). Calls are counted while the program's main
//    runs, so that what the C and C++ run-times do while loading or at the
//    very end does not shift the counts. systemFaultsEnvironment() gives
//    (support/posix/run_binary.h) the entries that start a child with it;
//    run_binary's ProgramOptions takes a plan directly.
//  - In this process (feldor_posix_tests): the same wrappers are linked
//    into the test program, and systemFaults() plans a fault from now on:
//    the n-th call after plan() is the first counted.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace feldor::testing_support {

class SystemFaults {
 public:
  // The `nth` call of `call` from now on (1-based) fails with `error`;
  // with `onward`, so does every later one.
  void plan(std::string_view call, int nth, int error, bool onward = false);
  // Every call of `call` from the `nth` on fails with `error`.
  void planFrom(std::string_view call, int nth, int error) {
    plan(call, nth, error, true);
  }
  // Drops every plan.
  void clear();
  // How many calls of `call` the plans naming it have counted, failed or
  // not (the largest count when several name it; 0 when none does).
  int counted(std::string_view call) const;
};

// The plans of this process.
SystemFaults& systemFaults();

// A test fixture whose plans end with the test.
class SystemFaultsTest : public ::testing::Test {
 protected:
  ~SystemFaultsTest() override { systemFaults().clear(); }
};

}  // namespace feldor::testing_support
