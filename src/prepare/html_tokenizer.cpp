/*
 * Cuts blocks of HTML bytes into texts, tags, comments and DOCTYPEs with a state machine that can
 * stop between two bytes and go on in the next block. feed() runs step() until the block is used
 * up; a step reads by the current state and returns where to resume, which may be the same byte,
 * for the next state to read again. What an unfinished token needs later is copied into members,
 * as no pointer into a block outlives feed(). emitTag() also picks the state for the content after
 * a start tag. finish() must follow the last block to settle what is still undecided.
 */
#include "prepare/html_tokenizer.h"

#include <algorithm>
#include <cstring>

namespace feldor::prepare {

namespace {

// U+FFFD in UTF-8, which stands in a name for a NUL byte. It adds three bytes for the one read, so
// a name of 64 bytes can grow to 67 before the length limit stops it.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// ASCII letters only, whatever the locale: a "<" before a byte of a longer UTF-8 sequence opens no
// tag.
bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is lowered: "HREF" matches a `lower` of "href", but a `lower` given as "HREF" would
// not match even itself.
bool equalsAnyCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowered(text[i]) != lower[i]) return false;
  }
  return true;
}

// Gives `end` rather than null when the byte is absent, so that callers can take the result as the
// end of a run either way.
const char* findByte(const char* p, const char* end, char byte) {
  const void* found = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return found == nullptr ? end : static_cast<const char*>(found);
}

// The states of script data, after the one that holds its "<".
enum Script : std::uint8_t {
  // Must stay zero, the value scriptState_ starts with; emitTag() sets it again at each raw
  // element.
  kScriptData,
  kScriptLessThan,
  kEscapeStart,
  kEscapeStartDash,
  kEscaped,
  kEscapedDash,
  kEscapedDashDash,
  kEscapedLessThan,
  kDoubleEscapeStart,
  kDoubleEscaped,
  kDoubleEscapedDash,
  kDoubleEscapedDashDash,
  kDoubleEscapedLessThan,
  kDoubleEscapeEnd,
};

}  // namespace

// Data must stay first: the member state_ is value-initialized, so a new tokenizer starts in the
// state numbered 0.
enum class HtmlTokenizer::State : std::uint8_t {
  Data,
  RcData,
  RawText,
  Script,
  PlainText,
  TagOpen,
  EndTagOpen,
  TagName,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  ValueDouble,
  ValueSingle,
  ValueUnquoted,
  AfterQuotedValue,
  SelfClosing,
  MarkupDeclaration,
  CommentStart,
  CommentStartDash,
  Comment,
  BogusComment,
  Doctype,
  RawLessThan,    // RCDATA or RAWTEXT after "<"
  RawEndTagOpen,  // after "</" in RCDATA, RAWTEXT or script data
  RawEndTagName,
};

// Compares exactly, so the name must already be lowered, as tagName() does.
Element elementOf(std::string_view name) {
  struct Named {
    std::string_view name;
    Element element;
  };
  static constexpr Named kNamed[] = {
      {"a", Element::A},
      {"dd", Element::Dd},
      {"dl", Element::Dl},
      {"dt", Element::Dt},
      {"hr", Element::Hr},
      {"h1", Element::Heading1},
      {"h2", Element::OtherHeading},
      {"h3", Element::Heading3},
      {"h4", Element::OtherHeading},
      {"h5", Element::OtherHeading},
      {"h6", Element::OtherHeading},
      {"pre", Element::Pre},
      {"xmp", Element::Xmp},
      {"title", Element::Title},
      {"style", Element::Style},
      {"iframe", Element::Iframe},
      {"script", Element::Script},
      {"listing", Element::Listing},
      {"noembed", Element::Noembed},
      {"textarea", Element::Textarea},
      {"noframes", Element::Noframes},
      {"plaintext", Element::Plaintext},
  };
  // The longest name in the table, "plaintext", has 9 bytes; a longer entry would need this limit
  // raised, or it would never be found.
  if (name.size() > 9) return Element::Other;
  for (const Named& named : kNamed) {
    if (named.name == name) return named.element;
  }
  return Element::Other;
}

bool Attribute::named(std::string_view lower) const {
  return equalsAnyCase(name, lower);
}

