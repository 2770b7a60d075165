/*
 * Holds the pointer to the pool in use, which nested scopes swap and put back, and reports
 * requests that do not fit.
 */
#include "runtime/text/string_space.h"

namespace feldor {

namespace {

// The process-wide pool, in place before anything runs.
constinit StringSpace processSpace;

}  // namespace

constinit StringSpace* StringSpace::current_ = &processSpace;

void StringSpace::refuse(int bytes, CallSite where, int error) const {
  ErrorCause cause;
  cause.spaceAsked = bytes;
  cause.spaceLeft = available_;
  raiseRunError(error, where, cause);
}

ScopedStringSpace::ScopedStringSpace(int capacity)
    : space_(capacity), previous_(StringSpace::current_) {
  StringSpace::current_ = &space_;
}

ScopedStringSpace::~ScopedStringSpace() {
  // Scopes must end in reverse order of creation, or this puts back a pool already destroyed.
  StringSpace::current_ = previous_;
}

}  // namespace feldor
