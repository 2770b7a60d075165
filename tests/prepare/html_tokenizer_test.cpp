// The tokenizer against what the HTML standard's tokenizer makes of each
// input: every token written as a short text (S: a start tag, E: an end
// tag, T: RC: RAW: text read as text, RCDATA or raw text, C a comment, D: a
// DOCTYPE), and the same tokens whatever the blocks the input comes in.
#include "prepare/html_tokenizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/line_counter.h"
#include "support/growth.h"
#include "support/param_name.h"

namespace feldor::prepare {
namespace {

using namespace std::string_literals;

// The short form that the expected lists are written in. The tag's name comes out as the tokenizer
// lowered it, attribute names as the input spelt them, and every value between double quotes
// whatever quotes it had, with nothing escaped: <a b='x"y>z'> becomes S:a[b="x"y>z"].
std::string written(const Tag& tag) {
  std::string out = tag.end ? "E:" : "S:";
  out += tag.name;
  for (std::size_t i = 0; i < tag.attributeCount(); ++i) {
    const Attribute& attribute = tag.attribute(i);
    out += '[';
    out += attribute.name;
    // hasValue and valueDropped are written apart because either can stand without the other. A
    // dropped value shows as [ICON="" dropped], an icon attribute with no "=" at all as [icon
    // dropped], and an empty value that was kept as [b=""].
    if (attribute.hasValue) out += "=\"" + attribute.value + "\"";
    if (attribute.valueDropped) out += " dropped";
    out += ']';
  }
  if (tag.selfClosing) out += '/';
  return out;
}

// Writes each token down; runs of text of one kind with no token between
// them are one text.
class Recorder final : public TokenSink {
 public:
  std::vector<std::string> tokens;

  // One run of text may arrive in several calls, and where it is parted depends on the blocks, so
  // pieces are joined before anything is compared. In "a</>b" nothing is reported between the
  // letters and the result is T:ab; in "a</ x>b" a comment lies between them and two texts remain.
  void text(std::string_view bytes, TextKind kind) override {
    EXPECT_FALSE(bytes.empty()) << "an empty run of text";
    // An empty lastKind_ equals no kind, so the first text, and the first after any tag, comment
    // or doctype, starts a new entry. A change of kind starts one too.
    if (lastKind_ == kind && !tokens.empty()) {
      tokens.back().append(bytes);
      return;
    }
    lastKind_ = kind;
    // The mark is put only at the start of an entry. Pieces appended later carry none, or the
    // expected text would change with the cuts.
    const char* mark = kind == TextKind::Data     ? "T:"
                       : kind == TextKind::RcData ? "RC:"
                                                  : "RAW:";
    tokens.push_back(mark + std::string(bytes));
  }
  // The tag is turned into text during the call, so nothing refers to it once the call returns.
  // The reset keeps text after the tag from being joined to text before it.
  void tag(const Tag& tag) override {
    lastKind_.reset();
    tokens.push_back(written(tag));
  }
  // The sink is told nothing of what a comment held. The cases therefore check where a comment
  // ends by the text that comes out after it: "<!-- a -- >b-->c" must give C and then T:c, not T:
  // >b.
  void comment() override {
    lastKind_.reset();
    tokens.emplace_back("C");
  }
  // The content is all that follows the word DOCTYPE, its leading blank included: "<!DOCTYPE
  // html>" is written "D: html", and "<!DocType>" is written "D:".
  void doctype(std::string_view content) override {
    lastKind_.reset();
    tokens.push_back("D:" + std::string(content));
  }