// Looks only at the first count_ slots, since those after them may still hold attributes of
// earlier tags. For the tag handed to a sink the pointer is good only until the tokenizer reads
// on, which reuses the slots.
const Attribute* Tag::find(std::string_view lower) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (attributes_[i].named(lower)) return &attributes_[i];
  }
  return nullptr;
}

// The loop ends because each step either moves on or changes to a state that will. An empty block
// takes no step.
void HtmlTokenizer::feed(std::string_view block) {
  // Before any step, because markTagStart() asks for line numbers while the block is being read.
  if (lines_ != nullptr) lines_->block(block, offset_);
  const char* p = block.data();
  const char* const end = p + block.size();
  blockStart_ = p;
  while (p != end) p = step(p, end);
  if (lines_ != nullptr) lines_->endBlock();
  // Only after the steps: until then offset_ is the place of the block's first byte, to which
  // markTagStart() adds the distance within the block.
  offset_ += block.size();
  blockStart_ = nullptr;
}

// Settles what waited for a next byte. Of "a<" only the "a" has been handed on, so its "<" follows
// here; "<!--x" still counts as a comment, and "<!DOCTYPE ht" as a DOCTYPE with the content " ht".
void HtmlTokenizer::finish() {
  switch (state_) {
    case State::TagOpen:
      emitText("<", TextKind::Data);
      break;
    case State::EndTagOpen:
      emitText("</", TextKind::Data);
      break;
    case State::MarkupDeclaration:
    case State::CommentStart:
    case State::CommentStartDash:
    case State::Comment:
    case State::BogusComment:
      emitComment();
      break;
    case State::Doctype:
      sink_.doctype(doctype_);
      break;
    case State::RawLessThan:
    case State::RawEndTagOpen:
    case State::RawEndTagName:
      giveBackHeld(rawKind());
      break;
    case State::Script:
      // A "<" at the very end is text.
      giveBackHeld(TextKind::Raw);
      break;
    default:
      // Text is handed on as it comes; a tag cut off by the end is none.
      break;
  }
  state_ = State::Data;
}

// Needs p != end, which feed() ensures: the steps that take only `p` read that byte without a
// test.
const char* HtmlTokenizer::step(const char* p, const char* end) {
  switch (state_) {
    case State::Data:
      return data(p, end, TextKind::Data);
    case State::RcData:
      return data(p, end, TextKind::RcData);
    case State::RawText:
      return data(p, end, TextKind::Raw);
    case State::Script:
      return script(p, end);
    case State::PlainText:
      // No byte leads out of this state; only finish() ends it.
      emitText(std::string_view(p, static_cast<std::size_t>(end - p)),
               TextKind::Raw);
      return end;
    case State::TagOpen:
      return tagOpen(p);
    case State::EndTagOpen:
      return endTagOpen(p);
    case State::TagName:
      return tagName(p, end);
    case State::BeforeAttributeName:
      return beforeAttributeName(p, end);
    case State::AttributeName:
      return attributeName(p, end);
    case State::AfterAttributeName:
      return afterAttributeName(p, end);
    case State::BeforeAttributeValue:
      return beforeAttributeValue(p, end);
    case State::ValueDouble:
      return quotedValue(p, end, '"');
    case State::ValueSingle:
      return quotedValue(p, end, '\'');
    case State::ValueUnquoted:
      return unquotedValue(p, end);
    case State::AfterQuotedValue:
      return afterQuotedValue(p);
    case State::SelfClosing:
      return selfClosing(p);
    case State::MarkupDeclaration:
      return markupDeclaration(p);
    case State::CommentStart:
      return commentStart(p);
    case State::CommentStartDash:
      return commentStartDash(p);
    case State::Comment:
      return commentBody(p, end);
    case State::BogusComment:
      return untilTagEnd(p, end, false);
    case State::Doctype:
      return untilTagEnd(p, end, true);
    case State::RawLessThan:
      return rawLessThan(p);
    case State::RawEndTagOpen:
      return rawEndTagOpen(p);
    case State::RawEndTagName:
      return rawEndTagName(p);
  }
  return end;  // not reached: every state has its case
}

