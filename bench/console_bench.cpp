// The cost of the progress line: 1,000,000 redraws on a terminal (into a
// sink that counts the bytes, with the real clock pacing the frames),
// against the same redraws written to /dev/null as redirected output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "convert/conversion_run.h"
#include "runtime/console/console.h"
#include "support/fake_console_host.h"

namespace feldor {
namespace {

using testing_support::FakeConsoleHost;

constexpr long kRedraws = 1'000'000;

// A terminal of 80 x 25 whose cursor stands on row 10, or redirected
// output written to /dev/null; the bytes are counted, not kept, and the
// real clock paces the frames.
class BenchHost {
 public:
  explicit BenchHost(bool terminal)
      : host(terminal ? FakeConsoleHost::terminal(80, 25, 10)
                      : FakeConsoleHost()) {
    host.countOnly = true;
    host.realClock = true;
    host.outputSink = [this](std::string_view bytes) {
      [[maybe_unused]] const ssize_t written =
          ::write(nullDevice_, bytes.data(), bytes.size());
    };
  }
  ~BenchHost() { ::close(nullDevice_); }
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  FakeConsoleHost host;

 private:
  int nullDevice_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
};

// The conversion run's console calls, with no files.
void progressRun(Console& console) {
  ProgramState state;
  startProgress(console, state);
  for (long line = 0; line < kRedraws; ++line) {
    countLine(state);
    showProgress(console, state);
  }
  console.restore();
}

struct RunResult {
  double seconds = 0;
  long long terminalBytes = 0;
  long long frames = 0;
  long long outputBytes = 0;
};

RunResult runOnce(bool terminal) {
  BenchHost bench(terminal);
  FakeConsoleHost& host = bench.host;
  Console console(host);
  console.start();
  const auto start = std::chrono::steady_clock::now();
  progressRun(console);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  return {took.count(), host.terminalByteCount, host.terminalWrites,
          host.outputByteCount};
}

void ProgressRedraws(benchmark::State& state, bool terminal) {
  RunResult result;
  for (auto _ : state) result = runOnce(terminal);
  state.counters["terminal_bytes"] = static_cast<double>(result.terminalBytes);
  state.counters["frames"] = static_cast<double>(result.frames);
  state.counters["output_bytes"] = static_cast<double>(result.outputBytes);
  state.counters["redraws_per_second"] =
      benchmark::Counter(static_cast<double>(kRedraws),
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(ProgressRedraws, Screen, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ProgressRedraws, StreamToDevNull, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Time of the Screen route over time of the Stream route, same redraws.
void ScreenToStreamRatio(benchmark::State& state) {
  double screen = 0;
  double stream = 0;
  for (auto _ : state) {
    screen += runOnce(true).seconds;
    stream += runOnce(false).seconds;
  }
  state.counters["time_ratio"] = screen / stream;
}
BENCHMARK(ScreenToStreamRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace feldor
