// What the export generators of bench/tools share: a random number
// generator that gives the same numbers on every platform, mapped to
// ranges by a fixed rule rather than by the standard library's
// distributions, and the words titles, names and addresses are made of.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench_tools {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // A number from `low` to `high`, both included.
  long between(long low, long high) {
    const auto span = static_cast<std::uint64_t>(high - low + 1);
    return low + static_cast<long>(next() % span);
  }

  // True `numerator` times in `denominator`.
  bool chance(long numerator, long denominator) {
    return between(1, denominator) <= numerator;
  }

  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[between(0, static_cast<long>(N) - 1)];
  }

 private:
  std::uint64_t state_;
};

inline const char* const kWords[] = {
    "archive",  "atlas",    "bakery",   "bicycle",  "borough",   "bridge",
    "calendar", "canal",    "chapter",  "choir",    "clinic",    "compiler",
    "corner",   "council",  "debate",   "diary",    "district",  "editor",
    "engine",   "festival", "garden",   "gazette",  "glossary",  "harbour",
    "history",  "journal",  "kitchen",  "ledger",   "library",   "lighthouse",
    "manual",   "market",   "meadow",   "museum",   "network",   "notes",
    "orchard",  "parish",   "pattern",  "pocket",   "quarry",    "radio",
    "railway",  "recipe",   "register", "river",    "school",    "science",
    "station",  "studio",   "survey",   "theatre",  "timetable", "tower",
    "valley",   "village",  "weather",  "workshop", "yearbook",  "zoo"};

}  // namespace bench_tools