// Text up to the next "<". In the data state it may open a tag; in RCDATA
// and RAWTEXT only the end tag of the element.
const char* HtmlTokenizer::data(const char* p, const char* end, TextKind kind) {
  const char* const open = findByte(p, end, '<');
  emitText(std::string_view(p, static_cast<std::size_t>(open - p)), kind);
  if (open == end) return end;
  // It may start a tag, or in RCDATA and RAWTEXT the element's end tag.
  markTagStart(open);
  if (kind == TextKind::Data) {
    state_ = State::TagOpen;
  } else {
    // Held because the text goes on unless a whole matching end tag follows, and the bytes may be
    // split between blocks. In the data state nothing is held, as tagOpen() and endTagOpen() know
    // what they have passed.
    held_.assign("<");
    state_ = State::RawLessThan;
  }
  return open + 1;
}

// Decides by the byte after "<". A letter is left unread, being the first of the name; so is a
// byte that opens nothing, which may itself be a "<". Thus "a<3" gives the runs "a", "<" and "3".
const char* HtmlTokenizer::tagOpen(const char* p) {
  const char c = *p;
  if (c == '!') {
    declared_ = 0;
    state_ = State::MarkupDeclaration;
    return p + 1;
  }
  if (c == '/') {
    state_ = State::EndTagOpen;
    return p + 1;
  }
  if (isAlpha(c)) {
    startTag(false);
    state_ = State::TagName;
    return p;
  }
  if (c == '?') {
    state_ = State::BogusComment;
    return p;
  }
  emitText("<", TextKind::Data);
  state_ = State::Data;
  return p;
}

// A letter starts an end tag's name and is left for tagName(). Anything else but ">" makes a bogus
// comment, so "</3>" is a comment and not text.
const char* HtmlTokenizer::endTagOpen(const char* p) {
  const char c = *p;
  if (isAlpha(c)) {
    startTag(true);
    state_ = State::TagName;
    return p;
  }
  if (c == '>') {
    // "</>" is nothing at all.
    state_ = State::Data;
    return p + 1;
  }
  state_ = State::BogusComment;
  return p;
}

// Leaves `at` and `line` alone: markTagStart() set them at the "<", before it was known to be a
// tag. The attribute slots stay too, with their strings' storage, and count_ at 0 puts them out of
// sight.
void HtmlTokenizer::startTag(bool end) {
  tag_.name.clear();
  tag_.end = end;
  tag_.selfClosing = false;
  tag_.count_ = 0;
  attribute_ = nullptr;
  hrefSeen_ = false;
}

const char* HtmlTokenizer::tagName(const char* p, const char* end) {
  for (; p != end; ++p) {
    const char c = *p;
    if (isBlank(c)) {
      state_ = State::BeforeAttributeName;
      return p + 1;
    }
    if (c == '/') {
      state_ = State::SelfClosing;
      return p + 1;
    }
    if (c == '>') {
      emitTag();
      return p + 1;
    }
    // A name longer than any the reader looks for is kept only as far as
    // it tells that.
    if (tag_.name.size() > kLongestName) continue;
    if (c == '\0') {
      tag_.name.append(kReplacement);
    } else {
      tag_.name += lowered(c);
    }
  }
  return end;
}

// Blanks may go on into the next block, so reaching `end` keeps the state. A "/" or ">" starts no
// attribute and is left unread for afterAttributeName(), which handles both.
const char* HtmlTokenizer::beforeAttributeName(const char* p, const char* end) {
  while (p != end && isBlank(*p)) ++p;
  if (p == end) return end;
  if (*p == '/' || *p == '>') {
    state_ = State::AfterAttributeName;
    return p;
  }
  startAttribute();
  state_ = State::AttributeName;
  if (*p == '=') {
    // An "=" before any name is the name's first byte.
    if (attribute_ != nullptr) attribute_->name += '=';
    return p + 1;
  }
  return p;
}

