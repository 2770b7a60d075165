// The console's byte moves: bytes placed as screen cells, and bytes copied
// while looking for one byte value. Each has the plain way beside the one
// over vectors of sixteen bytes (bytes.h); the calls without a suffix take
// the vector way where the build has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/assume.h"
#include "runtime/scan/bytes.h"

namespace feldor::scan {

using Cell = std::uint16_t;

// The bytes the vector ways read or write at once: a caller that passes
// fewer must have this many readable (or writable) from the place given.
inline constexpr std::size_t kCellBlock = 16;

// Places the `count` bytes at `from` as cells from `cells` on, up to the
// first `stop` byte; returns how many were placed.
inline std::size_t placeUpToStopPlain(Cell* cells, const char* from,
                                      std::size_t count, char stop,
                                      std::size_t at = 0) {
  for (; at < count; ++at) {
    if (from[at] == stop) return at;
    cells[at] = static_cast<unsigned char>(from[at]);
  }
  return count;
}

// Places the first `size` bytes of the block at `from` as cells.
// REQUIRES: size <= kCellBlock; the block is readable and the cells
// writable whole.
inline void placeBlockPlain(Cell* cells, const char* from, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at) {
    cells[at] = static_cast<unsigned char>(from[at]);
  }
}

// Copies `size` bytes from `from` to `into`; tells whether any is `byte`.
inline bool copyFindingPlain(char* into, const char* from, std::size_t size,
                             char byte) {
  std::memcpy(into, from, size);
  return std::memchr(from, byte, size) != nullptr;
}

#if defined(FELDOR_SCAN_BLOCKS)

namespace detail {
// Out of line: the way on from a block that holds `stop`.
[[gnu::noinline]] inline std::size_t placeOnUpToStop(Cell* cells,
                                                     const char* from,
                                                     std::size_t at,
                                                     std::size_t count,
                                                     char stop) {
  return placeUpToStopPlain(cells, from, count, stop, at);
}
}  // namespace detail

// Two blocks at a time: looked through for `stop`, and where there is
// none, widened to cells. Where there is one, the bytes of those blocks go
// one by one. The last two blocks end with the last byte, over bytes
// already placed (placing them again writes the same values, none of them
// `stop`).
inline std::size_t placeUpToStopBlocks(Cell* cells, const char* from,
                                       std::size_t count, char stop) {
  using V = Bytes16;
  constexpr std::size_t kWidth = V::kWidth;
  if (count < kWidth) return placeUpToStopPlain(cells, from, count, stop);
  const V stops = V::splat(stop);
  std::size_t at = 0;
  for (; at + 2 * kWidth <= count; at += 2 * kWidth) {
    const V first = V::load(from + at);
    const V second = V::load(from + at + kWidth);
    if (((first == stops) | (second == stops)).any()) [[unlikely]] {
      return detail::placeOnUpToStop(cells, from, at, count, stop);
    }
    first.storeWidened(cells + at);
    second.storeWidened(cells + at + kWidth);
  }
  if (at == count) return count;
  const std::size_t last = count - kWidth;
  const std::size_t next = at < last ? at : last;
  const V first = V::load(from + next);
  const V second = V::load(from + last);
  if (((first == stops) | (second == stops)).any()) [[unlikely]] {
    return detail::placeOnUpToStop(cells, from, at, count, stop);
  }
  first.storeWidened(cells + next);
  second.storeWidened(cells + last);
  return count;
}

// The block widened to cells, kept only in its first `size` places.
inline void placeBlockBlocks(Cell* cells, const char* from, std::size_t size) {
  Bytes16::load(from).storeWidenedFirst(cells, static_cast<int>(size));
}

// The first block and the last, which ends with the last byte (over bytes
// of the first when there are fewer than two blocks), then the blocks
// between them. REQUIRES: size >= kCellBlock.
inline bool copyFindingBlocks(char* into, const char* from, std::size_t size,
                              char byte) {
  using V = Bytes16;
  constexpr std::size_t kWidth = V::kWidth;
  const V wanted = V::splat(byte);
  V found = V::splat(0) == V::splat(1);
  const auto copyBlock = [&](std::size_t at) {
    const V block = V::load(from + at);
    block.store(into + at);
    found = found | (block == wanted);
  };
  copyBlock(0);
  copyBlock(size - kWidth);
  for (std::size_t at = kWidth; at + kWidth < size; at += kWidth) {
    copyBlock(at);
  }
  return found.any();
}

#endif

inline std::size_t placeUpToStop(Cell* cells, const char* from,
                                 std::size_t count, char stop) {
#if defined(FELDOR_SCAN_BLOCKS)
  return placeUpToStopBlocks(cells, from, count, stop);
#else
  return placeUpToStopPlain(cells, from, count, stop);
#endif
}

inline void placeBlock(Cell* cells, const char* from, std::size_t size) {
  FELDOR_ASSUME(size <= kCellBlock);
#if defined(FELDOR_SCAN_BLOCKS)
  placeBlockBlocks(cells, from, size);
#else
  placeBlockPlain(cells, from, size);
#endif
}

// REQUIRES: size >= kCellBlock.
inline bool copyFinding(char* into, const char* from, std::size_t size,
                        char byte) {
  FELDOR_ASSUME(size >= kCellBlock);
#if defined(FELDOR_SCAN_BLOCKS)
  return copyFindingBlocks(into, from, size, byte);
#else
  return copyFindingPlain(into, from, size, byte);
#endif
}

}  // namespace feldor::scan
