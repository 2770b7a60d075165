// How a piece of work's time grows with its size, measured where it runs:
// the time at eight times a size over the time at that size. Each time is
// the least of three runs, the one least disturbed by the rest of the
// machine. A work that takes time in proportion to its size gives about 4,
// in any build and under any load that slows both sizes alike; one that
// takes time in proportion to the square of its size gives 16.
#ifndef FELDOR_TESTS_SUPPORT_GROWTH_H_
#define FELDOR_TESTS_SUPPORT_GROWTH_H_

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace feldor::testing_support {

// The most a linear work is allowed to grow over eight times its size:
// room for caches that a larger input outgrows, well below a square's 64.
inline constexpr double kMostLinearGrowth = 20.0;

// `work(make(size))` timed at `size` and at `8 * size`, the inputs made
// beforehand: the ratio of the two times. Work that takes less than a few
// milliseconds is done over and over, the same number of times at both
// sizes, so that the clock's grain stays small beside what is measured. A
// ratio past kMostLinearGrowth is measured again, up to three times, and
// the least is told: a hiccup of the machine seldom comes back, a square
// always does.
template <typename Make, typename Work>
double growthOverEightTimes(Make&& make, Work&& work, std::size_t size) {
  using Clock = std::chrono::steady_clock;
  const auto leastTime = [&work](const auto& input, int times) {
    auto least = Clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto started = Clock::now();
      for (int time = 0; time < times; ++time) work(input);
      least = std::min(least, Clock::now() - started);
    }
    return least;
  };
  const auto smallInput = make(size);
  const auto largeInput = make(8 * size);
  int times = 1;
  while (leastTime(smallInput, times) < std::chrono::milliseconds(2) &&
         times < (1 << 16)) {
    times *= 2;
  }
  double least = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const double growth =
        static_cast<double>(leastTime(largeInput, times).count()) /
        static_cast<double>(leastTime(smallInput, times).count());
    least = attempt == 0 ? growth : std::min(least, growth);
    if (least < kMostLinearGrowth) break;
  }
  return least;
}

}  // namespace feldor::testing_support

#endif  // FELDOR_TESTS_SUPPORT_GROWTH_H_
