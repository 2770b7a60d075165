#include "prepare/bookmark_reader.h"

#include <algorithm>
#include <optional>

namespace feldor::prepare {

namespace {

// How many bytes at the start of `text` are the line end that a browser
// drops right after <PRE>, <LISTING> or <TEXTAREA>: an LF, a CR with or
// without its LF, or a character reference to an LF; nothing when they
// are none, and no answer while `text` may still grow into one.
std::optional<std::size_t> droppedLineEnd(std::string_view text,
                                          bool complete) {
  const auto more = [complete]() -> std::optional<std::size_t> {
    if (complete) return 0;
    return std::nullopt;
  };
  if (text.empty()) return more();
  if (text[0] == '\n') return 1;
  if (text[0] == '\r') {
    if (text.size() >= 2) return text[1] == '\n' ? 2 : 1;
    return complete ? std::optional<std::size_t>(1) : std::nullopt;
  }
  if (text[0] != '&') return 0;
  constexpr std::string_view kNamed = "&NewLine;";
  if (text.starts_with(kNamed)) return kNamed.size();
  if (kNamed.starts_with(text)) return more();
  if (text.size() < 2) return more();
  if (text[1] != '#') return 0;
  std::size_t at = 2;
  const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
  if (hex) ++at;
  const std::size_t digits = at;
  unsigned long value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = std::min(value * (hex ? 16 : 10) + static_cast<unsigned>(digit),
                     0x110000UL);
  }
  if (at == text.size() && !complete) return std::nullopt;
  if (at == digits || value != '\n') return 0;
  return at < text.size() && text[at] == ';' ? at + 1 : at;
}

}  // namespace

void BookmarkReader::text(std::string_view bytes, TextKind kind) {
  if (!afterLineEndTag_) {
    pass(bytes, kind);
    return;
  }
  held_.append(bytes);
  // A reference to an LF is at most this long, but for leading zeros.
  constexpr std::size_t kLongestHeld = 32;
  const std::optional<std::size_t> dropped =
      droppedLineEnd(held_, held_.size() >= kLongestHeld);
  if (!dropped) return;
  passHeld(*dropped, kind);
}

void BookmarkReader::passHeld(std::size_t dropped, TextKind kind) {
  afterLineEndTag_ = false;
  const std::string held = std::move(held_);
  held_.clear();
  pass(std::string_view(held).substr(dropped), kind);
}

// What is held after such a tag, once no more text can come to it.
void BookmarkReader::endText() {
  if (!afterLineEndTag_) return;
  passHeld(*droppedLineEnd(held_, true), TextKind::Data);
}

void BookmarkReader::pass(std::string_view bytes, TextKind kind) {
  if (bytes.empty()) return;
  if (inHeader_) writer_.header().text(bytes, kind);
  if (reading_ != Reading::Nothing) text_.append(bytes, kind);
}

void BookmarkReader::comment() {
  endText();
  text_.part();
  if (inHeader_) writer_.header().comment();
}

void BookmarkReader::doctype(std::string_view content) {
  endText();
  text_.part();
  if (inHeader_) writer_.header().doctype(content);
}

void BookmarkReader::tag(const Tag& tag) {
  endText();
  text_.part();
  if (tag.end) {
    endTag(tag);
  } else {
    startTag(tag);
  }
}

