// A little memory kept back from the start of a run for its end. When the
// heap runs out, the reserve is given back before std::bad_alloc is thrown,
// so that throwing it, reporting it and closing the files still find room.
#pragma once

#include <new>

namespace feldor {

class MemoryReserve {
 public:
  // Takes the reserve and installs the handler that gives it back when an
  // allocation fails. Not held when even the reserve is not there.
  MemoryReserve() noexcept;
  // Gives the reserve back and puts the previous handler back.
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  bool held() const { return held_; }

 private:
  bool held_ = false;
  bool owner_ = false;
  std::new_handler previous_ = nullptr;
};

}  // namespace feldor