// Takes the slot just past the kept attributes without counting it; finishAttributeName() counts
// it if it is kept. The pointer is set after the vector may have grown, as growing moves the
// slots.
void HtmlTokenizer::startAttribute() {
  if (tag_.attributes_.size() <= tag_.count_) tag_.attributes_.emplace_back();
  attribute_ = &tag_.attributes_[tag_.count_];
  attribute_->name.clear();
  attribute_->value.clear();
  attribute_->hasValue = false;
  attribute_->valueDropped = false;
  keepValue_ = false;
}

// Leaves a blank, "/" or ">" unread for afterAttributeName(), but takes the "=", since the value
// starts after it.
const char* HtmlTokenizer::attributeName(const char* p, const char* end) {
  for (; p != end; ++p) {
    const char c = *p;
    if (isBlank(c) || c == '/' || c == '>') {
      finishAttributeName();
      state_ = State::AfterAttributeName;
      return p;
    }
    if (c == '=') {
      finishAttributeName();
      state_ = State::BeforeAttributeValue;
      return p + 1;
    }
    if (attribute_ == nullptr) continue;
    if (attribute_->name.size() > kLongestName) continue;
    if (c == '\0') {
      attribute_->name.append(kReplacement);
    } else {
      attribute_->name += c;
    }
  }
  return end;
}

// A name met before on the tag is dropped with its value, as are names too
// long to be any the reader looks for, and, past the most kept, all but
// the first HREF.
void HtmlTokenizer::finishAttributeName() {
  if (attribute_ == nullptr) return;
  Attribute& attribute = *attribute_;
  // attributeName() lets a name pass the limit before it stops adding, so a stored size over 64
  // marks a name that was too long, however long it really was.
  bool keep = attribute.name.size() <= kLongestName;
  for (std::size_t i = 0; keep && i < tag_.count_; ++i) {
    const std::string& other = tag_.attributes_[i].name;
    keep = other.size() != attribute.name.size() ||
           !std::equal(other.begin(), other.end(), attribute.name.begin(),
                       [](char a, char b) { return lowered(a) == lowered(b); });
  }
  const bool href = attribute.named("href");
  // With 64 attributes kept, the 65th is dropped unless it is the first HREF, which brings the
  // count to 65; after that no more are kept.
  if (keep && tag_.count_ >= kMostAttributes && !(href && !hrefSeen_)) {
    keep = false;
  }
  if (!keep) {
    // Null makes the value that follows pass unread into nothing. As count_ has not moved, the
    // next attribute overwrites this slot.
    attribute_ = nullptr;
    return;
  }
  if (href) hrefSeen_ = true;
  ++tag_.count_;
  // An icon's attribute itself stays on the tag, and hasValue still tells whether a value was
  // written; only the bytes are passed over.
  keepValue_ = !attribute.named("icon") && !attribute.named("icon_uri");
  attribute.valueDropped = !keepValue_;
}

// An "=" here, after blanks, still belongs to the name just read, so `href = "x"` is one attribute
// with a value. Any other byte than "/", "=" or ">" begins a new attribute and is left unread as
// the first of its name.
const char* HtmlTokenizer::afterAttributeName(const char* p, const char* end) {
  while (p != end && isBlank(*p)) ++p;
  if (p == end) return end;
  const char c = *p;
  if (c == '/') {
    state_ = State::SelfClosing;
    return p + 1;
  }
  if (c == '=') {
    state_ = State::BeforeAttributeValue;
    return p + 1;
  }
  if (c == '>') {
    emitTag();
    return p + 1;
  }
  startAttribute();
  state_ = State::AttributeName;
  return p;
}

// Marks the value before reading it, so `<a href=>` gives an HREF that has a value, though an
// empty one. A blank after the "=" does not end the attribute.
const char* HtmlTokenizer::beforeAttributeValue(const char* p,
                                                const char* end) {
  while (p != end && isBlank(*p)) ++p;
  if (p == end) return end;
  if (attribute_ != nullptr) attribute_->hasValue = true;
  const char c = *p;
  if (c == '"') {
    state_ = State::ValueDouble;
    return p + 1;
  }
  if (c == '\'') {
    state_ = State::ValueSingle;
    return p + 1;
  }
  if (c == '>') {
    emitTag();
    return p + 1;
  }
  state_ = State::ValueUnquoted;
  return p;
}

