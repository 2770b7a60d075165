#include "runtime/text/string_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "runtime/scan/scan.h"
#include "runtime/text/numbers.h"
#include "support/run_error_of.h"

namespace feldor {
namespace {

using testing_support::errorOf;

ByteString text(std::string_view bytes) {
  return ByteString::literal(bytes);
}

struct FindCase {
  std::int16_t start;
  std::string_view text;
  std::string_view pattern;
  int expected;  // position, or -error
};

void PrintTo(const FindCase& c, std::ostream* out) {
  *out << "findFrom(" << c.start << ", \"" << c.text << "\", \"" << c.pattern
       << "\")";
}

class FindFromTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindFromTest, GivesPositionOrError) {
  const FindCase& c = GetParam();
  std::int16_t position = 0;
  const auto error = errorOf(
      [&] { position = findFrom(c.start, text(c.text), text(c.pattern)); });
  if (c.expected < 0) {
    EXPECT_EQ(error, -c.expected);
  } else {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(position, c.expected);
    // The plain search, which the one in use must agree with.
    EXPECT_EQ(scan::findPlain(static_cast<std::size_t>(c.start - 1), c.text,
                              c.pattern),
              c.expected);
    if (c.start == 1) {
      EXPECT_EQ(find(text(c.text), text(c.pattern)), c.expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindFromTest,
    testing::Values(FindCase{1, "abcabc", "bc", 2},
                    FindCase{3, "abcabc", "bc", 5},
                    FindCase{6, "abcabc", "bc", 0}, FindCase{1, "ABC", "b", 0},
                    FindCase{1, "ab", "abc", 0}, FindCase{1, "abc", "", 1},
                    FindCase{1, "", "", 0}, FindCase{1, "", "a", 0},
                    FindCase{3, "abc", "", 3}, FindCase{4, "abc", "", 0},
                    FindCase{10, "abc", "c", 0}, FindCase{0, "abc", "a", -5},
                    FindCase{-1, "abc", "a", -5}, FindCase{0, "", "a", -5},
                    FindCase{32767, "abc", "a", 0}, FindCase{1, "aab", "ab", 2},
                    FindCase{1, std::string_view("x\0y", 3),
                             std::string_view("\0y", 2), 2}));

struct CutCase {
  const char* operation;  // "mid" or "right"
  std::string_view text;
  std::int16_t start;  // unused by "right"
  std::int16_t count;
  std::string_view expected;
  int error;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.operation << "(\"" << c.text << "\", " << c.start << ", " << c.count
       << ")";
}

class CutTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutTest, GivesBytesOrError) {
  const CutCase& c = GetParam();
  ScopedStringSpace space;
  std::string result;
  const auto error = errorOf([&] {
    ByteString piece = std::string_view(c.operation) == "mid"
                           ? midText(text(c.text), c.start, c.count)
                           : rightText(text(c.text), c.count);
    result = piece.bytes();
  });
  if (c.error != 0) {
    EXPECT_EQ(error, c.error);
  } else {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(result, c.expected);
  }
  EXPECT_EQ(space.space().used(), 0) << "every piece was released";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutTest,
    testing::Values(CutCase{"mid", "abcdef", 2, 3, "bcd", 0},
                    CutCase{"mid", "abcdef", 5, 10, "ef", 0},
                    CutCase{"mid", "abcdef", 6, 1, "f", 0},
                    CutCase{"mid", "abcdef", 7, 1, "", 0},
                    CutCase{"mid", "abcdef", 1, 0, "", 0},
                    CutCase{"mid", "abcdef", 1, 99, "abcdef", 0},
                    CutCase{"mid", "", 1, 5, "", 0},
                    CutCase{"mid", "abcdef", 0, 1, "", 5},
                    CutCase{"mid", "abcdef", 2, -1, "", 5},
                    CutCase{"mid", "abc", 9, -1, "", 5},
                    CutCase{"mid", "abc", 0, 0, "", 5},
                    CutCase{"right", "abcdef", 0, 2, "ef", 0},
                    CutCase{"right", "abcdef", 0, 0, "", 0},
                    CutCase{"right", "abcdef", 0, 9, "abcdef", 0},
                    CutCase{"right", "", 0, 3, "", 0},
                    CutCase{"right", "abcdef", 0, -1, "", 5}));

TEST(BuildTest, SpacesAndCharText) {
  ScopedStringSpace space;
  EXPECT_TRUE(spaces(0).empty());
  EXPECT_EQ(spaces(3).bytes(), "   ");
  EXPECT_EQ(spaces(32767).length(), 32767);
  EXPECT_EQ(errorOf([] { spaces(-1); }), 5);
  EXPECT_EQ(charText(0).bytes(), std::string_view("\0", 1));
  EXPECT_EQ(charText(255).bytes(), "\xFF");
  EXPECT_EQ(errorOf([] { charText(256); }), 5);
  EXPECT_EQ(errorOf([] { charText(-1); }), 5);
}

TEST(BuildTest, ConcatenateStopsAtMaximumLength) {
  // Room for the operand and its copy, more than the program ever has.
  ScopedStringSpace space(2 * StringSpace::occupancy(32767));
  const ByteString longest = spaces(32767);
  EXPECT_EQ(concatenate(longest, ByteString()).length(), 32767);
  EXPECT_EQ(errorOf([&] { concatenate(longest, text("x")); }), 5);
  EXPECT_TRUE(concatenate(ByteString(), ByteString()).empty());
}

// A cut from a variable joined with a variable either way round, as the
// join stays pending: 32,767 bytes is the longest, one more is refused.
TEST(BuildTest, PendingJoinStopsAtMaximumLength) {
  ScopedStringSpace space(4 * StringSpace::occupancy(32767));
  const ByteString longest = spaces(32767);
  const ByteString one = text("x");
  const ByteString two = text("xy");
  for (const bool past : {false, true}) {
    const ByteString& right = past ? two : one;
    const std::optional<int> refused = past ? std::optional(5) : std::nullopt;
    std::size_t length = 0;
    EXPECT_EQ(errorOf([&] {
                length =
                    ByteString(concatenate(midText(longest, 1, 32766), right))
                        .bytes()
                        .size();
              }),
              refused);
    EXPECT_EQ(length, past ? 0u : 32767u);
    length = 0;
    EXPECT_EQ(errorOf([&] {
                length =
                    ByteString(concatenate(right, midText(longest, 1, 32766)))
                        .bytes()
                        .size();
              }),
              refused);
    EXPECT_EQ(length, past ? 0u : 32767u);
  }
}

// Every short length on either side, where the bytes are moved in pieces
// of fixed size, and a few longer ones; distinct bytes show a piece that
// lands in the wrong place.
TEST(BuildTest, ConcatenateKeepsEveryByteInPlace) {
  ScopedStringSpace space;
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 7 + 1);
  const ByteString all = ByteString::literal(bytes);
  for (int leftLength = 0; leftLength <= 40; ++leftLength) {
    for (int rightLength = 0; rightLength <= 40; ++rightLength) {
      const std::string left = bytes.substr(0, leftLength);
      const std::string right = bytes.substr(64 - rightLength);
      const ByteString rightValue = rightText(all, rightLength);
      const ByteString leftValue = midText(all, 1, leftLength);
      EXPECT_EQ(concatenate(leftValue, rightValue).bytes(), left + right);
      EXPECT_EQ(ByteString(concatenate(midText(all, 1, leftLength), rightValue))
                    .bytes(),
                left + right);
    }
  }
}

// Every length a copy takes a different way for (none, one byte, fixed
// moves, sixteen at a time, the library), at every place within sixteen:
// the bytes land exactly, and the bytes either side are left alone.
TEST(BuildTest, CopiesEveryLengthExactlyInPlace) {
  std::string source(400, ' ');
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<char>(i * 13 + 5);
  }
  for (std::size_t count = 0; count <= 300; ++count) {
    for (std::size_t at = 0; at < 16; ++at) {
      std::string target(340, '\xAA');
      detail::copyBytes(target.data() + at + 8, source.data() + at, count);
      std::string expected(340, '\xAA');
      expected.replace(at + 8, count, source, at, count);
      ASSERT_EQ(target, expected) << count << " at " << at;
    }
  }
}

// Every run of blanks from none to past four words, with the first other
// byte (a tag, a tab, a NUL) at each place and at none: against the
// byte-by-byte answer, in storage of exactly that size.
TEST(BlanksTest, LeadingBlanksAtEveryLength) {
  for (const char other : {'<', '\t', '\0'}) {
    for (std::size_t blanks = 0; blanks <= 40; ++blanks) {
      for (std::size_t after = 0; after <= 9; ++after) {
        std::string bytes(blanks, ' ');
        if (after > 0) bytes += other + std::string(after - 1, ' ');
        const auto exact = std::make_unique<char[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const std::string_view view(exact.get(), bytes.size());
        SCOPED_TRACE(testing::Message()
                     << blanks << " blanks, then " << after << " bytes");
        EXPECT_EQ(afterLeadingBlanks(view).size(), bytes.size() - blanks);
        EXPECT_EQ(allBlanks(view), after == 0);
      }
    }
  }
}

TEST(CompareTest, OrdersBytesAsUnsigned) {
  EXPECT_EQ(compareText(text("abc"), text("abd")), std::strong_ordering::less);
  EXPECT_EQ(compareText(text("ab"), text("abc")), std::strong_ordering::less);
  EXPECT_EQ(compareText(text("b"), text("abc")), std::strong_ordering::greater);
  EXPECT_EQ(compareText(ByteString(), ByteString()),
            std::strong_ordering::equal);
  EXPECT_EQ(compareText(text("\xC8"), text("A")),
            std::strong_ordering::greater);
}

TEST(ValueTest, AssignmentCopiesAndKeepsZeroBytes) {
  ScopedStringSpace space;
  ByteString first = ByteString::make("old", CallSite::current());
  ByteString second;
  assign(second, first);
  first = concatenate(text("n"), text("ew"));
  EXPECT_EQ(second.bytes(), "old");
  EXPECT_EQ(first.bytes(), "new");
  const ByteString withZero = text(std::string_view("a\0b", 3));
  EXPECT_EQ(textLength(withZero), 3);
}

// The storage rules: what a value occupies, and where 14 is raised.
TEST(StorageTest, ValuesOccupyEvenLengthPlusTwo) {
  ScopedStringSpace space;
  EXPECT_EQ(StringSpace::occupancy(0), 0);
  EXPECT_EQ(StringSpace::occupancy(1), 4);
  EXPECT_EQ(StringSpace::occupancy(2), 4);
  EXPECT_EQ(StringSpace::occupancy(3), 6);
  {
    const ByteString literal = text("takes nothing");
    const ByteString empty = midText(literal, 1, 0);
    EXPECT_EQ(space.space().used(), 0);
    const ByteString piece = midText(literal, 1, 5);
    EXPECT_EQ(space.space().used(), 8);
  }
  EXPECT_EQ(space.space().used(), 0);
}

TEST(StorageTest, ConcatenateNeedsRoomWhileOperandsAreHeld) {
  // Two 100-byte operands (102 each) and a 200-byte result (202): 406.
  for (const int capacity : {405, 406}) {
    ScopedStringSpace space(capacity);
    const auto error = errorOf([] {
      ByteString joined = concatenate(spaces(100), spaces(100));
      EXPECT_EQ(StringSpace::current().used(), 202);
    });
    EXPECT_EQ(error, capacity < 406 ? std::optional(14) : std::nullopt)
        << capacity;
  }
}

// An intermediate left operand is extended where it stands: the bytes must
// come out right whether its storage is in itself, a buffer with room, a
// buffer too small or a constant, and the storage is charged as if the
// result were made beside both operands, even when nothing is added.
TEST(StorageTest, JoinHoldChargesAsTheJoinWhileItLives) {
  // Two 100-byte variables (102 each) and their 200-byte join (202): 406.
  for (const int capacity : {405, 406}) {
    ScopedStringSpace space(capacity);
    const ByteString left = spaces(100);
    const ByteString right = spaces(100);
    const auto error = errorOf([&] {
      const JoinHold joined(left, right);
      EXPECT_EQ(StringSpace::current().used(), 406);
    });
    EXPECT_EQ(error, capacity < 406 ? std::optional(14) : std::nullopt)
        << capacity;
    EXPECT_EQ(StringSpace::current().used(), 204) << capacity;
  }
  // Too long a join is 5 before any storage is asked for; an empty one
  // takes none.
  ScopedStringSpace space(StringSpace::occupancy(32767));
  const ByteString longest = spaces(32767);
  EXPECT_EQ(errorOf([&] { JoinHold joined(longest, text("x")); }), 5);
  const JoinHold empty(ByteString::literal(""), ByteString::literal(""));
  EXPECT_EQ(StringSpace::current().used(), StringSpace::occupancy(32767));
}

TEST(StorageTest, JoiningAfterAnIntermediateChargesAsANewValue) {
  const std::string source(300, 'x');
  for (const int leftLength : {0, 1, 5, 16, 17, 63, 64, 100, 200}) {
    for (const int rightLength : {0, 1, 2, 47, 64}) {
      const std::string left = std::string(source, 0, leftLength);
      const std::string right = std::string(rightLength, 'y');
      const int needed = StringSpace::occupancy(leftLength) +
                         StringSpace::occupancy(rightLength) +
                         StringSpace::occupancy(leftLength + rightLength);
      for (const int capacity : {needed - 1, needed}) {
        ScopedStringSpace space(capacity);
        std::string joined;
        const auto error = errorOf([&] {
          const ByteString rightValue =
              ByteString::make(right, CallSite::current());
          const ByteString whole = ByteString::literal(source);
          joined =
              ByteString(concatenate(midText(whole, 1, leftLength), rightValue))
                  .bytes();
        });
        const bool fits = capacity >= needed || leftLength + rightLength == 0;
        EXPECT_EQ(error, fits ? std::nullopt : std::optional(14))
            << leftLength << " + " << rightLength << " in " << capacity;
        if (fits) {
          EXPECT_EQ(joined, left + right);
        }
        EXPECT_EQ(space.space().used(), 0);
      }
    }
  }
  // Spaces are a constant: joining after them copies them first.
  ScopedStringSpace space;
  EXPECT_EQ(concatenate(spaces(3), text("ab")).bytes(), "   ab");
  EXPECT_EQ(concatenate(concatenate(spaces(1), text("a")), text("b")).bytes(),
            " ab");
}

TEST(StorageTest, AssigningAnIntermediateMovesIt) {
  ScopedStringSpace space(110);
  ByteString variable;
  variable = spaces(100);  // 102 bytes, moved in
  variable = spaces(4);    // old value released after the move
  EXPECT_EQ(space.space().used(), 6);
  // A copy from a variable needs room for the copy first.
  ByteString big = spaces(100);
  EXPECT_EQ(errorOf([&] { assign(variable, big); }), 14);
  EXPECT_EQ(variable.bytes(), "    ") << "a failed assignment changes nothing";
}

// A variable assigned to itself stays as it is and needs no room for a
// copy; a value that holds bytes of its own but no storage (a number text)
// takes the storage of what is assigned to it and gives back none.
TEST(StorageTest, SelfAssignmentAndValuesWithoutStorage) {
  // Room for the variable and nothing more, 2 bytes held by something
  // else.
  ScopedStringSpace space(StringSpace::occupancy(5) + 2);
  space.space().take(2, CallSite::current());
  ByteString variable = ByteString::make("value", CallSite::current());
  EXPECT_EQ(errorOf([&] { assign(variable, variable); }), std::nullopt);
  EXPECT_EQ(variable.bytes(), "value");
  EXPECT_EQ(space.space().used(), StringSpace::occupancy(5) + 2);
  variable.release();
  space.space().give(2);

  ByteString number = formatSingle(12.5f);
  EXPECT_EQ(space.space().used(), 0);
  number.assignJoin("ab", "c", CallSite::current());
  EXPECT_EQ(number.bytes(), "abc");
  EXPECT_EQ(space.space().used(), StringSpace::occupancy(3));
  ByteString other = formatSingle(3.0f);
  const ByteString source = text("wxyz");
  other = midText(source, 2, 2);
  EXPECT_EQ(other.bytes(), "xy");
  EXPECT_EQ(space.space().used(),
            StringSpace::occupancy(3) + StringSpace::occupancy(2));
}

// Pending cuts joined on with variables, on either side (an empty one
// too), to three and more pieces: the bytes in order, and each join's storage
// taken while the one before it still holds its own, so 14 comes exactly where
// the last join and the one before need room together, with the target
// unchanged.
TEST(StorageTest, PendingJoinsOfMorePiecesChargeAsEachJoinMade) {
  // The variables: 10 + 4 + 6 + 6; the target: 6; the joins of 5, 5, 8 and
  // 12 bytes (8, 8, 10 and 14) each made while the one before is held.
  constexpr int kVariables = 26 + 6;
  constexpr int kPeak = 10 + 14;
  for (const int capacity : {kVariables + kPeak - 1, kVariables + kPeak}) {
    ScopedStringSpace space(capacity);
    const ByteString a = ByteString::make("abcdefgh", CallSite::current());
    const ByteString b = ByteString::make("ij", CallSite::current());
    const ByteString c = ByteString::make("klm", CallSite::current());
    const ByteString d = ByteString::make("nopq", CallSite::current());
    const ByteString e{};
    ByteString target = ByteString::make("old", CallSite::current());
    const auto error = errorOf([&] {
      target = concatenate(
          d, concatenate(concatenate(concatenate(midText(a, 2, 3), b), e), c));
    });
    if (capacity < kVariables + kPeak) {
      EXPECT_EQ(error, kOutOfStringSpace);
      EXPECT_EQ(target.bytes(), "old");
      EXPECT_EQ(space.space().used(), kVariables);
    } else {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(target.bytes(), "nopqbcdijklm");
      EXPECT_EQ(space.space().used(),
                kVariables - 6 + StringSpace::occupancy(12));
    }
  }
}

// Assigning a join into a variable, which reuses the variable's storage when
// it can, against making the join as a new value and moving it in: the same
// bytes, the same charge after it, 14 at the same capacity with the old value
// kept, also when the pieces stand in the variable itself (and, for pieces
// from outside any value, without looking where they stand).
TEST(StorageTest, AssigningAJoinInPlaceActsAsMovingInANewValue) {
  std::mt19937 random(20261224);
  const std::string source = [&] {
    std::string bytes(400, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
  }();
  const std::string outside(300, 'o');
  const auto pick = [&](int most) {
    return static_cast<int>(random() % static_cast<unsigned>(most + 1));
  };
  // A variable in one of the states a value can be in.
  const auto variableOf = [&](int kind, int length) {
    switch (kind) {
      case 0:
        return ByteString();
      case 1:
        return ByteString::literal("a constant text");
      default: {
        ByteString value = ByteString::make(
            std::string_view(source).substr(0, length), CallSite::current());
        if (kind == 3) value.release();  // empty, its storage given back
        return value;
      }
    }
  };
  for (int round = 0; round < 3000; ++round) {
    const int kind = pick(3);
    const int oldLength = pick(1) == 0 ? pick(20) : pick(300);
    const bool fromItself = pick(2) == 0;
    const int firstLength = pick(3) == 0 ? pick(16) : pick(200);
    const int secondLength = pick(1) == 0 ? pick(8) : pick(100);
    // Where the pieces start in their text (the variable's own bytes, or a
    // text beside it).
    const int firstAt = pick(100);
    const int secondAt = pick(100);
    std::optional<int> errors[2];
    std::string results[2];
    int charges[2] = {};
    const int needed = [&] {
      ScopedStringSpace probe;
      ByteString variable = variableOf(kind, oldLength);
      return StringSpace::occupancy(variable.length()) +
             StringSpace::occupancy(firstLength + secondLength);
    }();
    const int capacity = needed - pick(1);
    for (const bool inPlace : {false, true}) {
      ScopedStringSpace space(capacity + 10);
      space.space().take(10, CallSite::current());  // held by something else
      ByteString variable;
      if (errorOf([&] { variable = variableOf(kind, oldLength); })) {
        continue;  // the variable itself does not fit
      }
      const std::string before(variable.bytes());
      const std::string_view text =
          fromItself ? variable.bytes() : std::string_view(outside);
      const auto piece = [&](int at, int length) {
        const auto from =
            std::min<std::size_t>(static_cast<std::size_t>(at), text.size());
        return text.substr(from, static_cast<std::size_t>(length));
      };
      const std::string_view first = piece(firstAt, firstLength);
      const std::string_view second = piece(secondAt, secondLength);
      const std::string expected = std::string(first) + std::string(second);
      errors[inPlace] = errorOf([&] {
        if (inPlace) {
          variable.assignJoin(first, second, CallSite::current());
        } else {
          variable = ByteString::make(first, second, CallSite::current());
        }
      });
      results[inPlace] = std::string(variable.bytes());
      charges[inPlace] = space.space().used();
      EXPECT_EQ(results[inPlace], errors[inPlace] ? before : expected);
      variable.release();
      space.space().give(10);
      EXPECT_EQ(space.space().used(), 0);
    }
    EXPECT_EQ(errors[0], errors[1]) << round;
    EXPECT_EQ(results[0], results[1]) << round;
    EXPECT_EQ(charges[0], charges[1]) << round;
  }
}

// Cuts of variables assigned to a variable, alone or joined, also where the
// cut is of the variable itself: the bytes as cut and joined, storage for
// each result taken while what it is made of is held and while the old value
// is held, so 14 comes exactly at that capacity, with the variable unchanged.
TEST(StorageTest, CutsAssignedToAVariableNeedRoomWhileTheOldValueIsHeld) {
  const auto occupancy = [](std::size_t length) {
    return StringSpace::occupancy(static_cast<int>(length));
  };
  std::mt19937 random(1224);
  const auto pick = [&](int most) {
    return static_cast<int>(random() % static_cast<unsigned>(most + 1));
  };
  const auto bytesOf = [&](int length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (char& byte : bytes) byte = static_cast<char>('a' + random() % 26);
    return bytes;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::string oldBytes = bytesOf(pick(1) == 0 ? pick(20) : pick(300));
    const std::string otherBytes = bytesOf(pick(200));
    const int shape = pick(5);
    const bool ofItself = pick(1) == 0;
    const bool joinItself = pick(1) == 0;
    const auto start = static_cast<std::int16_t>(1 + pick(120));
    const auto count = static_cast<std::int16_t>(pick(150));
    const auto tail = static_cast<std::int16_t>(pick(150));
    // The bytes and the storage the statement needs on top of the old value.
    const std::string& cutBytes = ofItself ? oldBytes : otherBytes;
    const std::string& joinBytes = joinItself ? oldBytes : otherBytes;
    const std::string mid = start > static_cast<int>(cutBytes.size())
                                ? std::string()
                                : cutBytes.substr(start - 1, count);
    const std::string right = cutBytes.substr(
        cutBytes.size() - std::min<std::size_t>(tail, cutBytes.size()));
    std::string expected;
    int needed = 0;
    switch (shape) {
      case 0:
        expected = mid;
        needed = occupancy(mid.size());
        break;
      case 1:
        expected = right;
        needed = occupancy(right.size());
        break;
      case 2:
        expected = mid + joinBytes;
        needed = occupancy(mid.size()) + occupancy(expected.size());
        break;
      case 3:
        expected = joinBytes + right;
        needed = occupancy(right.size()) + occupancy(expected.size());
        break;
      case 4:
        expected = mid + joinBytes + "<br>";
        needed = std::max(
            occupancy(mid.size()) + occupancy(mid.size() + joinBytes.size()),
            occupancy(mid.size() + joinBytes.size()) +
                occupancy(expected.size()));
        break;
      default:
        expected = mid + right;
        needed = occupancy(mid.size()) + occupancy(right.size()) +
                 occupancy(expected.size());
        break;
    }
    const int held = occupancy(oldBytes.size()) + occupancy(otherBytes.size());
    for (const int capacity : {held + needed - 1, held + needed}) {
      if (capacity < held) continue;  // nothing is needed
      ScopedStringSpace space(capacity);
      ByteString variable = ByteString::make(oldBytes, CallSite::current());
      const ByteString other =
          ByteString::make(otherBytes, CallSite::current());
      const ByteString& cut = ofItself ? variable : other;
      const ByteString& joined = joinItself ? variable : other;
      const ByteString lineBreak = ByteString::literal("<br>");
      const auto error = errorOf([&] {
        switch (shape) {
          case 0:
            variable = midText(cut, start, count);
            break;
          case 1:
            variable = rightText(cut, tail);
            break;
          case 2:
            variable = concatenate(midText(cut, start, count), joined);
            break;
          case 3:
            variable = concatenate(joined, rightText(cut, tail));
            break;
          case 4:
            variable = concatenate(
                concatenate(midText(cut, start, count), joined), lineBreak);
            break;
          default:
            variable =
                concatenate(midText(cut, start, count), rightText(cut, tail));
            break;
        }
      });
      const bool fits = capacity >= held + needed || needed == 0;
      EXPECT_EQ(error, fits ? std::nullopt : std::optional(14))
          << round << " shape " << shape;
      EXPECT_EQ(variable.bytes(), fits ? expected : oldBytes) << round;
      EXPECT_EQ(space.space().used(),
                occupancy(otherBytes.size()) +
                    occupancy(fits ? expected.size() : oldBytes.size()))
          << round;
    }
  }
}

TEST(StorageTest, ArgumentsAreCheckedBeforeStorage) {
  ScopedStringSpace space(0);
  EXPECT_EQ(errorOf([] { midText(text("abc"), 0, 1); }), 5);
  EXPECT_EQ(errorOf([] { midText(text("abc"), 1, 1); }), 14);
  EXPECT_EQ(errorOf([] { spaces(-1); }), 5);
  EXPECT_EQ(errorOf([] { charText(65); }), 14);
}

}  // namespace
}  // namespace feldor