 private:
  std::optional<TextKind> lastKind_;  // of the last token, if a text
};

// The tokens of `input` fed in the blocks that start at `cuts` (ascending).
std::vector<std::string> tokensOf(std::string_view input,
                                  const std::vector<std::size_t>& cuts = {}) {
  // The tokenizer keeps reporting to this recorder until finish() returns, so the recorder is made
  // first and read last.
  Recorder recorder;
  HtmlTokenizer tokenizer(recorder);
  std::size_t from = 0;
  // A cut at 0 feeds an empty block first, and a cut at the input's size feeds one last; both must
  // change nothing. A cut past the end makes substr throw, and cuts out of order would feed some
  // bytes twice.
  for (const std::size_t cut : cuts) {
    tokenizer.feed(input.substr(from, cut - from));
    from = cut;
  }
  tokenizer.feed(input.substr(from));
  // Checked before finish(): the offset counts every byte fed, including those of a token still
  // open, such as the "<" that ends "a<".
  EXPECT_EQ(tokenizer.offset(), input.size());
  // Some input cannot be settled until it is known that no more follows. After "<!" a "--" or a
  // DOCTYPE could still come, so the comment it turns out to be can only be reported here.
  tokenizer.finish();
  return recorder.tokens;
}

// One input and the tokens it must give. Both parameterized tests below run every case, so a row
// added to the table is also tried at every possible cut.
struct TokenCase {
  const char* name;
  // A std::string and not a C string, because some inputs hold a NUL byte. Those rows need the s
  // suffix on their literals; without it the input would end at the NUL.
  std::string input;
  std::vector<std::string> tokens;
};

// GoogleTest calls this wherever it prints a case, so a message shows the short name and not the
// raw members.
void PrintTo(const TokenCase& c, std::ostream* out) {
  *out << c.name;
}

// The rows go by tokenizer state: data, markup declarations, comments, tags, RCDATA, raw text,
// script data, plaintext. Keep inputs short, since an input of n bytes is tokenized n + 3 times
// over the two tests. In TagNameWithNul the expected literal is split before "b" because a \x
// escape takes every hex digit after it, and "b" is one.
std::vector<TokenCase> tokenCases() {
  // What the end of input does depends on what is open: a tag cut off leaves no token ("t<a href"
  // gives T:t alone), while an open comment or doctype is still reported. In ScriptDoubleEscaped
  // the first "</script>" only leaves the inner script, "-->" then ends the escape, and the second
  // "</script>" is the end tag; so everything between is one RAW text.
  return {
      // The data state, and a "<" that starts no tag.
      {"Text", "a b", {"T:a b"}},
      {"LessThanBlank", "a< b", {"T:a< b"}},
      {"LessThanDigit", "a<1b", {"T:a<1b"}},
      {"LessThanEquals", "a<=b", {"T:a<=b"}},
      {"LessThanNonAscii", "a<\xC3\xA9>", {"T:a<\xC3\xA9>"}},
      {"LessThanTwice", "<<a>", {"T:<", "S:a"}},
      {"LessThanAtEnd", "a<", {"T:a<"}},
      {"LessThanSlashAtEnd", "a</", {"T:a</"}},
      {"EmptyEndTagIsNothing", "a</>b", {"T:ab"}},
      {"EndTagOfBlankIsBogusComment", "a</ x>b", {"T:a", "C", "T:b"}},
      {"EndTagOfDigitIsBogusComment", "</1 a>b", {"C", "T:b"}},
      {"QuestionMarkIsBogusComment", "<?xml version=\"1.0\"?>b", {"C", "T:b"}},
      {"BogusCommentTakesLessThan", "<?x <a>b", {"C", "T:b"}},
      {"BogusCommentLeftOpen", "<?x <a", {"C"}},
      {"EndTagBogusCommentLeftOpen", "</ x", {"C"}},
      {"TextKeepsNulAndReferences", "a\0&amp;b"s, {"T:a\0&amp;b"s}},
      // Markup declarations.
      {"BangIsBogusComment", "<!x>b", {"C", "T:b"}},
      {"BangAloneIsComment", "<!>b", {"C", "T:b"}},
      {"BangDashIsBogusComment", "<!-x>b", {"C", "T:b"}},
      {"BangAtEnd", "<!", {"C"}},
      {"BangDashAtEnd", "<!-", {"C"}},
      {"CdataIsCommentToFirstGreaterThan", "<![CDATA[a>b]]>", {"C", "T:b]]>"}},
      {"CdataInLowerCaseIsBogusComment", "<![cdata[a>b", {"C", "T:b"}},
      {"Doctype", "<!DOCTYPE html>a", {"D: html", "T:a"}},
      {"DoctypeInLowerCase", "<!doctype html>", {"D: html"}},
      {"DoctypeInMixedCase", "<!DocType>", {"D:"}},
      {"DoctypeEndsAtGreaterThanInQuotes",
       "<!DOCTYPE x PUBLIC \"a>b\">c",
       {"D: x PUBLIC \"a", "T:b\">c"}},
      {"DoctypeTakesLessThan", "<!DOCTYPE x <a>b", {"D: x <a", "T:b"}},
      {"DoctypeLeftOpen", "<!DOCTYPE x", {"D: x"}},
      {"DoctypeAloneAtEnd", "<!doctype", {"D:"}},
      {"DoctypeCutShortIsBogusComment", "<!DOCTYP>a", {"C", "T:a"}},
      {"DoctypeCutShortAtEnd", "<!DOCTYP", {"C"}},
      {"NetscapeDoctype",
       "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>",
       {"D: NETSCAPE-Bookmark-file-1", "T:\n", "S:title"}},
      // Comments.
      {"Comment", "<!-- a -->b", {"C", "T:b"}},
      {"CommentEmptyAbrupt", "<!-->b", {"C", "T:b"}},
      {"CommentDashAbrupt", "<!--->b", {"C", "T:b"}},
      {"CommentEmpty", "<!---->b", {"C", "T:b"}},
      {"CommentEndBang", "<!-- a --!>b", {"C", "T:b"}},
      {"CommentEmptyEndBang", "<!----!>b", {"C", "T:b"}},
      {"CommentThreeDashes", "<!-- a --->b", {"C", "T:b"}},
      {"CommentManyDashes", "<!-- a ------>b", {"C", "T:b"}},
      {"CommentDashDashInside", "<!-- a -- b -->c", {"C", "T:c"}},
      {"CommentDashDashBlankGreaterThan", "<!-- a -- >b-->c", {"C", "T:c"}},
      {"CommentBangNotAtEnd", "<!-- a --!x>b-->c", {"C", "T:c"}},
      {"CommentBangDashNotAtEnd", "<!-- a --!->b-->c", {"C", "T:c"}},
      {"CommentStartDashBang", "<!---!>a-->b", {"C", "T:b"}},
      {"CommentStartBang", "<!--!>a-->b", {"C", "T:b"}},
      {"CommentStartDashText", "<!---a->b-->c", {"C", "T:c"}},
      {"CommentSingleDashes", "<!-- - ->a", {"C"}},
      {"CommentNested", "<!--<!-- -->a", {"C", "T:a"}},
      {"CommentNestedAbrupt", "<!--<!-->a", {"C", "T:a"}},
      {"CommentNestedBang", "<!--<!--!>a", {"C", "T:a"}},
      {"CommentNestedDash", "<!--<!--->a", {"C", "T:a"}},
      {"CommentLeftOpen", "<!-- a <b>c</b>", {"C"}},
      {"CommentLeftOpenAfterDashes", "<!-- a --", {"C"}},
      {"CommentGreaterThanInside", "<!-- a > b -> c -->d", {"C", "T:d"}},
      // Tags and attributes.
      {"TagNamesLowered",
       "<A HREF=\"x\">t</A><DiV>",
       {"S:a[HREF=\"x\"]", "T:t", "E:a", "S:div"}},
      {"EndTagLowered", "</DIV>", {"E:div"}},
      {"MarkupInValue",
       "<a b=\"<!--\" c='-->'>d",
       {"S:a[b=\"<!--\"][c=\"-->\"]", "T:d"}},
      {"TagNameToBlank", "<a\tb\nc\fd\re f>", {"S:a[b][c][d][e][f]"}},
      {"TagNameWithNul",
       "<a\0b>"s,
       {"S:a\xEF\xBF\xBD"
        "b"}},
      {"DoubleQuoted", "<a b=\"x'y>z\">", {"S:a[b=\"x'y>z\"]"}},
      {"SingleQuoted", "<a b='x\"y>z'>", {"S:a[b=\"x\"y>z\"]"}},
      {"Unquoted", "<a b=x\"'<=`y c=d>", {"S:a[b=\"x\"'<=`y\"][c=\"d\"]"}},
      {"UnquotedEndsAtGreaterThan", "<a b=x>y", {"S:a[b=\"x\"]", "T:y"}},
      {"UnquotedTakesSlash", "<a b=x/>", {"S:a[b=\"x/\"]"}},
      {"WithoutValue", "<a b c>", {"S:a[b][c]"}},
      {"EmptyValues", "<a b=\"\" c=''>", {"S:a[b=\"\"][c=\"\"]"}},
      {"MissingValue", "<a b=>c", {"S:a[b=\"\"]", "T:c"}},
      {"BlanksAroundEquals",
       "<a b \t= \n\"x\" c = y>",
       {"S:a[b=\"x\"][c=\"y\"]"}},
      {"RepeatedInAnotherCase",
       "<a href=\"1\" HREF=\"2\" Href=3 b>",
       {"S:a[href=\"1\"][b]"}},
      {"RepeatedWithoutValue", "<a b b=\"2\">", {"S:a[b]"}},
      {"EqualsBeforeName", "<a =x>", {"S:a[=x]"}},
      {"EqualsAsName", "<a ==x>", {"S:a[==\"x\"]"}},
      {"QuoteInName", "<a b\"c'd<e=f>", {"S:a[b\"c'd<e=\"f\"]"}},
      {"SelfClosing", "<br/><br />", {"S:br/", "S:br/"}},
      {"SelfClosingAfterValue", "<a b=\"x\"/>", {"S:a[b=\"x\"]/"}},
      {"SlashBetweenNames", "<a/b>", {"S:a[b]"}},
      {"SlashBeforeBlank", "<a / b>", {"S:a[b]"}},
      {"NoBlankAfterQuotedValue",
       "<a b=\"x\"c='y'd>",
       {"S:a[b=\"x\"][c=\"y\"][d]"}},
      {"EndTagWithAttributes", "</a b=\"c\"/>", {"E:a[b=\"c\"]/"}},
      {"IconValuesDropped",
       "<a ICON=\"data:x\" icon_uri=y href=\"h\" Icon>",
       {"S:a[ICON=\"\" dropped][icon_uri=\"\" dropped][href=\"h\"]"}},
      {"IconWithoutValue", "<a icon>", {"S:a[icon dropped]"}},
      {"TagCutOffInName", "t<a", {"T:t"}},
      {"TagCutOffInAttribute", "t<a href", {"T:t"}},
      {"TagCutOffInValue", "t<a href=\"x>", {"T:t"}},
      {"TagCutOffAfterValue", "t<a b='x'", {"T:t"}},
      {"TagCutOffSelfClosing", "t<a/", {"T:t"}},
      {"EndTagCutOff", "t</a", {"T:t"}},
      // RCDATA.
      {"TitleIsRcData",
       "<title>a<b>&amp;</b></title>c",
       {"S:title", "RC:a<b>&amp;</b>", "E:title", "T:c"}},
      {"TextareaIsRcData",
       "<TEXTAREA><!-- x --></textarea>",
       {"S:textarea", "RC:<!-- x -->", "E:textarea"}},
      {"SelfClosingTitleIsRcData",
       "<title/><b></title>",
       {"S:title/", "RC:<b>", "E:title"}},
      {"TitleEndTagWithBlank",
       "<title>a</title >b",
       {"S:title", "RC:a", "E:title", "T:b"}},
      {"TitleEndTagInUpperCase",
       "<title>a</TITLE>b",
       {"S:title", "RC:a", "E:title", "T:b"}},
      {"TitleEndTagWithAttribute",
       "<title>a</title x=y>b",
       {"S:title", "RC:a", "E:title[x=\"y\"]", "T:b"}},
      {"TitleEndTagSelfClosing",
       "<title>a</title/>b",
       {"S:title", "RC:a", "E:title/", "T:b"}},
      {"TitleLongerNameIsText",
       "<title>a</titlex>b</title>",
       {"S:title", "RC:a</titlex>b", "E:title"}},
      {"TitleShorterNameIsText",
       "<title>a</titl>b</title>",
       {"S:title", "RC:a</titl>b", "E:title"}},
      {"TitleOtherEndTagIsText",
       "<title>a</textarea>b</title>",
       {"S:title", "RC:a</textarea>b", "E:title"}},
      {"TitleBlankAfterSlashIsText",
       "<title>a</ title>b</title>",
       {"S:title", "RC:a</ title>b", "E:title"}},
      {"TitleLessThanAgain",
       "<title>a<</</title>",
       {"S:title", "RC:a<</", "E:title"}},
      {"TitleEndTagCutShortAtEnd", "<title>a</tit", {"S:title", "RC:a</tit"}},
      {"TitleEndTagNameAtEnd", "<title>a</title", {"S:title", "RC:a</title"}},
      {"TitleLessThanAtEnd", "<title>a<", {"S:title", "RC:a<"}},
      {"TitleEndTagCutOff", "<title>a</title b", {"S:title", "RC:a"}},
      {"AfterTitleIsData",
       "<title>a</title><b>",
       {"S:title", "RC:a", "E:title", "S:b"}},
      // RAWTEXT.
      {"StyleIsRawText",
       "<style>a&amp;<b></style>c",
       {"S:style", "RAW:a&amp;<b>", "E:style", "T:c"}},
      {"XmpIsRawText", "<xmp><a></XMP>", {"S:xmp", "RAW:<a>", "E:xmp"}},
      {"IframeIsRawText",
       "<iframe><!--</iframe>-->",
       {"S:iframe", "RAW:<!--", "E:iframe", "T:-->"}},
      {"NoembedIsRawText",
       "<noembed><a></noembed>",
       {"S:noembed", "RAW:<a>", "E:noembed"}},
      {"NoframesIsRawText",
       "<noframes><a></noframes>",
       {"S:noframes", "RAW:<a>", "E:noframes"}},
      {"RawTextOtherEndTagIsText",
       "<style></title></style>",
       {"S:style", "RAW:</title>", "E:style"}},
      {"RawTextEndTagCutShortAtEnd",
       "<style>a</sty",
       {"S:style", "RAW:a</sty"}},
      {"OtherTagsAreData", "<div><a>", {"S:div", "S:a"}},
      // Script data.
      {"Script",
       "<script>a<b>c</script>d",
       {"S:script", "RAW:a<b>c", "E:script", "T:d"}},
      {"ScriptEndTagInUpperCase",
       "<SCRIPT>a</SCRIPT >b",
       {"S:script", "RAW:a", "E:script", "T:b"}},
      {"ScriptEscapedEnds",
       "<script><!--</script>a",
       {"S:script", "RAW:<!--", "E:script", "T:a"}},
      {"ScriptEscapedEndsAfterDashes",
       "<script><!-- a --></script>b",
       {"S:script", "RAW:<!-- a -->", "E:script", "T:b"}},
      {"ScriptDoubleEscaped",
       "<script><!--<script></script>--></script>a",
       {"S:script", "RAW:<!--<script></script>-->", "E:script", "T:a"}},
      {"ScriptDoubleEscapedBackToEscaped",
       "<script><!--<script></script></script>a",
       {"S:script", "RAW:<!--<script></script>", "E:script", "T:a"}},
      {"ScriptDoubleEscapedEndsAtDashes",
       "<script><!--<script>--></script>a",
       {"S:script", "RAW:<!--<script>-->", "E:script", "T:a"}},
      {"ScriptDoubleEscapedInUpperCase",
       "<script><!--<SCRIPT>a</SCRIPT>b-->c</script>d",
       {"S:script", "RAW:<!--<SCRIPT>a</SCRIPT>b-->c", "E:script", "T:d"}},
      {"ScriptDoubleEscapedSlash",
       "<script><!--<script/></script>--></script>a",
       {"S:script", "RAW:<!--<script/></script>-->", "E:script", "T:a"}},
      {"ScriptDoubleEscapedKeepsOtherEndTag",
       "<script><!--<script></scripts></script>--></script>a",
       {"S:script", "RAW:<!--<script></scripts></script>-->", "E:script",
        "T:a"}},
      {"ScriptLongerWordNotDoubleEscaped",
       "<script><!--<scripty></script>a",
       {"S:script", "RAW:<!--<scripty>", "E:script", "T:a"}},
      {"ScriptShorterWordNotDoubleEscaped",
       "<script><!--<scrip></script>a",
       {"S:script", "RAW:<!--<scrip>", "E:script", "T:a"}},
      {"ScriptTagAfterEscapeIsText",
       "<script><!-- --><script></script>a",
       {"S:script", "RAW:<!-- --><script>", "E:script", "T:a"}},
      {"ScriptEscapeNeedsTwoDashes",
       "<script>a<!-<script></script>b",
       {"S:script", "RAW:a<!-<script>", "E:script", "T:b"}},
      {"ScriptEscapeThreeDashesEnds",
       "<script><!--->a<script></script>b",
       {"S:script", "RAW:<!--->a<script>", "E:script", "T:b"}},
      {"ScriptEscapedDashDashBlank",
       "<script><!--<script>-- ></script>-->x</script>",
       {"S:script", "RAW:<!--<script>-- ></script>-->x", "E:script"}},
      {"ScriptEscapedLessThanDash",
       "<script><!--</-x</script>",
       {"S:script", "RAW:<!--</-x", "E:script"}},
      {"ScriptEndTagCutShortAtEnd",
       "<script>a</scrip",
       {"S:script", "RAW:a</scrip"}},
      {"ScriptLessThanAtEnd", "<script>a<", {"S:script", "RAW:a<"}},
      {"ScriptEscapedLessThanAtEnd",
       "<script><!--<",
       {"S:script", "RAW:<!--<"}},
      {"ScriptEndTagCutOff",
       "<script>a</script",
       {"S:script", "RAW:a</script"}},
      // PLAINTEXT.
      {"Plaintext",
       "<plaintext>a</plaintext><b>&amp;",
       {"S:plaintext", "RAW:a</plaintext><b>&amp;"}},
  };
}

class HtmlTokenizerCaseTest : public testing::TestWithParam<TokenCase> {};

// The input goes in as one block here. A case that fails here has wrong tokens; one that fails
// only in the next test loses something between blocks.
TEST_P(HtmlTokenizerCaseTest, TokenizesAsTheStandardDoes) {
  EXPECT_EQ(tokensOf(GetParam().input), GetParam().tokens);
}

TEST_P(HtmlTokenizerCaseTest, GivesTheSameTokensWhateverTheBlocks) {
  const TokenCase& c = GetParam();
  std::vector<std::size_t> everyByte;
  // Cuts at 1 to size - 1 make every block one byte long: a 4-byte input gets the cuts 1, 2 and 3.
  for (std::size_t i = 1; i < c.input.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(tokensOf(c.input, everyByte), c.tokens) << "one byte at a time";
  // Two blocks reach what single bytes cannot: a token left open by one block and finished, with
  // more tokens after it, inside the next. Both ends are included, so an empty block is tried
  // before and after the input.
  for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
    EXPECT_EQ(tokensOf(c.input, {cut}), c.tokens) << "split at " << cut;
  }
}

// The last argument names the tests. GoogleTest needs those names to be unique and made of
// letters, digits and underscores, so give a new row a name of that form.
INSTANTIATE_TEST_SUITE_P(HtmlTokenizer, HtmlTokenizerCaseTest,
                         testing::ValuesIn(tokenCases()),
                         testing_support::PrintedName());

// Where each tag's "<" is, and its line, fed with the lines counted as the
// export is read.
struct TagPlaces {
  // Byte offsets from the start of the whole input, counted from 0 and not from the start of a
  // block. Entry i here and entry i of lines belong to the same tag.
  std::vector<std::uint64_t> at;
  std::vector<std::uint64_t> lines;
};

// blockSize must be above 0, or the loop below would never move on. The last block may be shorter,
// as substr stops at the end of the input.
TagPlaces tagPlaces(std::string_view input, std::size_t blockSize) {
  struct PlaceSink final : TokenSink {
    TagPlaces places;
    void text(std::string_view, TextKind) override {}
    void comment() override {}
    void doctype(std::string_view) override {}
    void tag(const Tag& tag) override {
      places.at.push_back(tag.at);
      places.lines.push_back(tag.line);
    }
  } sink;
  LineCounter lines;
  // The line counter is optional; the other tests leave it out. The tokenizer is given its
  // address, so the counter is declared first and outlives it.
  HtmlTokenizer tokenizer(sink, &lines);
  for (std::size_t from = 0; from < input.size(); from += blockSize) {
    tokenizer.feed(input.substr(from, blockSize));
  }
  tokenizer.finish();
  return sink.places;
}

TEST(HtmlTokenizerTest, TellsWhereEachTagStarts) {
  // The end tags of RCDATA, RAWTEXT and escaped script data too.
  const std::string input =
      "ab<c d>e</c>\n<title>x\r\n</title>\r<script>y<!--\n</script>"
      "<style><</style >";
  // The "<" at 62, straight after <style>, is raw text and has no entry; the end tag begins at 63.
  // Changing the input above means counting these offsets again.
  const std::vector<std::uint64_t> at = {2, 8, 13, 23, 32, 46, 55, 63};
  const std::vector<std::uint64_t> lines = {1, 1, 2, 3, 4, 5, 5, 5};
  for (const std::size_t blockSize :
       {input.size(), std::size_t{1}, std::size_t{7}}) {
    // Blocks of one byte part the CR from its LF, and the pair must still count as one line end.
    const TagPlaces places = tagPlaces(input, blockSize);
    EXPECT_EQ(places.at, at) << "blocks of " << blockSize;
    EXPECT_EQ(places.lines, lines) << "blocks of " << blockSize;
  }
}

TEST(HtmlTokenizerTest, KeepsAValueOfTheLongestLength) {
  for (const char* quote : {"\"", "'", ""}) {
    const std::string value(kLongestValue, 'v');
    const std::string input =
        "<a b=" + std::string(quote) + value + quote + " c>";
    // With a quote, the cut at 6 falls right after it, before any byte of the value; the other
    // cuts fall inside the value. All of them must lie within the input, so a much smaller
    // kLongestValue would need other cuts.
    for (const std::vector<std::size_t>& cuts :
         {std::vector<std::size_t>{}, {6}, {7, 100, 20'000}}) {
      // The attribute c after the value shows that the tokenizer found the value's end and went on
      // reading the tag.
      EXPECT_EQ(tokensOf(input, cuts),
                std::vector<std::string>{"S:a[b=\"" + value + "\"][c]"})
          << "quote " << quote;
    }
  }
}

// One byte over the limit, and the value is given up whole rather than shortened: the attribute
// stays, with an empty value marked as dropped. Reading must still find where the value ends, or
// c=d would be lost.
TEST(HtmlTokenizerTest, DropsAValueLongerThanTheLongest) {
  for (const char* quote : {"\"", "'", ""}) {
    const std::string input = "<a b=" + std::string(quote) +
                              std::string(kLongestValue + 1, 'v') + quote +
                              " c=d>";
    // The shortest of these inputs is kLongestValue + 11 bytes long. The last cut has to stay
    // within that, or substr throws in tokensOf.
    for (const std::vector<std::size_t>& cuts :
         {std::vector<std::size_t>{}, {6}, {7, 100, 20'000, 32'774}}) {
      EXPECT_EQ(tokensOf(input, cuts),
                std::vector<std::string>{"S:a[b=\"\" dropped][c=\"d\"]"})
          << "quote " << quote;
    }
  }
}

TEST(HtmlTokenizerTest, KeepsAttributeNamesUpToTheLongest) {
  const std::string longest(HtmlTokenizer::kLongestName, 'n');
  // The name one byte over the limit leaves no attribute at all, and its value 2 goes with it; c=3
  // after it is read as usual.
  EXPECT_EQ(tokensOf("<a " + longest + "=1 " + longest + "x=2 c=3>"),
            std::vector<std::string>{"S:a[" + longest + "=\"1\"][c=\"3\"]"});
}

// Attributes n0, n1, ... of a tag, `count` of them.
std::string attributes(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Each attribute brings its own leading blank, so the result can follow "<a" or another
    // attribute directly: a count of 2 gives " n0=0 n1=1".
    out += " n" + std::to_string(i) + "=" + std::to_string(i);
  }
  return out;
}

// What a tag kept of its attributes: how many, the HREF's value and the
// name of the last.
struct KeptAttributes {
  std::size_t count = 0;
  // A mark that tells a tag with no HREF from one whose HREF is empty.
  std::string href = "<none>";
  std::string last;
  // Compares all three members, which is what EXPECT_EQ uses below.
  bool operator==(const KeptAttributes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const KeptAttributes& kept) {
  return out << kept.count << " attributes, href " << kept.href << ", last "
             << kept.last;
}

// The input must hold exactly one tag, and cut must not pass its end. With a cut of 0 the first
// block is empty and the second is the whole input.
KeptAttributes keptAttributes(std::string_view input, std::size_t cut) {
  struct TagSink final : TokenSink {
    std::vector<KeptAttributes> tags;
    void text(std::string_view, TextKind) override {}
    void comment() override {}
    void doctype(std::string_view) override {}
    void tag(const Tag& tag) override {
      KeptAttributes kept;
      kept.count = tag.attributeCount();
      if (const Attribute* href = tag.find("href")) kept.href = href->value;
      // Without the check, count - 1 would wrap round to a huge index for a tag with no
      // attributes.
      if (kept.count > 0) kept.last = tag.attribute(kept.count - 1).name;
      tags.push_back(kept);
    }
  } sink;
  HtmlTokenizer tokenizer(sink);
  tokenizer.feed(input.substr(0, cut));
  tokenizer.feed(input.substr(cut));
  tokenizer.finish();
  // EXPECT_EQ notes a failure but does not stop, so the return still has to cope with a tag that
  // never came.
  EXPECT_EQ(sink.tags.size(), 1u);
  return sink.tags.empty() ? KeptAttributes{} : sink.tags.front();
}

// Past the limit a new attribute is left out, except the first HREF, which is added as one more.
TEST(HtmlTokenizerTest, KeepsTheMostAttributesAndAnHrefAfterThem) {
  constexpr std::size_t kMost = HtmlTokenizer::kMostAttributes;
  struct Case {
    std::string input;
    KeptAttributes kept;
  };
  // With a limit of 64, n0 to n63 fill the tag and n64 is left out. In the fourth case href=h
  // becomes the 65th, x=y is left out, and HREF=i is a repeat, so the first value stands. In the
  // fifth, href comes first, leaving room for n0 to n62 only, so the count stays at 64.
  for (const Case& c : {
           Case{"<a" + attributes(kMost) + ">", {kMost, "<none>", "n63"}},
           Case{"<a" + attributes(kMost + 1) + ">", {kMost, "<none>", "n63"}},
           Case{"<a" + attributes(kMost) + " HREF=\"h\">",
                {kMost + 1, "h", "HREF"}},
           Case{"<a" + attributes(kMost + 5) + " href=h x=y HREF=i>",
                {kMost + 1, "h", "href"}},
           Case{"<a href=h" + attributes(kMost) + " href=i>",
                {kMost, "h", "n62"}},
           Case{"<a" + attributes(kMost - 1) + " href=h href=i n1=x>",
                {kMost, "h", "href"}},
       }) {
    // The cut five bytes before the end falls inside the last attribute: for HREF="h"> it parts
    // the name from its "=". An attribute past the limit must be recognised across blocks too.
    for (const std::size_t cut :
         {std::size_t{0}, c.input.size() / 2, c.input.size() - 5}) {
      EXPECT_EQ(keptAttributes(c.input, cut), c.kept)
          << c.input << " split at " << cut;
    }
  }
}

// A doctype over the limit is shortened, where an attribute value would be dropped: the first
// kLongestValue bytes are kept, and the rest is passed over up to the ">".
TEST(HtmlTokenizerTest, KeepsADoctypeUpToTheLongestValue) {
  const std::string content(kLongestValue, 'd');
  EXPECT_EQ(tokensOf("<!DOCTYPE" + content + "x>a"),
            (std::vector<std::string>{"D:" + content, "T:a"}));
  // The same with three bytes too many and the input in three blocks, so the count of bytes kept
  // has to carry over from one block to the next.
  EXPECT_EQ(tokensOf("<!DOCTYPE" + content + "xyz>a", {100, 32'770}),
            (std::vector<std::string>{"D:" + content, "T:a"}));
}

TEST(HtmlTokenizerTest, FindsAttributesInAnyCase) {
  struct FindSink final : TokenSink {
    void text(std::string_view, TextKind) override {}
    void comment() override {}
    void doctype(std::string_view) override {}
    void tag(const Tag& tag) override {
      // A fatal assertion leaves only this method, not the test. It guards the dereferences below,
      // and since found then stays false, the test's last check fails as well.
      ASSERT_NE(tag.find("href"), nullptr);
      EXPECT_EQ(tag.find("href")->value, "x");
      EXPECT_TRUE(tag.find("href")->named("href"));
      // Names must match in full: "hre" begins the name but neither names it nor finds it.
      EXPECT_FALSE(tag.find("href")->named("hre"));
      EXPECT_EQ(tag.find("add_date"), nullptr);
      EXPECT_EQ(tag.find("hre"), nullptr);
      // Shows that the sink was called at all; with no tag reported, none of the checks above
      // would run.
      found = true;
    }
    bool found = false;
  } sink;
  HtmlTokenizer tokenizer(sink);
  tokenizer.feed("<A hReF=x>");
  tokenizer.finish();
  EXPECT_TRUE(sink.found);
}

// Inputs that hold one token open all along, or make many: each takes
// time in proportion to its length.
TEST(HtmlTokenizerTest, TakesLinearTime) {
  constexpr std::size_t kRepeats = 12'500;
  // lead is written once and piece is then repeated. Both are views of string literals, so they
  // stay valid throughout.
  struct Input {
    std::string_view lead;
    std::string_view piece;
  };
  const std::vector<Input> inputs = {
      {"", "<!--"},
      {"", "<!-- -"},
      {"", "<!--->"},
      {"", "<a"},
      {"", "<a "},
      {"", "</"},
      {"", "<!"},
      {"", "<!DOCTYPE"},
      {"", "<?"},
      {"<a", " b"},
      {"<a", " b=\""},
      {"<a", " b='x'"},
      {"<a b=", "x"},
      {"<a", ""},  // attributes of names all different
      {"<title>", "</titl"},
      {"<title>", "</title"},
      {"<style>", "<"},
      {"<script>", "<!--<script>"},
      {"<script>", "<!--<script></script"},
      {"<script><!--<script>", "</scrip<"},
      {"<plaintext>", "<a"},
      {"", "<a>"},
  };
  for (const Input& input : inputs) {
    const auto make = [&input](std::size_t repeats) {
      std::string bytes(input.lead);
      for (std::size_t i = 0; i < repeats; ++i) {
        // Repeating one fixed piece could only make attributes of the same name, which are dropped
        // as repeats. Numbering them gives n0, n1 and so on, all different, which is what puts the
        // limit on attributes to work.
        if (input.piece.empty()) {
          bytes += " n" + std::to_string(i);
        } else {
          bytes += input.piece;
        }
      }
      return bytes;
    };
    const auto tokenize = [](const std::string& bytes) {
      // This sink does nothing with what it gets, so the time measured is the tokenizer's own. The
      // Recorder would add its joining of strings.
      struct NullSink final : TokenSink {
        void text(std::string_view, TextKind) override {}
        void tag(const Tag&) override {}
        void comment() override {}
        void doctype(std::string_view) override {}
      } sink;
      HtmlTokenizer whole(sink);
      whole.feed(bytes);
      whole.finish();
      // Reading in blocks is measured along with reading whole, since a token held open over many
      // blocks is where work could be repeated.
      HtmlTokenizer inBlocks(sink);
      // The repeated "<!--" makes 50,000 bytes at 12,500 repeats, which is 13 blocks. As 4093
      // leaves 1 when divided by 4, the cuts fall at each of the four bytes of that piece in turn.
      for (std::size_t at = 0; at < bytes.size(); at += 4093) {
        // The view avoids copying each block; it points into bytes, which lives until both
        // tokenizers have finished.
        inBlocks.feed(std::string_view(bytes).substr(at, 4093));
      }
      inBlocks.finish();
    };
    EXPECT_LT(testing_support::growthOverEightTimes(make, tokenize, kRepeats),
              testing_support::kMostLinearGrowth)
        << input.lead << input.piece << "...";
  }
}

}  // namespace
}  // namespace feldor::prepare