// A value may come in several pieces, so the limit is on their sum: 32,767 bytes are kept, and one
// more drops the whole value rather than cutting it short. With keepValue_ then false, later
// pieces cannot start it anew.
void HtmlTokenizer::appendValue(std::string_view bytes) {
  if (!keepValue_ || attribute_ == nullptr || bytes.empty()) return;
  Attribute& attribute = *attribute_;
  if (attribute.value.size() + bytes.size() > kLongestValue) {
    attribute.value.clear();
    attribute.valueDropped = true;
    keepValue_ = false;
    return;
  }
  attribute.value.append(bytes);
}

const char* HtmlTokenizer::quotedValue(const char* p, const char* end,
                                       char quote) {
  const char* const close = findByte(p, end, quote);
  appendValue(std::string_view(p, static_cast<std::size_t>(close - p)));
  if (close == end) return end;
  state_ = State::AfterQuotedValue;
  return close + 1;
}

// Only a blank or ">" ends the value, so a "/" belongs to it: `href=a/b/>` gives "a/b/" and a tag
// that is not self-closing.
const char* HtmlTokenizer::unquotedValue(const char* p, const char* end) {
  const char* stop = p;
  while (stop != end && !isBlank(*stop) && *stop != '>') ++stop;
  appendValue(std::string_view(p, static_cast<std::size_t>(stop - p)));
  if (stop == end) return end;
  if (*stop == '>') {
    emitTag();
  } else {
    state_ = State::BeforeAttributeName;
  }
  return stop + 1;
}

// A byte that should not follow the quote is left unread as the start of the next attribute, so
// `a="1"b="2"` still gives two.
const char* HtmlTokenizer::afterQuotedValue(const char* p) {
  const char c = *p;
  if (isBlank(c)) {
    state_ = State::BeforeAttributeName;
    return p + 1;
  }
  if (c == '/') {
    state_ = State::SelfClosing;
    return p + 1;
  }
  if (c == '>') {
    emitTag();
    return p + 1;
  }
  state_ = State::BeforeAttributeName;
  return p;
}

// Only "/" directly before ">" marks the tag as self-closing; any other "/" parts attributes as a
// blank would, and the byte after it is read again.
const char* HtmlTokenizer::selfClosing(const char* p) {
  if (*p == '>') {
    tag_.selfClosing = true;
    emitTag();
    return p + 1;
  }
  state_ = State::BeforeAttributeName;
  return p;
}

// After "<!": "--" opens a comment, "DOCTYPE" in any case a DOCTYPE, and
// "[CDATA[" (outside foreign content) a bogus comment, as does anything
// else; the bytes read to tell them apart belong to what they open.
const char* HtmlTokenizer::markupDeclaration(const char* p) {
  const char c = *p;
  // Cannot run past the array's 7 bytes: at the seventh, "doctype" or "[CDATA[" is whole, or
  // nothing matches any more, and each case leaves this state. For "<!-x" the "-" still fits "--",
  // but "-x" fits none, so it becomes a bogus comment.
  declaration_[declared_++] = c;
  const std::string_view read(declaration_.data(), declared_);
  const bool comment = std::string_view("--").starts_with(read);
  const bool doctype =
      declared_ <= 7 &&
      equalsAnyCase(read, std::string_view("doctype").substr(0, declared_));
  const bool cdata = std::string_view("[CDATA[").starts_with(read);
  if (comment && declared_ == 2) {
    state_ = State::CommentStart;
  } else if (doctype && declared_ == 7) {
    doctype_.clear();
    state_ = State::Doctype;
  } else if (cdata && declared_ == 7) {
    state_ = State::BogusComment;
  } else if (!comment && !doctype && !cdata) {
    // Only the byte that told them apart can be the ">" that ends it.
    if (c == '>') {
      emitComment();
    } else {
      state_ = State::BogusComment;
    }
  }
  return p + 1;
}

// "<!-->" and "<!--->" are whole comments.
const char* HtmlTokenizer::commentStart(const char* p) {
  if (*p == '-') {
    state_ = State::CommentStartDash;
    return p + 1;
  }
  if (*p == '>') {
    emitComment();
    return p + 1;
  }
  // The dashes of "<!--" are not content, and a tail left by an earlier comment must not count
  // towards this one's end.
  tailLength_ = 0;
  state_ = State::Comment;
  return p;
}

