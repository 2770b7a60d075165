#include "runtime/text/string_space.h"

namespace feldor {

namespace {

StringSpace& processSpace() {
  static StringSpace space;
  return space;
}

StringSpace* currentSpace = nullptr;

}  // namespace

void StringSpace::take(int bytes, CallSite where, int error) {
  if (!fits(bytes)) raiseRunError(error, where);
  used_ += bytes;
}

StringSpace& StringSpace::current() {
  return currentSpace != nullptr ? *currentSpace : processSpace();
}

ScopedStringSpace::ScopedStringSpace(int capacity)
    : space_(capacity), previous_(currentSpace) {
  currentSpace = &space_;
}

ScopedStringSpace::~ScopedStringSpace() {
  currentSpace = previous_;
}

}  // namespace feldor