void BookmarkReader::startTag(const Tag& tag) {
  switch (tag.element) {
    case Element::A:
      if (tag.find("href") != nullptr) {
        endReading();
        flushPending();
        endHeader();
        startEntry(Pending::Bookmark, tag);
        reading_ = Reading::Title;
        return;
      }
      // Another anchor ends a title all the same.
      if (reading_ == Reading::Title) endReading();
      break;
    case Element::Heading3:
      endReading();
      flushPending();
      endHeader();
      startEntry(Pending::Folder, tag);
      reading_ = Reading::Name;
      return;
    case Element::Hr:
      endReading();
      flushPending();
      endHeader();
      writer_.separator(tag.line);
      return;
    case Element::Dl:
      endReading();
      endHeader();
      openList(tag);
      return;
    case Element::Dt:
      endReading();
      break;
    case Element::Dd:
      endReading();
      if (inHeader_) break;
      if (pending_ != Pending::None && !described_) {
        reading_ = Reading::Description;
      } else {
        reading_ = Reading::LeftOut;
        notes_.add(NoteKind::DescriptionLeftOut, tag.line,
                   "a description that follows no bookmark or folder (but a "
                   "separator, a list or a description) is left out");
      }
      return;
    case Element::Heading1:
    case Element::OtherHeading:
      endReading();
      break;
    case Element::Textarea:
    case Element::Pre:
    case Element::Listing:
      afterLineEndTag_ = true;
      break;
    default:
      break;
  }
  if (inHeader_) writer_.header().tag(tag);
}

void BookmarkReader::endTag(const Tag& tag) {
  const Element element = tag.element;
  if (element == Element::Dl) {
    // One that closes no list is nothing at all, as in a browser.
    if (lists_.empty()) return;
    endReading();
    endHeader();
    closeList();
    return;
  }
  if (element == Element::A && reading_ == Reading::Title) endReading();
  if (isHeading(element) && reading_ == Reading::Name) endReading();
  if (inHeader_) writer_.header().tag(tag);
}

void BookmarkReader::endHeader() {
  inHeader_ = false;
}

void BookmarkReader::endReading() {
  switch (reading_) {
    case Reading::Title:
    case Reading::Name:
      entry_.title = std::move(text_);
      break;
    case Reading::Description:
      // An empty one describes nothing, and leaves room for another.
      if (!trimmedText(text_.bytes()).empty()) {
        entry_.description = std::move(text_);
        described_ = true;
      }
      break;
    case Reading::Nothing:
    case Reading::LeftOut:
      break;
  }
  text_.clear();
  reading_ = Reading::Nothing;
}

void BookmarkReader::startEntry(Pending kind, const Tag& tag) {
  pending_ = kind;
  described_ = false;
  entry_.line = tag.line;
  entry_.attributes =
      writtenAttributes(tag, kind == Pending::Bookmark ? "href" : "folded");
  entry_.title.clear();
  entry_.description.clear();
  entry_.address.clear();
  entry_.addressKept = true;
  if (kind == Pending::Bookmark) {
    const Attribute& address = *tag.find("href");
    entry_.address = address.value;
    entry_.addressKept = !address.valueDropped;
  }
}

void BookmarkReader::flushPending() {
  if (pending_ == Pending::Bookmark) {
    writer_.bookmark(entry_);
  } else if (pending_ == Pending::Folder) {
    writer_.folder(entry_);
    writer_.folderEnd();
  }
  pending_ = Pending::None;
}

void BookmarkReader::openList(const Tag& tag) {
  if (pending_ == Pending::Folder) {
    if (std::max<std::size_t>(writer_.depth(), 1) < kDeepestList) {
      writer_.folder(entry_);
      pending_ = Pending::None;
      lists_.push_back(true);
      return;
    }
    notes_.add(NoteKind::DeepList, tag.line,
               "a list nested more than " + std::to_string(kDeepestList) +
                   " deep is written into the list that holds it");
    flushPending();
  }
  // A list of no folder changes nothing of what is read: a bookmark before
  // it is still the one a description after it describes.
  lists_.push_back(false);
}

// The innermost open list ends (there is one). A folder whose list has
// not started ends with the list that holds it; a bookmark only with the
// list of its folder.
void BookmarkReader::closeList() {
  if (pending_ == Pending::Folder) flushPending();
  const bool folderList = lists_.back();
  lists_.pop_back();
  if (!folderList) return;
  flushPending();
  writer_.folderEnd();
}

void BookmarkReader::finish() {
  endText();
  endReading();
  while (!lists_.empty()) closeList();
  flushPending();
  endHeader();
  writer_.finish();
}

}  // namespace feldor::prepare