// With the first dash in the tail, "<!---->" ends properly: its fourth dash is read as content,
// and the ">" then finds two dashes before it.
const char* HtmlTokenizer::commentStartDash(const char* p) {
  if (*p == '>') {
    emitComment();
    return p + 1;
  }
  // The dash is the content's first byte.
  commentTail_[0] = '-';
  tailLength_ = 1;
  state_ = State::Comment;
  return p;
}

// A comment ends at the first ">" of its content that follows "--" or
// "--!" there, or at the end of the export.
const char* HtmlTokenizer::commentBody(const char* p, const char* end) {
  const char* const start = p;
  // The k-th byte of the content before `at`, or 0 when there is none.
  const auto before = [&](const char* at, std::size_t k) -> char {
    const auto inBlock = static_cast<std::size_t>(at - start);
    if (k <= inBlock) return *(at - k);
    const std::size_t inTail = k - inBlock;
    return inTail <= tailLength_ ? commentTail_[tailLength_ - inTail] : '\0';
  };
  // Looks at each ">" and then back, over the start of the block if need be: when one block ends
  // in "x--" and the next starts with ">", both dashes come from the tail.
  for (const char* close = findByte(p, end, '>'); close != end;
       close = findByte(close + 1, end, '>')) {
    if (before(close, 1) == '-' && before(close, 2) == '-') {
      emitComment();
      return close + 1;
    }
    if (before(close, 1) == '!' && before(close, 2) == '-' &&
        before(close, 3) == '-') {
      emitComment();
      return close + 1;
    }
  }
  // Gathered in a second array because `before` still reads commentTail_. With "-" in the tail and
  // a block of just "-", this holds a zero and two dashes, and the length of 2 copies only the
  // dashes.
  std::array<char, 3> tail{};
  for (std::size_t k = 3; k >= 1; --k) tail[3 - k] = before(end, k);
  const std::size_t length = std::min<std::size_t>(
      3, tailLength_ + static_cast<std::size_t>(end - start));
  std::copy(tail.end() - static_cast<std::ptrdiff_t>(length), tail.end(),
            commentTail_.begin());
  tailLength_ = length;
  return end;
}

// A bogus comment or a DOCTYPE: up to the next ">".
const char* HtmlTokenizer::untilTagEnd(const char* p, const char* end,
                                       bool keep) {
  const char* const close = findByte(p, end, '>');
  if (keep) {
    // The inner minimum keeps the unsigned subtraction from wrapping. Once the limit is reached
    // the rest is passed over, but the search for ">" goes on.
    const auto room = kLongestValue - std::min(kLongestValue, doctype_.size());
    doctype_.append(p, std::min(room, static_cast<std::size_t>(close - p)));
  }
  if (close == end) return end;
  if (keep) {
    sink_.doctype(doctype_);
    state_ = State::Data;
  } else {
    emitComment();
  }
  return close + 1;
}

TextKind HtmlTokenizer::rawKind() const {
  return rawName_ == "title" || rawName_ == "textarea" ? TextKind::RcData
                                                       : TextKind::Raw;
}

// Script has a state of its own although its text is Raw too, since its escapes decide which
// "</script>" ends it.
HtmlTokenizer::State HtmlTokenizer::rawState() const {
  if (rawName_ == "script") return State::Script;
  return rawKind() == TextKind::RcData ? State::RcData : State::RawText;
}

// Hands on the held bytes before the state goes back, so they come ahead of the text that follows.
// For a script, scriptState_ still tells where in its escapes to go on.
void HtmlTokenizer::giveBackHeld(TextKind kind) {
  emitText(held_, kind);
  held_.clear();
  state_ = rawState();
}

// Any byte but "/" is left unread for the text state: in "<<" the second "<" may yet open the end
// tag.
const char* HtmlTokenizer::rawLessThan(const char* p) {
  if (*p == '/') {
    held_ += '/';
    state_ = State::RawEndTagOpen;
    return p + 1;
  }
  giveBackHeld(rawKind());
  return p;
}

