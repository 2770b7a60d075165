#include "runtime/scan/scan.h"

#include <array>
#include <string_view>
#include <utility>

#include "runtime/scan/bytes.h"
#include "runtime/scan/kernels.h"

namespace feldor::scan {

namespace {

// The plain way, a byte at a time: the reference the others agree with,
// and what a processor without vector instructions runs.
void findStopsPlain(const char* bytes, int count, std::uint16_t* positions,
                    int base) {
  for (int at = 0; at < count; ++at) {
    if (isStopByte(static_cast<unsigned char>(bytes[at]))) {
      *positions++ = static_cast<std::uint16_t>(base + at);
    }
  }
  *positions = static_cast<std::uint16_t>(base + count);
}

constexpr Kernels kPlainKernels = {
    "plain",
    &findBytes<0>,
    {&findBytesOfLength<1>, &findBytesOfLength<2>, &findBytesOfLength<3>,
     &findBytesOfLength<4>, &findBytesOfLength<5>, &findBytesOfLength<6>,
     &findBytesOfLength<7>},
    {&findFirstBytesOfLength<1>, &findFirstBytesOfLength<2>,
     &findFirstBytesOfLength<3>, &findFirstBytesOfLength<4>,
     &findFirstBytesOfLength<5>, &findFirstBytesOfLength<6>,
     &findFirstBytesOfLength<7>},
    &findStopsPlain};

#if defined(FELDOR_SCAN_BLOCKS)
constexpr Kernels kBlockKernels =
    kernelsBy<Bytes16, ByVector<Bytes8, ByBytes>>("sse2");
constexpr const Kernels& kBaseline = kBlockKernels;
#else
constexpr const Kernels& kBaseline = kPlainKernels;
#endif

#if defined(FELDOR_SCAN_WIDE)
// Whether the processor (and the system, which must keep the wide
// registers) runs the wide kernels: the 32-byte compares, and the bit
// instructions they are built with.
bool runsWide() {
  __builtin_cpu_init();
  // The processor's own answers, which no test can change.
  return __builtin_cpu_supports("avx2") != 0 &&
         __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0;
}
#endif

}  // namespace

namespace detail {
constinit Kernels inUse = kBaseline;
}  // namespace detail

std::span<const Kernels* const> kernelsThisProcessorRuns() {
  static const auto kernels = [] {
    std::array<const Kernels*, 3> all{&kPlainKernels};
    std::size_t count = 1;
#if defined(FELDOR_SCAN_BLOCKS)
    all[count++] = &kBlockKernels;
#endif
#if defined(FELDOR_SCAN_WIDE)
    // Only the processor answers this, once: a test on one that runs them
    // cannot see the other answer (each way listed is tested all the same).
    if (runsWide()) all[count++] = &kWideKernels;
#endif
    return std::pair{all, count};
  }();
  return std::span<const Kernels* const>(kernels.first.data(), kernels.second);
}

void chooseForProcessor() {
  detail::inUse = *kernelsThisProcessorRuns().back();
}

const Kernels& chosen() {
  return detail::inUse;
}

}  // namespace feldor::scan
