// The cost of the progress line: 1,000,000 redraws on a terminal (into a
// sink that counts the bytes, with the real clock pacing the frames),
// against the same redraws written to /dev/null as redirected output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "convert/conversion_run.h"
#include "runtime/console/console.h"

namespace feldor {
namespace {

constexpr long kRedraws = 1'000'000;

class BenchHost final : public ConsoleHost {
 public:
  explicit BenchHost(bool terminal) : terminal_(terminal) {
    devNull_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  ~BenchHost() override { ::close(devNull_); }
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  bool outputIsTerminal() override { return terminal_; }
  std::optional<TerminalSize> terminalSize() override {
    return TerminalSize{80, 25};
  }
  std::optional<TerminalPosition> queryCursorPosition() override {
    return TerminalPosition{10, 1};
  }
  void writeTerminal(std::string_view bytes) override {
    terminalBytes += bytes.size();
    ++terminalWrites;
  }
  void writeOutput(std::string_view bytes) override {
    outputBytes += bytes.size();
    benchmark::DoNotOptimize(::write(devNull_, bytes.data(), bytes.size()));
  }
  void setTerminalRestore(std::string_view) override {}
  std::chrono::nanoseconds now() override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }

  long long terminalBytes = 0;
  long long terminalWrites = 0;
  long long outputBytes = 0;

 private:
  bool terminal_;
  int devNull_ = -1;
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
  BenchHost host(terminal);
  Console console(host);
  console.start();
  const auto start = std::chrono::steady_clock::now();
  progressRun(console);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  return {took.count(), host.terminalBytes, host.terminalWrites,
          host.outputBytes};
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
