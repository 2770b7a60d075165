// FELDOR_ASSUME(condition): a contract of the code, one that holds in every
// run unless the program itself is wrong (never a check of the input or of
// the host, which raise a RunError).
//
// Built with FELDOR_CHECK_CONTRACTS (the default and sanitize builds, and the
// fuzz targets), a broken contract writes the condition, the file and the
// line to standard error and aborts. Without it (the release build), the
// condition only tells the optimiser what it may take as given, and a broken
// contract is undefined behaviour: so the condition must have no side
// effects.
//
// A function whose caller must keep a condition says so in a comment
// beginning "REQUIRES:" and checks it with FELDOR_ASSUME.
#pragma once

#ifndef FELDOR_CHECK_CONTRACTS
#define FELDOR_CHECK_CONTRACTS 0
#endif

#if FELDOR_CHECK_CONTRACTS

#include <cstdio>
#include <cstdlib>

namespace feldor::detail {

// Ends the run at once: what is wrong is the program, not its input, so no
// report is made and nothing is put right.
[[noreturn, gnu::cold, gnu::noinline]] inline void contractBroken(
    const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace feldor::detail

#define FELDOR_ASSUME(condition) \
  ((condition)                   \
       ? static_cast<void>(0)    \
       : ::feldor::detail::contractBroken(#condition, __FILE__, __LINE__))

#else

#define FELDOR_ASSUME(condition) \
  ((condition) ? static_cast<void>(0) : __builtin_unreachable())

#endif
