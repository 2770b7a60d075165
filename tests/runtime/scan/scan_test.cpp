#include "runtime/scan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/scan/cells.h"
#include "runtime/scan/rounding.h"

namespace feldor {
namespace {

// The two ways of each scan: the plain one, and the one in use (the same
// in a build without vectors).
struct FindWay {
  const char* name;
  std::int16_t (*find)(std::size_t, std::string_view, std::string_view);
  std::int16_t (*findFirst)(std::string_view, std::string_view);
};
constexpr FindWay kFindWays[] = {
    {"plain", &scan::findPlain, &scan::findFirstPlain},
    {"in use", &scan::find, &scan::findFirst}};

struct StopsWay {
  const char* name;
  void (*findStops)(const char*, int, std::uint16_t*, int);
};
constexpr StopsWay kStopsWays[] = {{"plain", &scan::findStopsPlain},
                                   {"in use", &scan::findStops}};

// The position a byte-by-byte look gives, for a start of 1 or more.
int findByteByByte(std::int16_t start, std::string_view text,
                   std::string_view pattern) {
  for (std::size_t at = static_cast<std::size_t>(start - 1);
       at < text.size() && at + pattern.size() <= text.size(); ++at) {
    if (text.substr(at, pattern.size()) == pattern) {
      return static_cast<int>(at + 1);
    }
  }
  return 0;
}

// A copy of `bytes` in storage of exactly its length, so that a read past
// it shows under the address checker.
class ExactCopy {
 public:
  explicit ExactCopy(std::string_view bytes)
      : stored_(std::make_unique<char[]>(bytes.size())), size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), stored_.get());
  }
  std::string_view view() const { return {stored_.get(), size_}; }

 private:
  std::unique_ptr<char[]> stored_;
  std::size_t size_;
};

// Whether the search of each way finds `pattern` in `text` from the place
// `from` at `expected` (from the place 0, its search from the start too).
testing::AssertionResult everyWayFinds(std::size_t from, std::string_view text,
                                       std::string_view pattern, int expected) {
  const auto check = [&](const char* way, const char* search,
                         int found) -> testing::AssertionResult {
    if (found == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << way << " " << search << " gives "
                                       << found << ", not " << expected;
  };
  for (const FindWay& way : kFindWays) {
    if (auto result = check(way.name, "from the place given",
                            way.find(from, text, pattern));
        !result) {
      return result;
    }
    if (from == 0) {
      if (auto result =
              check(way.name, "from the start", way.findFirst(text, pattern));
          !result) {
        return result;
      }
    }
  }
  return testing::AssertionSuccess();
}

// Random texts of a few byte values (a 0 byte and one above 127 among
// them), so that first bytes, paired bytes and overlapping candidates come
// often, of every length up to where the blocks change (eight, sixteen,
// thirty-two, sixty-four and their sums) and random ones beyond; patterns
// cut from the text (at its ends too) or made up, of every length with a
// search of its own and those where the compares change width; every
// start. Both ways give what a byte-by-byte look gives.
TEST(ScanFindTest, BlockSearchesFindAsByteByByte) {
  std::mt19937 random(20240611);
  const std::string_view alphabet("aab\"\0>\xe9", 7);
  const auto randomBytes = [&](std::size_t length) {
    std::string bytes(length, ' ');
    for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
    return bytes;
  };
  for (int round = 0; round < 700; ++round) {
    const std::size_t length =
        round < 140 ? static_cast<std::size_t>(round) : random() % 260;
    const std::string made = randomBytes(length);
    const ExactCopy stored(made);
    const std::string_view bytes = stored.view();
    std::vector<std::string> patterns = {""};
    for (std::size_t size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 17}) {
      patterns.push_back(randomBytes(size));
    }
    if (length > 0) {
      for (std::size_t limit : {2, 4, 7, 18}) {
        const std::size_t cut =
            1 + random() % std::min<std::size_t>(length, limit);
        patterns.push_back(std::string(bytes.substr(0, cut)));
        patterns.push_back(std::string(bytes.substr(length - cut)));
        patterns.push_back(
            std::string(bytes.substr(random() % (length - cut + 1), cut)));
      }
      patterns.push_back(std::string(bytes));
    }
    for (const std::string& pattern : patterns) {
      const ExactCopy wanted(pattern);
      const std::string_view patternBytes = wanted.view();
      for (int start = 1; start <= static_cast<int>(length) + 2; ++start) {
        const auto at = static_cast<std::int16_t>(start);
        const auto from = static_cast<std::size_t>(start - 1);
        const int expected = findByteByByte(at, bytes, patternBytes);
        ASSERT_TRUE(everyWayFinds(from, bytes, patternBytes, expected))
            << "length " << length << " pattern " << pattern.size() << " start "
            << start;
      }
    }
  }
}

// The patterns the rules look for and others of the lengths where the
// compare of a candidate changes its steps (3, 8, 17 and 25 bytes among
// them), in lines with the pattern at every place after a run of near
// misses (the pattern with one byte changed, each byte in turn), so that
// candidates fail on every byte and the search goes on to later blocks:
// both ways find the first whole pattern, or none where the line's end
// cuts it short.
TEST(ScanFindTest, PatternsFoundAfterNearMisses) {
  for (const std::string pattern :
       {"FOLDED", "HREF", "<A", "\"", ">", "<DD>", "<HR>", "<DL><p>",
        "01234567", "0123456789ab", "0123456789abcdefghi", "abc",
        "0123456789abcdefg", "0123456789abcdefghijklmno"}) {
    const ExactCopy wanted(pattern);
    for (std::size_t changed = 0; changed < pattern.size(); ++changed) {
      std::string miss = pattern;
      miss[changed] = '#';
      for (std::size_t length :
           {7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 129, 200}) {
        for (std::size_t place = 0; place <= length; ++place) {
          std::string line;
          while (line.size() < place) line += miss;
          line.resize(place, ' ');
          line += pattern;
          line.resize(length, ' ');
          const ExactCopy stored(line);
          const int expected = findByteByByte(1, stored.view(), wanted.view());
          ASSERT_TRUE(everyWayFinds(0, stored.view(), wanted.view(), expected))
              << pattern << " length " << length << " place " << place;
        }
      }
    }
  }
}

