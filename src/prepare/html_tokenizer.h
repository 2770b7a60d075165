// A streaming tokenizer of HTML, as the HTML standard tokenizes it: the
// export is fed in blocks of any size, and each token is handed on as soon
// as it is whole. Nothing is held but the token at hand, within limits:
// a comment, a bogus comment or a CDATA section is passed over without its
// content, and an attribute value longer than kLongestValue is not kept.
//
// Of the tree construction it takes only what decides the tokenizer's
// state: after a start tag of title or textarea the text is RCDATA, after
// style, xmp, iframe, noembed or noframes it is RAWTEXT, after script it is
// script data, and after plaintext everything to the end is text. There is
// no foreign content (svg, math): a CDATA section is a bogus comment.
//
// Bytes are taken as they are: no encoding is assumed. Texts and values
// are handed on as written, with their character references and their line
// ends; what they mean is the reader's to work out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/line_counter.h"

namespace feldor::prepare {

// The most bytes of an attribute value that are kept; no line that feldor
// can hold is longer.
inline constexpr std::size_t kLongestValue = 32'767;

// HTML's blanks: tab, LF, FF, CR (which HTML reads as LF) and space.
inline bool isBlank(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
}

// How a text was read: as text or RCDATA, where a character reference
// stands for its character, or as raw text (RAWTEXT, script data,
// PLAINTEXT), where every byte stands for itself.
enum class TextKind : std::uint8_t { Data, RcData, Raw };

struct Attribute {
  std::string name;   // as written, but never longer than kLongestName
  std::string value;  // as written, when kept
  bool hasValue = false;
  // Its value is not kept: an icon's, or one longer than kLongestValue.
  bool valueDropped = false;

  // Whether the name is `lower` (in lower case) in any letter case.
  bool named(std::string_view lower) const;
};

// The elements the tokenizer and the reader of bookmarks tell apart; any
// other is Other. The order matters: Textarea to Script are those whose
// text is RCDATA (Textarea, Title), RAWTEXT (Iframe to Xmp) or script data.
enum class Element : std::uint8_t {
  Other,
  A,
  Dd,
  Dl,
  Dt,
  Hr,
  Heading1,
  Heading3,
  OtherHeading,  // h2, h4, h5, h6
  Listing,
  Pre,
  Textarea,
  Title,
  Iframe,
  Noembed,
  Noframes,
  Style,
  Xmp,
  Script,
  Plaintext,
};

// The element of a tag name in lower case.
Element elementOf(std::string_view name);

// Whether it is a heading, h1 to h6.
inline bool isHeading(Element element) {
  return element == Element::Heading1 || element == Element::Heading3 ||
         element == Element::OtherHeading;
}

struct Tag {
  std::string name;  // in lower case
  Element element = Element::Other;
  bool end = false;
  bool selfClosing = false;
  std::uint64_t at = 0;    // where its "<" is in the export
  std::uint64_t line = 0;  // the line that "<" is on, when lines are counted

  // The attributes kept, the first of each name.
  std::size_t attributeCount() const { return count_; }
  const Attribute& attribute(std::size_t i) const { return attributes_[i]; }
  // The attribute of that name (in lower case), or none.
  const Attribute* find(std::string_view lower) const;

 private:
  friend class HtmlTokenizer;
  std::vector<Attribute> attributes_;  // reused from tag to tag
  std::size_t count_ = 0;
};

// Where the tokens go.
class TokenSink {
 public:
  // A run of text; consecutive runs with no other token between them are
  // one text, parted only where the blocks were.
  virtual void text(std::string_view bytes, TextKind kind) = 0;
  virtual void tag(const Tag& tag) = 0;
  // A comment, a bogus comment or a CDATA section, of which nothing is kept.
  virtual void comment() = 0;
  // A DOCTYPE, with what stands between "<!DOCTYPE" and its ">" (at most
  // kLongestValue bytes of it).
  virtual void doctype(std::string_view content) = 0;

 protected:
  ~TokenSink() = default;
};

class HtmlTokenizer {
 public:
  // The most bytes of an attribute name that are kept: a longer name is
  // none that the reader looks for.
  static constexpr std::size_t kLongestName = 64;
  // The most attributes of a tag kept; of the ones after them only the
  // first HREF.
  static constexpr std::size_t kMostAttributes = 64;

  // With `lines`, which counts each block as it is fed, each tag has its
  // line.
  explicit HtmlTokenizer(TokenSink& sink, LineCounter* lines = nullptr)
      : sink_(sink), lines_(lines) {}

  // The next bytes of the export.
  void feed(std::string_view block);
  // The end of the export.
  void finish();

  // Where the next byte fed stands in the export.
  std::uint64_t offset() const { return offset_; }

 private:
  enum class State : std::uint8_t;

  // Each state's step over the bytes from `p`: gives where it stopped.
  const char* step(const char* p, const char* end);
  const char* data(const char* p, const char* end, TextKind kind);
  const char* tagOpen(const char* p);
  const char* endTagOpen(const char* p);
  const char* tagName(const char* p, const char* end);
  const char* beforeAttributeName(const char* p, const char* end);
  const char* attributeName(const char* p, const char* end);
  const char* afterAttributeName(const char* p, const char* end);
  const char* beforeAttributeValue(const char* p, const char* end);
  const char* quotedValue(const char* p, const char* end, char quote);
  const char* unquotedValue(const char* p, const char* end);
  const char* afterQuotedValue(const char* p);
  const char* selfClosing(const char* p);
  const char* markupDeclaration(const char* p);
  const char* commentStart(const char* p);
  const char* commentStartDash(const char* p);
  const char* commentBody(const char* p, const char* end);
  const char* untilTagEnd(const char* p, const char* end, bool keep);
  const char* rawLessThan(const char* p);
  const char* rawEndTagOpen(const char* p);
  const char* rawEndTagName(const char* p);
  const char* script(const char* p, const char* end);
  bool scriptText(char c);
  void markTagStart(const char* open);

  void startTag(bool end);
  void startAttribute();
  void finishAttributeName();
  void appendValue(std::string_view bytes);
  void emitTag();
  void emitComment();
  void emitText(std::string_view bytes, TextKind kind);
  // The bytes held while an end tag was looked for, as text after all.
  void giveBackHeld(TextKind kind);
  TextKind rawKind() const;
  State rawState() const;

  TokenSink& sink_;
  LineCounter* lines_;
  State state_{};
  std::uint64_t offset_ = 0;  // of the block's first byte
  const char* blockStart_ = nullptr;

  Tag tag_;
  Attribute* attribute_ = nullptr;  // the one being read, if kept
  bool keepValue_ = false;
  bool hrefSeen_ = false;

  // The element whose content is raw text or RCDATA, and the end tag being
  // looked for in it: "</" and the letters so far, as written.
  std::string rawName_;
  std::string held_;
  // Script data: the state it goes on in, and the letters of a "script"
  // that may start or end its double escaping.
  std::uint8_t scriptState_ = 0;
  std::string scriptWord_;

  // The bytes of a markup declaration read so far ("--", "DOCTYPE",
  // "[CDATA[" are told apart by them).
  std::array<char, 7> declaration_{};
  std::size_t declared_ = 0;
  // The last bytes of a comment's content (at most three), for its end.
  std::array<char, 3> commentTail_{};
  std::size_t tailLength_ = 0;
  std::string doctype_;
};

}  // namespace feldor::prepare