const char* HtmlTokenizer::rawEndTagOpen(const char* p) {
  if (isAlpha(*p)) {
    state_ = State::RawEndTagName;
    return p;
  }
  giveBackHeld(rawKind());
  return p;
}

// The element's own end tag ends its text; anything else after "</" is
// text after all.
const char* HtmlTokenizer::rawEndTagName(const char* p) {
  const char c = *p;
  // The letters after "</", as a view into held_: it must not be used once held_ has changed.
  const std::string_view name = std::string_view(held_).substr(2);
  if (isAlpha(c)) {
    held_ += c;
    // One letter too many settles it: in a title, "</titles" has 6 letters against 5 and is given
    // back whole, this letter included. A name that is too short waits for the byte after it,
    // where the comparison fails.
    if (held_.size() - 2 > rawName_.size()) giveBackHeld(rawKind());
    return p + 1;
  }
  if ((isBlank(c) || c == '/' || c == '>') && equalsAnyCase(name, rawName_)) {
    held_.clear();
    // Clears the tag's name, so the name is set after it, from rawName_, which is in lower case
    // even when the end tag was written "</TITLE>".
    startTag(true);
    tag_.name = rawName_;
    if (c == '>') {
      emitTag();
    } else {
      state_ = isBlank(c) ? State::BeforeAttributeName : State::SelfClosing;
    }
    return p + 1;
  }
  giveBackHeld(rawKind());
  return p;
}

// Script data, and its escaped and double-escaped states. Every byte is
// text but the script's own end tag: the text goes on in runs, and a "<"
// is held until the next byte tells whether it starts that end tag.
const char* HtmlTokenizer::script(const char* p, const char* end) {
  const char* run = p;
  const auto flush = [&](const char* upTo) {
    emitText(std::string_view(run, static_cast<std::size_t>(upTo - run)),
             TextKind::Raw);
  };
  // Hands on the text before the "<" and starts the next run after it, so that the "<" is not
  // handed on twice. Kept in held_, it survives the end of the block.
  const auto hold = [&](const char* open, std::uint8_t state) {
    flush(open);
    held_.assign("<");
    markTagStart(open);
    scriptState_ = state;
    run = open + 1;
    return open + 1;
  };
  while (p != end) {
    const char c = *p;
    if (scriptState_ == kScriptData) {
      const char* const open = findByte(p, end, '<');
      // The rest of the block is plain script text, handed on by the flush after the loop.
      if (open == end) break;
      p = hold(open, kScriptLessThan);
    } else if (c == '<' &&
               (scriptState_ == kEscaped || scriptState_ == kEscapedDash ||
                scriptState_ == kEscapedDashDash)) {
      p = hold(p, kEscapedLessThan);
    } else if (scriptState_ == kScriptLessThan ||
               scriptState_ == kEscapedLessThan) {
      const bool escaped = scriptState_ == kEscapedLessThan;
      if (c == '/') {
        held_ += '/';
        // Set before leaving, because rawEndTagName() may find that this is no end tag and return
        // here; the script then goes on in its text, not as if just after a "<".
        scriptState_ = escaped ? kEscaped : kScriptData;
        state_ = State::RawEndTagOpen;
        return p + 1;
      }
      emitText(held_, TextKind::Raw);
      held_.clear();
      if (!escaped) {
        // Only the "!" is taken, as part of the new run. Any other byte is read again, since it
        // may be another "<".
        scriptState_ = c == '!' ? kEscapeStart : kScriptData;
        if (c == '!') ++p;
      } else {
        // The letter is not taken here: scriptText() reads it again as the first of the word it
        // gathers.
        if (isAlpha(c)) scriptWord_.clear();
        scriptState_ = isAlpha(c) ? kDoubleEscapeStart : kEscaped;
      }
    } else if (scriptText(c)) {
      ++p;
    }
  }
  flush(end);
  return end;
}

