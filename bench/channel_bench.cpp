// Throughput of reading lines through a channel and of `find`, each measured
// in the same run against a plain baseline: the counter `vs_baseline` is our
// time divided by the baseline's (1.0 means as fast).
//
// The input is a real bookmark export with its LF line ends turned into
// CR LF, written to a temporary file once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/posix/posix_host.h"
#include "runtime/files/channel_table.h"
#include "runtime/text/byte_string.h"
#include "runtime/text/string_operations.h"

namespace feldor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string withCrLf(const std::string& bytes) {
  std::string converted;
  converted.reserve(bytes.size() + bytes.size() / 32);
  for (const char byte : bytes) {
    if (byte == '\n') converted += '\r';
    converted += byte;
  }
  return converted;
}

// The CR LF copy of the corpus file, on disk for as long as the run lasts.
struct BenchInput {
  fs::path directory;
  fs::path file;
  std::string bytes;

  BenchInput() {
    bytes = withCrLf(
        readWhole(fs::path(FELDOR_CORPUS_DIR) / "firefox2017-dd-hr-icons.htm"));
    std::string pattern =
        (fs::temp_directory_path() / "feldor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    directory = pattern;
    file = directory / "BOOKMARK.HTM";
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~BenchInput() {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
};

const BenchInput& input() {
  static const BenchInput shared;
  return shared;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Every line of the file through channel 1, asking atEnd before each read
// as the conversion does.
std::size_t readThroughChannel(const fs::path& file) {
  ScopedStringSpace space;
  PosixFileServices files;
  ChannelTable channels(files);
  channels.openInput(ByteString::literal(file.string()), 1);
  ByteString line;
  std::size_t bytes = 0;
  while (!channels.atEnd(1)) {
    channels.readLine(1, line);
    bytes += static_cast<std::size_t>(line.length());
  }
  channels.closeAll();
  return bytes;
}

// The baseline: read() in blocks of `blockSize`, cut at each CR LF with
// memchr and copied into a string.
std::size_t readPlainly(const fs::path& file, std::size_t blockSize) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buffer(blockSize);
  char* block = buffer.data();
  std::string line;
  std::size_t bytes = 0;
  ssize_t got;
  while ((got = read(fd, block, blockSize)) > 0) {
    const char* at = block;
    const char* end = block + got;
    while (at < end) {
      const char* cr = static_cast<const char*>(
          memchr(at, '\r', static_cast<std::size_t>(end - at)));
      const char* stop = cr != nullptr ? cr : end;
      line.append(at, stop);
      if (cr == nullptr) break;
      bytes += line.size();
      benchmark::DoNotOptimize(line.data());
      line.clear();
      at = cr + 1;
      if (at < end && *at == '\n') ++at;
    }
  }
  close(fd);
  return bytes + line.size();
}

void BM_ReadLine(benchmark::State& state) {
  const BenchInput& in = input();
  Clock::duration ours{};
  Clock::duration baseline{};
  Clock::duration largeReads{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(readThroughChannel(in.file));
    ours += Clock::now() - start;
    state.PauseTiming();
    const auto baseStart = Clock::now();
    benchmark::DoNotOptimize(readPlainly(in.file, 512));
    const auto largeStart = Clock::now();
    benchmark::DoNotOptimize(readPlainly(in.file, 64 * 1024));
    baseline += largeStart - baseStart;
    largeReads += Clock::now() - largeStart;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * in.bytes.size()));
  // Against plain reads of the block size the channel asks for, and of the
  // size the file services read ahead.
  state.counters["vs_baseline"] = seconds(ours) / seconds(baseline);
  state.counters["vs_64k_reads"] = seconds(ours) / seconds(largeReads);
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// The lines of the file as values, for the searches.
std::vector<ByteString> corpusLines() {
  std::vector<ByteString> lines;
  std::string_view rest = input().bytes;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    lines.push_back(ByteString::make(std::string(line), CallSite::current()));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return lines;
}

// Searches every line for each marker the conversion looks for.
void BM_Find(benchmark::State& state) {
  // The lines live outside any channel's string space: a pool big enough
  // for the whole file.
  ScopedStringSpace space(1 << 30);
  const std::vector<ByteString> lines = corpusLines();
  const ByteString markers[] = {
      ByteString::literal("FOLDED"), ByteString::literal("<DL><p>"),
      ByteString::literal("HREF"),   ByteString::literal("<A"),
      ByteString::literal("<DD>"),   ByteString::literal("<HR>"),
      ByteString::literal("\"")};
  std::size_t bytes = 0;
  for (const ByteString& line : lines) bytes += line.bytes().size();

  Clock::duration ours{};
  Clock::duration baseline{};
  for (auto _ : state) {
    const auto start = Clock::now();
    long sum = 0;
    for (const ByteString& line : lines) {
      for (const ByteString& marker : markers) sum += find(line, marker);
    }
    benchmark::DoNotOptimize(sum);
    ours += Clock::now() - start;

    state.PauseTiming();
    const auto baseStart = Clock::now();
    long baseSum = 0;
    for (const ByteString& line : lines) {
      for (const ByteString& marker : markers) {
        const auto at = line.bytes().find(marker.bytes());
        baseSum += at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
      }
    }
    benchmark::DoNotOptimize(baseSum);
    baseline += Clock::now() - baseStart;
    state.ResumeTiming();
    if (sum != baseSum) state.SkipWithError("find and the baseline disagree");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes *
                                                    std::size(markers)));
  state.counters["vs_baseline"] = seconds(ours) / seconds(baseline);
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// The same searches against memmem, which may prepare the pattern.
void BM_FindVsMemmem(benchmark::State& state) {
  ScopedStringSpace space(1 << 30);
  const std::vector<ByteString> lines = corpusLines();
  const ByteString marker = ByteString::literal("HREF");
  Clock::duration ours{};
  Clock::duration baseline{};
  for (auto _ : state) {
    const auto start = Clock::now();
    long sum = 0;
    for (const ByteString& line : lines) sum += find(line, marker);
    benchmark::DoNotOptimize(sum);
    ours += Clock::now() - start;

    state.PauseTiming();
    const auto baseStart = Clock::now();
    long baseSum = 0;
    for (const ByteString& line : lines) {
      const std::string_view text = line.bytes();
      const void* at = memmem(text.data(), text.size(), "HREF", 4);
      baseSum +=
          at == nullptr ? 0 : static_cast<const char*>(at) - text.data() + 1;
    }
    benchmark::DoNotOptimize(baseSum);
    baseline += Clock::now() - baseStart;
    state.ResumeTiming();
    if (sum != baseSum) state.SkipWithError("find and memmem disagree");
  }
  state.counters["vs_baseline"] = seconds(ours) / seconds(baseline);
}
BENCHMARK(BM_FindVsMemmem)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
}  // namespace feldor
