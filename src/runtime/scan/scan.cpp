#include "runtime/scan/scan.h"

#include "runtime/assume.h"
#include "runtime/scan/bytes.h"
#include "runtime/scan/kernels.h"

namespace feldor::scan {

namespace {

// The way the calls without a suffix take: over sixteen bytes at a time,
// with eight at a time for texts too short for that, where the build has
// vectors.
#if defined(FELDOR_SCAN_BLOCKS)
using InUse = ByVector<Bytes16, ByVector<Bytes8, ByBytes>>;
#else
using InUse = ByBytes;
#endif

// The search of `Way` for the pattern's length: one of its own for each
// length from 1 to 7 (the lengths of the rules' patterns), one for any
// other.
template <class Way, bool kFromStart>
std::int16_t findByLength(std::size_t from, std::string_view text,
                          std::string_view pattern) {
  const char* const bytes = text.data();
  const std::size_t length = text.size();
  const char* const wanted = pattern.data();
  switch (pattern.size()) {
    case 1:
      return Way::template find<1, kFromStart>(from, bytes, length, wanted, 1);
    case 2:
      return Way::template find<2, kFromStart>(from, bytes, length, wanted, 2);
    case 3:
      return Way::template find<3, kFromStart>(from, bytes, length, wanted, 3);
    case 4:
      return Way::template find<4, kFromStart>(from, bytes, length, wanted, 4);
    case 5:
      return Way::template find<5, kFromStart>(from, bytes, length, wanted, 5);
    case 6:
      return Way::template find<6, kFromStart>(from, bytes, length, wanted, 6);
    case 7:
      return Way::template find<7, kFromStart>(from, bytes, length, wanted, 7);
    default:
      return Way::template find<0, kFromStart>(from, bytes, length, wanted,
                                               pattern.size());
  }
}

}  // namespace

std::int16_t find(std::size_t from, std::string_view text,
                  std::string_view pattern) {
  return findByLength<InUse, false>(from, text, pattern);
}

std::int16_t findFirst(std::string_view text, std::string_view pattern) {
  return findByLength<InUse, true>(0, text, pattern);
}

void findStops(const char* bytes, int count, std::uint16_t* positions,
               int base) {
  FELDOR_ASSUME(count >= 0 && count <= kStopBlockBytes);
#if defined(FELDOR_SCAN_BLOCKS)
  findStopsBy<Bytes16>(bytes, count, positions, base);
#else
  findStopsPlain(bytes, count, positions, base);
#endif
}

std::int16_t findPlain(std::size_t from, std::string_view text,
                       std::string_view pattern) {
  return findByLength<ByBytes, false>(from, text, pattern);
}

std::int16_t findFirstPlain(std::string_view text, std::string_view pattern) {
  return findByLength<ByBytes, true>(0, text, pattern);
}

void findStopsPlain(const char* bytes, int count, std::uint16_t* positions,
                    int base) {
  for (int at = 0; at < count; ++at) {
    if (isStopByte(static_cast<unsigned char>(bytes[at]))) {
      *positions++ = static_cast<std::uint16_t>(base + at);
    }
  }
  *positions = static_cast<std::uint16_t>(base + count);
}

}  // namespace feldor::scan
