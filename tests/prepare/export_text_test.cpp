// Texts of an export written again: each must mean to a browser what it
// meant where it stood, on one line, with no mark that feldor looks for.
#include "prepare/export_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/growth.h"
#include "support/param_name.h"

namespace feldor::prepare {
namespace {

using namespace std::string_literals;

// One run of text handed on by the tokenizer, or a part (a tag or a
// comment between runs).
struct Step {
  std::string bytes;
  TextKind kind = TextKind::Data;
  // When true, exported() calls part() and ignores bytes and kind, so kPart can leave them at any
  // value.
  bool part = false;
};

// A case with a NUL byte passes an s literal, since a plain literal turned into a std::string ends
// at its first NUL. Some literals are split in two because an escape takes in the digits after it:
// "\x1a" followed directly by b would be read as one longer hexadecimal escape, and "\0" followed
// by 3 as the single byte "\03".
Step text(std::string bytes) {
  return {std::move(bytes), TextKind::Data};
}
// References work here as in Data, so ampersands stay as they are, but a NUL is written as
// &#65533; where Data drops it.
Step rcData(std::string bytes) {
  return {std::move(bytes), TextKind::RcData};
}
// Raw text has no references: each ampersand in it is literal and must come out as &amp;, or a
// browser would start to decode what follows it.
Step raw(std::string bytes) {
  return {std::move(bytes), TextKind::Raw};
}
const Step kPart{"", TextKind::Data, true};

// Feeds the steps in order to a single ExportText, so state such as a carriage return waiting for
// its line feed, or an unfinished reference, carries over from one step to the next. There is no
// closing call: bytes() must be complete after the last step, as in CarriageReturnAtEnd, where
// "a\r" already gives "a&#10;". Only for inputs below kMostKept, since overflow fails the test.
std::string exported(const std::vector<Step>& steps, bool lineEnds = false) {
  ExportText out(lineEnds);
  for (const Step& step : steps) {
    if (step.part) {
      out.part();
    } else {
      out.append(step.bytes, step.kind);
    }
  }
  EXPECT_FALSE(out.overflowed());
  EXPECT_EQ(out.empty(), out.bytes().empty());
  return out.bytes();
}

struct TextCase {
  const char* name;
  std::vector<Step> steps;
  std::string written;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase. Without it a failure would show the raw bytes of the struct instead of the name of the
// case.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class ExportTextCaseTest : public testing::TestWithParam<TextCase> {};

TEST_P(ExportTextCaseTest, WritesWhatItMeant) {
  EXPECT_EQ(exported(GetParam().steps), GetParam().written);
}

// Every run cut in two at every byte: a run is parted only where the
// blocks were, which must not change what is written.
TEST_P(ExportTextCaseTest, WritesTheSameWhateverTheBlocks) {
  const std::vector<Step>& steps = GetParam().steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Starts at 1 and stops before the size, so both halves hold at least one byte; parts and runs
    // of one byte give no split. For "a\r\nb" the cuts are 1, 2 and 3, and the cut at 2 leaves
    // "a\r" and "\nb", which must still be written as one line end.
    for (std::size_t cut = 1; cut < steps[i].bytes.size(); ++cut) {
      std::vector<Step> split(steps.begin(), steps.begin() + i);
      // Both halves keep the kind of the run, as the same byte is written differently in another
      // kind. No part is put between them, so a reference cut here is still whole to a browser and
      // must not be closed or escaped.
      split.push_back({steps[i].bytes.substr(0, cut), steps[i].kind});
      split.push_back({steps[i].bytes.substr(cut), steps[i].kind});
      split.insert(split.end(), steps.begin() + i + 1, steps.end());
      EXPECT_EQ(exported(split), GetParam().written)
          << "run " << i << " split at " << cut;
    }
  }
}

// Where a part or a dropped NUL interrupts a possible reference, the next byte decides. If it
// could continue the reference, a prefix that already decodes is closed with a semicolon, and any
// other has its ampersand escaped: "&#12" then "3" gives "&#12;3", while "&am" then "p;" gives
// "&amp;amp;". In "&notin" then ";" only "&not" decodes without a semicolon, hence "&not;in;". A
// byte that can't continue it, such as a blank or "<", leaves the ampersand alone. A part also
// separates a carriage return from a line feed, which then count as two line ends.
INSTANTIATE_TEST_SUITE_P(
    ExportText, ExportTextCaseTest,
    testing::Values(
        // Line ends.
        TextCase{"LineFeed", {text("a\nb")}, "a&#10;b"},
        TextCase{"CarriageReturnLineFeed", {text("a\r\nb")}, "a&#10;b"},
        TextCase{"CarriageReturn", {text("a\rb")}, "a&#10;b"},
        TextCase{"CarriageReturnTwice", {text("a\r\r\nb")}, "a&#10;&#10;b"},
        TextCase{"LineFeedCarriageReturn", {text("a\n\rb")}, "a&#10;&#10;b"},
        TextCase{"LineFeedTwice", {text("\n\n")}, "&#10;&#10;"},
        TextCase{"CarriageReturnAtEnd", {text("a\r")}, "a&#10;"},
        TextCase{"LineEndAcrossRuns", {text("a\r"), text("\nb")}, "a&#10;b"},
        TextCase{"LineEndsAcrossAPart",
                 {text("a\r"), kPart, text("\nb")},
                 "a&#10;&#10;b"},
        TextCase{"LineEndsAcrossANul", {text("a\r\0\nb"s)}, "a&#10;&#10;b"},
        TextCase{"LineEndsInRcDataAndRawText",
                 {rcData("a\r\nb\r"), kPart, raw("\nc\rd")},
                 "a&#10;b&#10;&#10;c&#10;d"},
        // What a browser would read as markup or not show.
        TextCase{"LessAndGreaterThan", {text("a<b>c")}, "a&lt;b&gt;c"},
        TextCase{"Byte26",
                 {text("a\x1a"
                       "b")},
                 "a&#26;b"},
        TextCase{"Byte26InRawText", {raw("\x1a")}, "&#26;"},
        TextCase{
            "AmpersandKeptInText", {text("a&amp;b & c&lt")}, "a&amp;b & c&lt"},
        TextCase{"AmpersandKeptInRcData", {rcData("a&amp;b&")}, "a&amp;b&"},
        TextCase{
            "AmpersandInRawText", {raw("a&amp;b&<")}, "a&amp;amp;b&amp;&lt;"},
        TextCase{"NulDroppedInText", {text("a\0b\0"s)}, "ab"},
        TextCase{"NulInRcData", {rcData("a\0b"s)}, "a&#65533;b"},
        TextCase{"NulInRawText", {raw("\0"s)}, "&#65533;"},
        TextCase{"OtherBytesAsTheyAre",
                 {text("\t\f \x7f\xC3\xA9\xE9\x01")},
                 "\t\f \x7f\xC3\xA9\xE9\x01"},
        // A character reference cut short by a part must stay as it was.
        TextCase{
            "NamedCutShort", {text("&am"), kPart, text("p;")}, "&amp;amp;"},
        TextCase{"NamedWithoutSemicolon",
                 {text("&amp"), kPart, text("x")},
                 "&amp;x"},
        TextCase{"NamedWithoutSemicolonBeforeSemicolon",
                 {text("&amp"), kPart, text(";")},
                 "&amp;;"},
        TextCase{"NamedLongerBeforeSemicolon",
                 {text("&notin"), kPart, text(";")},
                 "&not;in;"},
        TextCase{"NamedShorterBeforeMore",
                 {text("&not"), kPart, text("in")},
                 "&not;in"},
        TextCase{
            "NamedUnknown", {text("&no"), kPart, text("tin;")}, "&amp;notin;"},
        TextCase{"Decimal", {text("&#12"), kPart, text("3")}, "&#12;3"},
        TextCase{
            "DecimalWithoutDigits", {text("&#"), kPart, text("1")}, "&amp;#1"},
        TextCase{"Hexadecimal", {text("&#x1"), kPart, text("F")}, "&#x1;F"},
        TextCase{"HexadecimalWithoutDigits",
                 {text("&#X"), kPart, text("41;")},
                 "&amp;#X41;"},
        TextCase{"LongestName",
                 {text("&CounterClockwiseContourIntegral"), kPart, text(";")},
                 "&amp;CounterClockwiseContourIntegral;"},
        TextCase{"DecimalWithManyDigits",
                 {text("&#" + std::string(28, '0') + "65"), kPart, text("5")},
                 "&#" + std::string(28, '0') + "65;5"},
        TextCase{"AmpersandAlone", {text("AT&"), kPart, text("T")}, "AT&amp;T"},
        TextCase{"AmpersandBeforeNumber",
                 {text("&"), kPart, text("#65;")},
                 "&amp;#65;"},
        TextCase{"NulCutsShortToo", {text("&am\0p;"s)}, "&amp;amp;"},
        TextCase{"NulAfterNamed", {text("&amp\0x"s)}, "&amp;x"},
        TextCase{"NulAfterDecimal",
                 {text("&#12\0"
                       "3"s)},
                 "&#12;3"},
        TextCase{"NulAfterAmpersand", {text("AT&\0T"s)}, "AT&amp;T"},
        TextCase{"NulsAndPartsTogether",
                 {text("&#12\0"s), kPart, text("\0"s), kPart, text("3")},
                 "&#12;3"},
        TextCase{"RcDataCutShort",
                 {rcData("&am"), kPart, rcData("p;")},
                 "&amp;amp;"},
        TextCase{"WholeReferenceBeforeAPart",
                 {text("&amp;"), kPart, text("x")},
                 "&amp;x"},
        TextCase{"ReferenceEndedBeforeAPart",
                 {text("&#12a"), kPart, text("3 &am "), kPart, text("p;")},
                 "&#12a3 &am p;"},
        TextCase{
            "BlankAfterAPart", {text("&am"), kPart, text(" p;")}, "&am p;"},
        TextCase{
            "LessThanAfterAPart", {text("&am"), kPart, text("<")}, "&am&lt;"},
        TextCase{
            "LineEndAfterAPart", {text("&#1"), kPart, text("\n")}, "&#1&#10;"},
        TextCase{"RawAmpersandBeforeAPart",
                 {raw("&"), kPart, text("amp;")},
                 "&amp;amp;"},
        TextCase{"PartFirst", {kPart, text("x")}, "x"},
        TextCase{"PartsWithoutReference",
                 {text("a"), kPart, text("b"), kPart, text("c")},
                 "abc"}),
    testing_support::PrintedName());

// The flag changes line ends only. Pairs are still joined, also across runs: "d\r\r\ne" has two
// line ends, a lone carriage return and a pair, and the last "\r" with the "\n" of the next run
// makes one.
TEST(ExportTextTest, WritesLineEndsAsLineFeedsWhenAsked) {
  EXPECT_EQ(exported({text("a\r\nb\rc\nd\r\r\ne\r"), text("\nf")}, true),
            "a\nb\nc\nd\n\ne\nf");
  // The other bytes are still escaped: "<" and byte 26 become references, the NUL is dropped, and
  // the ampersand stays in Data but is escaped in Raw.
  EXPECT_EQ(exported({text("a<\0&\x1a"s), raw("&")}, true), "a&lt;&&#26;&amp;");
}

// The limit counts bytes written. Filling it exactly is no overflow; the flag is set by the first
// byte that finds no room.
TEST(ExportTextTest, KeepsTheMostAndNoMore) {
  ExportText exact;
  exact.append(std::string(ExportText::kMostKept - 1, 'a'), TextKind::Data);
  exact.append("b", TextKind::Data);
  EXPECT_FALSE(exact.overflowed());
  EXPECT_EQ(exact.bytes().size(), ExportText::kMostKept);

  ExportText onePast = exact;
  onePast.append("c", TextKind::Data);
  EXPECT_TRUE(onePast.overflowed());
  EXPECT_EQ(onePast.bytes(), exact.bytes());
  // Overflow lasts: later runs and parts add nothing until clear(), which empties the bytes and
  // resets the flag together, so the object can be used again.
  onePast.append("d", TextKind::Data);
  onePast.part();
  onePast.append("e", TextKind::Data);
  EXPECT_EQ(onePast.bytes(), exact.bytes()) << "nothing kept after";

  onePast.clear();
  EXPECT_TRUE(onePast.empty());
  EXPECT_FALSE(onePast.overflowed());
  onePast.append("x", TextKind::Data);
  EXPECT_EQ(onePast.bytes(), "x");

  // A single run that is too long is kept up to the limit, not refused as a whole.
  ExportText inOneRun;
  inOneRun.append(std::string(ExportText::kMostKept + 100, 'a'),
                  TextKind::Data);
  EXPECT_TRUE(inOneRun.overflowed());
  EXPECT_EQ(inOneRun.bytes().size(), ExportText::kMostKept);
}

TEST(ExportTextTest, PartsNoReferenceWhenItKeepsTheMost) {
  // Leaves room for three bytes. The shortest reference written here, "&lt;", needs four, so none
  // of the first four tails may leave a trace, not even a lone ampersand. Of the two three-byte
  // characters in the last tail the first fits exactly and the second must be left out whole.
  const std::string lead(ExportText::kMostKept - 3, 'a');
  for (const std::string& tail :
       {"&amp;"s, "<"s, "\n"s, "\0"s, "\xE2\x82\xAC"s + "\xE2\x82\xAC"}) {
    // Data can't be in this list, because it drops a NUL: that tail would write nothing and so not
    // overflow.
    for (const TextKind kind : {TextKind::RcData, TextKind::Raw}) {
      ExportText out;
      out.append(lead, kind);
      out.append(tail, kind);
      EXPECT_TRUE(out.overflowed());
      // The pair of three-byte characters is the one tail of six bytes, so its size picks the case
      // where one character is kept.
      EXPECT_EQ(out.bytes(), lead + (tail.size() == 6 ? "\xE2\x82\xAC" : ""))
          << testing::PrintToString(tail);
    }
  }
}

// A title with a tag after each byte, and a text that holds many marks:
// each takes time in proportion to its length.
TEST(ExportTextTest, TakesLinearTime) {
  const auto count = [](std::size_t size) { return size; };
  // Each lead leaves a different state at the first part: no ampersand, an ampersand alone, a
  // number without digits, an unfinished name, and a name ended by a blank. Looking back to the
  // ampersand again at each part would make the time grow with the square of the length.
  for (const std::string& lead : {""s, "&"s, "&#"s, "&a"s, "&a "s}) {
    const double growth = testing_support::growthOverEightTimes(
        count,
        [&lead](std::size_t parts) {
          ExportText out;
          out.append(lead, TextKind::Data);
          for (std::size_t i = 0; i < parts; ++i) {
            out.part();
            // A digit can continue both a number and a name, so it keeps a reference open where
            // another byte might end it.
            out.append("0", TextKind::Data);
          }
        },
        ExportText::kMostKept / 8);
    EXPECT_LT(growth, testing_support::kMostLinearGrowth)
        << testing::PrintToString(lead);
  }
}

TEST(ExportTextTest, HidesMarksInLinearTime) {
  for (const std::string_view mark : {"HREF", "FOLDED"}) {
    // Ends the text with nothing or with an unfinished mark, which must come out unchanged.
    for (const std::string_view other : {"", "FOLDE", "HRE"}) {
      const auto make = [&](std::size_t size) {
        std::string text;
        while (text.size() < size) text += mark;
        return text + std::string(other);
      };
      const double growth = testing_support::growthOverEightTimes(
          make,
          [&](const std::string& text) {
            // Hiding a mark turns its last letter, one byte, into a reference of five, so each
            // adds four: "HREFHREF" has 8 bytes and 2 marks and becomes 16 bytes. The unfinished
            // mark at the end is taken off before dividing, as it adds nothing.
            const std::size_t marks =
                (text.size() - other.size()) / mark.size();
            EXPECT_EQ(hiddenMarks(text).size(), text.size() + marks * 4);
          },
          ExportText::kMostKept / 8);
      EXPECT_LT(growth, testing_support::kMostLinearGrowth) << mark << other;
    }
  }
}

struct ValueCase {
  const char* name;
  std::string raw;
  std::string written;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.name;
}

class ExportTextValueTest : public testing::TestWithParam<ValueCase> {};

// appendValue adds to what is already in the string and writes no quotes of its own; the caller
// opens and closes them. The start of the tag in out shows that earlier content is kept.
TEST_P(ExportTextValueTest, WritesTheValueBetweenDoubleQuotes) {
  std::string out = "x=\"";
  appendValue(GetParam().raw, out);
  EXPECT_EQ(out, "x=\"" + GetParam().written);
}

// The raw value may already hold references, so ampersands pass unchanged and "&amp;" is not
// escaped twice. A double quote must be escaped because it would end the value, while a single
// quote can stay.
INSTANTIATE_TEST_SUITE_P(
    ExportText, ExportTextValueTest,
    testing::Values(
        ValueCase{"Plain", "http://a.b/c?d=e&f=g", "http://a.b/c?d=e&f=g"},
        ValueCase{"Empty", "", ""}, ValueCase{"Quotes", "a\"b'c", "a&quot;b'c"},
        ValueCase{"LessAndGreaterThan", "<a>", "&lt;a&gt;"},
        ValueCase{"References", "&amp;&quot;&#10;", "&amp;&quot;&#10;"},
        ValueCase{"LineEnds", "a\r\nb\nc\rd", "a&#10;b&#10;c&#10;d"},
        ValueCase{"CarriageReturnTwice", "\r\r\n", "&#10;&#10;"},
        ValueCase{"LineFeedTwice", "\n\n", "&#10;&#10;"},
        ValueCase{"Nul", "a\0b"s, "a&#65533;b"},
        ValueCase{"Byte26", "\x1a", "&#26;"},
        ValueCase{"OtherBytes", "\t\xC3\xA9\xE9", "\t\xC3\xA9\xE9"}),
    testing_support::PrintedName());

struct MarksCase {
  const char* name;
  std::string text;
  std::string hidden;
};

void PrintTo(const MarksCase& c, std::ostream* out) {
  *out << c.name;
}

class ExportTextMarksTest : public testing::TestWithParam<MarksCase> {};

TEST_P(ExportTextMarksTest, HidesEveryMark) {
  const std::string hidden = hiddenMarks(GetParam().text);
  EXPECT_EQ(hidden, GetParam().hidden);
  // Checked apart from the expected text, so that a table entry which itself holds a mark can't
  // pass.
  EXPECT_EQ(hidden.find("FOLDED"), std::string::npos);
  EXPECT_EQ(hidden.find("HREF"), std::string::npos);
}

// Only the last letter of a mark becomes a reference, which a browser decodes to the same letter:
// 68 is D and 70 is F. Matching is case-sensitive. Marks may share letters: in "HREFOLDED" the F
// ends one and begins the other, and once it is written as "&#70;" no FOLDED is left, so the last
// D stays plain.
INSTANTIATE_TEST_SUITE_P(
    ExportText, ExportTextMarksTest,
    testing::Values(
        MarksCase{"None", "Folded href FOLDE HRE", "Folded href FOLDE HRE"},
        MarksCase{"Empty", "", ""}, MarksCase{"Folded", "FOLDED", "FOLDE&#68;"},
        MarksCase{"Href", "HREF", "HRE&#70;"},
        MarksCase{"Several", "a HREF b FOLDED c HREF",
                  "a HRE&#70; b FOLDE&#68; c HRE&#70;"},
        MarksCase{"FoldedThenHref", "FOLDEDHREF", "FOLDE&#68;HRE&#70;"},
        MarksCase{"HrefIntoFolded", "HREFOLDED", "HRE&#70;OLDED"},
        MarksCase{"HrefInsideFolded", "FOLDHREFED", "FOLDHRE&#70;ED"},
        MarksCase{"FoldedTwice", "FOLDEDFOLDED", "FOLDE&#68;FOLDE&#68;"},
        MarksCase{"FoldedOverlapping", "FOLDEDED", "FOLDE&#68;ED"},
        MarksCase{"RepeatedLead", "HHREFFFOLDED", "HHRE&#70;FFOLDE&#68;"}),
    testing_support::PrintedName());

// The length kept is at most both the limit and the size of the text, and smaller where the limit
// falls inside a reference or a character.
struct CutCase {
  const char* name;
  std::string text;
  std::size_t most;
  std::size_t kept;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class ExportTextCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(ExportTextCutTest, PartsNoReferenceAndNoCharacter) {
  EXPECT_EQ(cutLength(GetParam().text, GetParam().most), GetParam().kept);
}

// 33 bytes with its ampersand and semicolon, so a cut just before the semicolon has to look back
// 32 bytes to find the ampersand.
const std::string kLongReference = "&CounterClockwiseContourIntegral;";

// In "a&amp;b" the reference takes bytes 1 to 5, so limits 2 to 5 all go back to 1, while 6 keeps
// it whole. UTF-8 characters are treated alike, but a character has at most three follower bytes,
// so the search for its first byte goes back no further than that: seven bytes of A9 with a limit
// of 6 give 3, not 0. In Latin1 the byte after the cut, E9, is no follower, so the cut stays at 3.
INSTANTIATE_TEST_SUITE_P(
    ExportText, ExportTextCutTest,
    testing::Values(
        CutCase{"Shorter", "abc", 5, 3}, CutCase{"Exact", "abc", 3, 3},
        CutCase{"OneLess", "abc", 2, 2}, CutCase{"Empty", "", 0, 0},
        CutCase{"None", "abc", 0, 0},
        CutCase{"ReferenceAfterAmpersand", "a&amp;b", 2, 1},
        CutCase{"ReferenceInside", "a&amp;b", 4, 1},
        CutCase{"ReferenceBeforeSemicolon", "a&amp;b", 5, 1},
        CutCase{"ReferenceWhole", "a&amp;b", 6, 6},
        CutCase{"ReferenceAtAmpersand", "a&amp;b", 1, 1},
        CutCase{"LongReferenceAfterAmpersand", "x" + kLongReference + "y", 2,
                1},
        CutCase{"LongReferenceBeforeSemicolon", "x" + kLongReference + "y",
                kLongReference.size(), 1},
        CutCase{"LongReferenceWhole", "x" + kLongReference + "y",
                kLongReference.size() + 1, kLongReference.size() + 1},
        CutCase{"AmpersandFarBack", "AT&T " + std::string(40, 'x'), 40, 40},
        CutCase{"TwoBytesParted", "a\xC3\xA9", 2, 1},
        CutCase{"TwoBytesWhole",
                "a\xC3\xA9"
                "b",
                3, 3},
        CutCase{"ThreeBytesAfterFirst", "a\xE2\x82\xAC", 2, 1},
        CutCase{"ThreeBytesAfterSecond", "a\xE2\x82\xAC", 3, 1},
        CutCase{"ThreeBytesWhole",
                "a\xE2\x82\xAC"
                "b",
                4, 4},
        CutCase{"FourBytesAfterFirst", "a\xF0\x9F\x98\x80", 2, 1},
        CutCase{"FourBytesAfterThird", "a\xF0\x9F\x98\x80", 4, 1},
        CutCase{"FourBytesWhole",
                "a\xF0\x9F\x98\x80"
                "b",
                5, 5},
        CutCase{"Latin1", "ab\xE9\xE9\xE9", 3, 3},
        CutCase{"Latin1LikeFollowers", "\xA9\xA9\xA9\xA9\xA9\xA9\xA9", 6, 3},
        CutCase{"ReferenceThenCharacter", "a&amp;\xC3\xA9", 6, 6}),
    testing_support::PrintedName());

TEST(ExportTextTest, CutsALongReferenceOnlyBeforeIt) {
  const std::string text = "x" + kLongReference + "y";
  // Each limit from 1, just before the ampersand, to 33, with only the semicolon missing, must
  // give 1. One more would hold the whole reference.
  for (std::size_t most = 1; most <= kLongReference.size(); ++most) {
    EXPECT_EQ(cutLength(text, most), 1u) << most;
  }
}

struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* out) {
  *out << c.name;
}

class ExportTextTrimTest : public testing::TestWithParam<TrimCase> {};

// Takes text in its written form, where a line end may be "&#10;" and has to count as a blank.
TEST_P(ExportTextTrimTest, DropsBlanksAtEitherEnd) {
  EXPECT_EQ(trimmedText(GetParam().text), GetParam().trimmed);
}

// A line end counts only as the five bytes "&#10;": "&#100;" and "&#10" without its semicolon
// stay. Blanks and line ends may alternate at either end, so trimming goes on until neither is
// found, and those between other bytes are kept. A non-breaking space is not a blank here, whether
// as a reference or as bytes.
INSTANTIATE_TEST_SUITE_P(
    ExportText, ExportTextTrimTest,
    testing::Values(
        TrimCase{"Nothing", "a b", "a b"}, TrimCase{"Empty", "", ""},
        TrimCase{"Blanks", " \t\r\n\f a b \t\f\r\n ", "a b"},
        TrimCase{"OnlyBlanks", " \t ", ""},
        TrimCase{"LineEnds", "&#10;a&#10;", "a"},
        TrimCase{"OnlyLineEnds", "&#10;&#10;", ""},
        TrimCase{"Mixed", " &#10; &#10;a &#10;b&#10; &#10; ", "a &#10;b"},
        TrimCase{"OtherReferences", "&#100;a&#1;", "&#100;a&#1;"},
        TrimCase{"LineEndCutShort", "&#10a&#10", "&#10a&#10"},
        TrimCase{"NonBreakingSpace", "&nbsp;a\xC2\xA0", "&nbsp;a\xC2\xA0"}),
    testing_support::PrintedName());

// A title as a browser shows it: each run of blanks and line ends one blank.
TEST(ExportTextCollapseTest, MakesEachRunOfBlanksOne) {
  // Plain blanks and "&#10;" mixed together form one run, so "\n\n&#10;\t " becomes a single
  // blank. Runs at either end vanish instead of leaving one, and a text of blanks alone becomes
  // empty.
  EXPECT_EQ(collapsedText(" \tMy\n\n&#10;\t marks&#10;&#10;x \r\n"),
            "My marks x");
  EXPECT_EQ(collapsedText("&#10;&#10; \t"), "");
  EXPECT_EQ(collapsedText("a&#10b&#1;c"), "a&#10b&#1;c");
}

}  // namespace
}  // namespace feldor::prepare
