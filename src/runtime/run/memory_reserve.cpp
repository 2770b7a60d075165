#include "runtime/run/memory_reserve.h"

#include <cstdlib>

namespace feldor {

namespace {

// Enough for the exceptions and the few buffers of the end of a run.
constexpr std::size_t kReserveSize = 64 * 1024;

void* reserve = nullptr;

// The heap has run out: the run ends here, with the reserve to end it.
void giveBackReserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve() noexcept {
  if (reserve != nullptr || std::get_new_handler() == giveBackReserve) {
    held_ = true;  // a reserve of an enclosing run serves this one too
    return;
  }
  reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) return;
  held_ = true;
  owner_ = true;
  previous_ = std::set_new_handler(giveBackReserve);
}

MemoryReserve::~MemoryReserve() {
  if (!owner_) return;
  std::set_new_handler(previous_);
  std::free(reserve);
  reserve = nullptr;
}

}  // namespace feldor