// Every byte value at the places where words and blocks meet, and in
// blocks cut short, listed where they stand by both ways, the count after
// them.
TEST(ScanStopsTest, EveryWayListsTheSameBytes) {
  // Where the marked bytes stand, and the count after them.
  const auto expectedList = [](const std::string& block, int count) {
    std::vector<std::uint16_t> positions;
    for (int i = 0; i < count; ++i) {
      const auto byte = static_cast<unsigned char>(block[i]);
      if (byte == 13 || byte == 0 || byte == 26) positions.push_back(i);
    }
    positions.push_back(static_cast<std::uint16_t>(count));
    return positions;
  };
  const auto check = [&](const std::string& block, int count) {
    const std::vector<std::uint16_t> wanted = expectedList(block, count);
    for (const StopsWay& way : kStopsWays) {
      // From the block's own start, and from a place further on, as a block
      // behind kept bytes is listed.
      for (const int base : {0, 512}) {
        std::vector<std::uint16_t> found(513, 0xffff);
        way.findStops(block.data(), count, found.data(), base);
        found.resize(wanted.size());
        for (std::uint16_t& position : found) position -= base;
        ASSERT_EQ(found, wanted)
            << way.name << ", count " << count << ", base " << base;
      }
    }
  };
  for (int value = 0; value < 256; ++value) {
    for (const int place : {0, 1, 15, 16, 31, 32, 33, 63, 64, 127, 255, 511}) {
      std::string block(512, 'x');
      block[place] = static_cast<char>(value);
      check(block, 512);
    }
  }
  std::mt19937 random(99);
  for (int count = 1; count <= 512; ++count) {
    std::string block(512, '\0');
    for (char& byte : block) byte = static_cast<char>(random() % 32);
    check(block, count);
  }
  // Every byte marked, and none.
  for (const int count : {1, 63, 64, 65, 511, 512}) {
    check(std::string(512, '\r'), count);
    check(std::string(512, 'x'), count);
  }
}

// The screen's byte moves in use agree with the plain ways: every count
// up to five blocks, with no stop byte or one at each place, into cells
// that are checked past the end too.
TEST(ScanCellsTest, MovesAgreeWithThePlainWays) {
  constexpr std::size_t kMost = 5 * scan::kCellBlock;
  constexpr char kStop = 13;
  const auto bytesWithStopAt = [](std::size_t count, std::size_t stopAt) {
    std::string bytes(count + scan::kCellBlock, 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = i == stopAt ? kStop : static_cast<char>(0x80 + i);
    }
    return bytes;
  };
  for (std::size_t count = 0; count <= kMost; ++count) {
    for (std::size_t stopAt = 0; stopAt <= count; ++stopAt) {
      const std::string bytes = bytesWithStopAt(count, stopAt);
      std::vector<scan::Cell> cells(kMost + scan::kCellBlock, 0x1ff);
      std::vector<scan::Cell> plain = cells;
      ASSERT_EQ(
          scan::placeUpToStop(cells.data(), bytes.data(), count, kStop),
          scan::placeUpToStopPlain(plain.data(), bytes.data(), count, kStop))
          << "count " << count << ", stop at " << stopAt;
      ASSERT_EQ(cells, plain) << "count " << count << ", stop at " << stopAt;

      if (count >= scan::kCellBlock) {
        std::string copied(count, '\0');
        std::string copiedPlain(count, '\0');
        ASSERT_EQ(scan::copyFinding(copied.data(), bytes.data(), count, kStop),
                  scan::copyFindingPlain(copiedPlain.data(), bytes.data(),
                                         count, kStop))
            << "count " << count << ", stop at " << stopAt;
        ASSERT_EQ(copied, copiedPlain);
        ASSERT_EQ(copied, bytes.substr(0, count));
      }
    }
  }
  for (std::size_t size = 0; size <= scan::kCellBlock; ++size) {
    const std::string bytes = bytesWithStopAt(scan::kCellBlock, size);
    std::vector<scan::Cell> cells(2 * scan::kCellBlock, 0x1ff);
    std::vector<scan::Cell> plain = cells;
    scan::placeBlock(cells.data(), bytes.data(), size);
    scan::placeBlockPlain(plain.data(), bytes.data(), size);
    ASSERT_EQ(cells, plain) << "size " << size;
  }
}

// The rounding in use agrees with the plain one: ties to even, the ends of
// the 32-bit range and beyond, NaN and the infinities, and random singles
// of every magnitude.
TEST(ScanRoundingTest, AgreesWithThePlainWay) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.5f,
                               1.5f,
                               2.5f,
                               -0.5f,
                               -1.5f,
                               -2.5f,
                               32767.5f,
                               -32768.5f,
                               2147483520.0f,
                               2147483648.0f,
                               -2147483648.0f,
                               -2147483904.0f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min()};
  std::mt19937 random(16);
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  for (const float value : values) {
    ASSERT_EQ(scan::nearestInt32(value), scan::nearestInt32Plain(value))
        << value;
  }
}

}  // namespace
}  // namespace feldor