// The states of script data in which every byte is text: goes on by the
// byte `c`, and says whether it took it (or leaves it to the next state).
bool HtmlTokenizer::scriptText(char c) {
  switch (scriptState_) {
    // "<!--" takes a script into its escaped states, where "<script>" starts double escaping.
    // There "</script>" is text and leads back to the escaped state, so in
    // "<!--<script></script></script>" only the second end tag ends the element.
    case kEscapeStart:
      scriptState_ = c == '-' ? kEscapeStartDash : kScriptData;
      return c == '-';
    case kEscapeStartDash:
      scriptState_ = c == '-' ? kEscapedDashDash : kScriptData;
      return c == '-';
    case kEscaped:
    case kEscapedDash:
    case kEscapedDashDash:
      // Further dashes stay in the state after two, so "--->" ends the escape as "-->" does.
      if (c == '-') {
        scriptState_ =
            scriptState_ == kEscaped ? kEscapedDash : kEscapedDashDash;
      } else if (c == '>' && scriptState_ == kEscapedDashDash) {
        scriptState_ = kScriptData;
      } else {
        scriptState_ = kEscaped;
      }
      return true;
    case kDoubleEscapeStart:
    case kDoubleEscapeEnd: {
      const bool starting = scriptState_ == kDoubleEscapeStart;
      if (isBlank(c) || c == '/' || c == '>') {
        const bool word = scriptWord_ == "script";
        // The same test serves both ways: "script" when starting, or another word when ending,
        // gives the double-escaped state; another word when starting, or "script" when ending,
        // gives the escaped one.
        scriptState_ = starting == word ? kDoubleEscaped : kEscaped;
        return true;
      }
      if (isAlpha(c)) {
        // Stops at 7 letters, one more than "script" has, which is enough to tell a longer word
        // from it.
        if (scriptWord_.size() <= 6) scriptWord_ += lowered(c);
        return true;
      }
      scriptState_ = starting ? kEscaped : kDoubleEscaped;
      // The byte must be read again: a "<" in the escaped state has to reach script(), which holds
      // it as the possible start of the end tag.
      return false;
    }
    case kDoubleEscaped:
    case kDoubleEscapedDash:
    case kDoubleEscapedDashDash:
      if (c == '<') {
        scriptState_ = kDoubleEscapedLessThan;
      } else if (c == '-') {
        scriptState_ = scriptState_ == kDoubleEscaped ? kDoubleEscapedDash
                                                      : kDoubleEscapedDashDash;
      } else if (c == '>' && scriptState_ == kDoubleEscapedDashDash) {
        scriptState_ = kScriptData;
      } else {
        scriptState_ = kDoubleEscaped;
      }
      return true;
    case kDoubleEscapedLessThan:
      if (c == '/') {
        scriptWord_.clear();
        scriptState_ = kDoubleEscapeEnd;
        return true;
      }
      scriptState_ = kDoubleEscaped;
      return false;
    default:
      // Not reached: script() takes the states of a "<" itself.
      return true;
  }
}

// Where a tag that may start at `open` stands in the export, and its line.
void HtmlTokenizer::markTagStart(const char* open) {
  // `open` must lie in the block being fed. A "<" that turns out to be text does no harm, as the
  // next one overwrites its place.
  tag_.at = offset_ + static_cast<std::uint64_t>(open - blockStart_);
  if (lines_ != nullptr) tag_.line = lines_->lineOf(tag_.at);
}

void HtmlTokenizer::emitTag() {
  // Set before the sink is called and then changed only for a start tag whose content is read
  // differently; an end tag leaves the data state in force.
  state_ = State::Data;
  tag_.element = elementOf(tag_.name);
  sink_.tag(tag_);
  if (tag_.end) return;
  const Element element = tag_.element;
  // Relies on the order of Element. selfClosing is not asked: "<script/>" opens script data just
  // as "<script>" does.
  if (element >= Element::Textarea && element <= Element::Script) {
    rawName_ = tag_.name;
    scriptState_ = kScriptData;
    state_ = rawState();
  } else if (element == Element::Plaintext) {
    state_ = State::PlainText;
  }
}

void HtmlTokenizer::emitComment() {
  state_ = State::Data;
  sink_.comment();
}

void HtmlTokenizer::emitText(std::string_view bytes, TextKind kind) {
  // Callers pass runs without testing them; two tags side by side, for one, have an empty run
  // between them, which the sink never sees.
  if (!bytes.empty()) sink_.text(bytes, kind);
}

}  // namespace feldor::prepare
