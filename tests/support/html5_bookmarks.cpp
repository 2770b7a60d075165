#include "support/html5_bookmarks.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "support/escaped.h"

namespace feldor::testing_support {
namespace {

// ---------------------------------------------------------------------------
// The parse and the walk.

struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};
using ParsedDocument = std::unique_ptr<GumboOutput, OutputDeleter>;

ParsedDocument parse(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the errors are not looked at; do not keep them
  return ParsedDocument(
      gumbo_parse_with_options(&options, html.data(), html.size()));
}

// The flags of an element the parser made without a start tag of its own.
constexpr int kMadeByTheParser =
    GUMBO_INSERTION_BY_PARSER | GUMBO_INSERTION_IMPLIED |
    GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT |
    GUMBO_INSERTION_ADOPTION_AGENCY_CLONED | GUMBO_INSERTION_FROM_ISINDEX;

bool isHeading(GumboTag tag) {
  return tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2 || tag == GUMBO_TAG_H3 ||
         tag == GUMBO_TAG_H4 || tag == GUMBO_TAG_H5 || tag == GUMBO_TAG_H6;
}

const GumboAttribute* hrefOf(const GumboElement& element) {
  return gumbo_get_attribute(&element.attributes, "href");
}

// Code points the parser keeps only from a character reference (written
// as bytes, Gumbo makes each U+FFFD): C0 controls other than tab, LF, FF
// and CR, DEL, and the C1 controls.
bool replacedControl(std::uint32_t c) {
  return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) ||
         (c >= 0x7F && c <= 0x9F);
}

// The parser's UTF-8 text with each such control as U+FFFD, and each run
// of U+FFFD as one: how many a run of bytes that are not UTF-8 gives
// depends on where markup left out between them parted them (E9 and 86 are
// two, E9 86 one), while read as windows-1252, as an export that names no
// character set is, each of those bytes is a character of its own however
// they stand.
std::string canonical(std::string_view text) {
  constexpr std::string_view kReplacement = "\uFFFD";
  std::string out;
  out.reserve(text.size());
  const auto replaced = [&out, kReplacement] {
    if (!out.ends_with(kReplacement)) out += kReplacement;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F are C2 80..C2 9F.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      replaced();
      ++i;
    } else if (byte < 0x80 && replacedControl(byte)) {
      replaced();
    } else if (text.substr(i).starts_with(kReplacement)) {
      replaced();
      i += kReplacement.size() - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Appends a canonical text to another: a run of U+FFFD across the two is
// one too.
void appendCanonical(std::string& to, std::string_view text) {
  constexpr std::string_view kReplacement = "\uFFFD";
  if (to.ends_with(kReplacement) && text.starts_with(kReplacement)) {
    text.remove_prefix(kReplacement.size());
  }
  to += text;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool htmlWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The tag that the token at `offset` of the source starts: its name in
// lower case, and whether it is an end tag; an empty name for no tag.
struct SourceTag {
  std::string name;
  bool end = false;
};

SourceTag tagAt(std::string_view source, std::size_t offset) {
  SourceTag tag;
  // The parser drops "</>" and counts it into the token after it.
  while (source.substr(offset, 3) == "</>") offset += 3;
  if (offset >= source.size() || source[offset] != '<') return tag;
  std::size_t at = offset + 1;
  if (at < source.size() && source[at] == '/') {
    tag.end = true;
    ++at;
  }
  while (at < source.size()) {
    const char c = source[at];
    if (c == '>' || c == '/' || htmlWhitespace(c)) break;
    tag.name += lower(c);
    ++at;
  }
  return tag;
}

bool headingName(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Whether the reading's own rules end what an element of `tag` holds at the
// tag that closed it, so that the tree's closing it early changes nothing.
bool closedAtAnItemTag(GumboTag tag, const SourceTag& closing) {
  const std::string& name = closing.name;
  if (closing.end) {
    if (name == "dl") return tag != GUMBO_TAG_DL;
    if (tag == GUMBO_TAG_A) return name == "a";
    return isHeading(tag) && headingName(name);
  }
  if (tag == GUMBO_TAG_DL) return false;
  return name == "dt" || name == "dd" || name == "dl" || name == "hr" ||
         name == "a" || headingName(name);
}

class TreeEvents {
 public:
  virtual ~TreeEvents() = default;
  virtual void start(const GumboElement& element, std::size_t line) = 0;
  virtual void end(const GumboElement& element) = 0;
  virtual void text(std::string_view text) = 0;
};

std::string lineOf(const GumboSourcePosition& position) {
  return "line " + std::to_string(position.line) + ": ";
}

// What the tree holds that the reading cannot take as the tokens stood.
class OutsideNotes {
 public:
  // The parser closes what is open at the end of the file at the end's
  // position, which it gives the html element: the start of a tag the file
  // ends in, or its size.
  OutsideNotes(std::string_view source, const GumboOutput& output)
      : source_(source), end_(source.size()) {
    const GumboSourcePosition& end = output.root->v.element.end_pos;
    if (end.line != 0 && end.offset < end_) end_ = end.offset;
  }

  void element(const GumboNode& node) {
    const GumboElement& element = node.v.element;
    const char* name = gumbo_normalized_tagname(element.tag);
    if (node.type == GUMBO_NODE_TEMPLATE) {
      notes_.push_back(lineOf(element.start_pos) + "<template>");
      return;
    }
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      notes_.push_back(lineOf(element.start_pos) + "svg or math content");
      return;
    }
    switch (element.tag) {
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_COL:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
      case GUMBO_TAG_SELECT:
      case GUMBO_TAG_FRAMESET:
      case GUMBO_TAG_FRAME:
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_OBJECT:
      case GUMBO_TAG_MARQUEE:
        notes_.push_back(lineOf(element.start_pos) + "<" + name + ">");
        return;
      default:
        break;
    }
    if ((node.parse_flags & GUMBO_INSERTION_FOSTER_PARENTED) != 0) {
      notes_.push_back(lineOf(element.start_pos) + "<" + name +
                       "> moved out of a table");
    }
    if ((node.parse_flags & GUMBO_INSERTION_FROM_ISINDEX) != 0 &&
        element.tag == GUMBO_TAG_FORM) {
      notes_.push_back(lineOf(element.start_pos) + "<isindex>");
    }
    if (element.tag == GUMBO_TAG_A) {
      anchor(node);
    } else if (element.tag == GUMBO_TAG_DL || isHeading(element.tag)) {
      if (const auto closing = closedEarlyBy(node)) {
        notes_.push_back(closedEarly(element, *closing));
      }
    }
  }

  std::vector<std::string> finish() {
    for (const auto& [offset, anchor] : anchors_) {
      if (!anchor.endedByItsOwnTag && !anchor.closedEarly.empty()) {
        notes_.push_back(anchor.closedEarly);
      }
    }
    return std::move(notes_);
  }

 private:
  // The tag that closed the element before the end of the file, when the
  // reading would go on past it and an end tag of the element's own comes
  // later: that end tag then finds nothing to close, and the parser drops
  // it. An element the adoption agency took off the stack has no end
  // position.
  std::optional<SourceTag> closedEarlyBy(const GumboNode& node) const {
    const GumboElement& element = node.v.element;
    if ((node.parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) == 0 ||
        element.end_pos.line == 0 || element.end_pos.offset >= end_) {
      return std::nullopt;
    }
    SourceTag closing = tagAt(source_, element.end_pos.offset);
    if (closedAtAnItemTag(element.tag, closing) ||
        !ownEndTagAfter(element.tag, element.end_pos.offset)) {
      return std::nullopt;
    }
    return closing;
  }

  // Whether, after `offset`, the source has an end tag of an element of
  // `tag` (of any heading for a heading) before a tag at which the reading
  // ends anyway. The tags are found by their text, past comments and
  // bogus comments.
  bool ownEndTagAfter(GumboTag tag, std::size_t offset) const {
    for (std::size_t at = source_.find('<', offset);
         at != std::string_view::npos; at = source_.find('<', at + 1)) {
      if (source_.substr(at, 4) == "<!--") {
        at = source_.find("-->", at + 4);
        if (at == std::string_view::npos) return false;
        continue;
      }
      if (source_.substr(at, 2) == "<!" || source_.substr(at, 2) == "<?") {
        at = source_.find('>', at);
        if (at == std::string_view::npos) return false;
        continue;
      }
      const SourceTag found = tagAt(source_, at);
      const bool own = isHeading(tag)
                           ? headingName(found.name)
                           : found.name == gumbo_normalized_tagname(tag);
      if (found.end && own) return true;
      if (tag != GUMBO_TAG_DL && closedAtAnItemTag(tag, found)) return false;
    }
    return false;
  }

  static std::string closedEarly(const GumboElement& element,
                                 const SourceTag& closing) {
    return lineOf(element.start_pos) + "<" +
           gumbo_normalized_tagname(element.tag) + "> closed by <" +
           (closing.end ? "/" : "") + closing.name + "> on " +
           lineOf(element.end_pos) + "its own end tag would be dropped";
  }

  // An anchor and the copies the parser makes of it where it re-opens it
  // (all with the start position of its tag) count as one: its end tag is
  // dropped only when none of them was closed by it.
  void anchor(const GumboNode& node) {
    const GumboElement& element = node.v.element;
    Anchor& anchor = anchors_[element.start_pos.offset];
    if ((node.parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) == 0) {
      anchor.endedByItsOwnTag = true;
    } else if (const auto closing = closedEarlyBy(node)) {
      if (anchor.closedEarly.empty()) {
        anchor.closedEarly = closedEarly(element, *closing);
      }
    }
  }

  struct Anchor {
    bool endedByItsOwnTag = false;
    std::string closedEarly;  // the note, when closed early
  };

  std::string_view source_;
  std::size_t end_;  // where the file's end is
  std::vector<std::string> notes_;
  std::map<unsigned, Anchor> anchors_;  // by the offset of their start tags
};

// Whether an end tag of the element's own closed it: its own name, or for
// a heading h1..h6 that of any heading, which the parser takes as its own.
bool endedByItsOwnTag(const GumboNode& node) {
  if ((node.parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) == 0) return true;
  const GumboElement& element = node.v.element;
  const GumboStringPiece& endTag = element.original_end_tag;
  if (!isHeading(element.tag) || endTag.length == 0) return false;
  const SourceTag closing =
      tagAt(std::string_view(endTag.data, endTag.length), 0);
  return closing.end && headingName(closing.name);
}

void walk(const GumboOutput& output, TreeEvents& events,
          OutsideNotes* outside) {
  struct Open {
    const GumboNode* node;
    unsigned next;  // the next child to visit
  };
  std::vector<Open> open{{output.document, 0}};
  while (!open.empty()) {
    Open& top = open.back();
    const GumboNode& node = *top.node;
    const GumboVector& children = node.type == GUMBO_NODE_DOCUMENT
                                      ? node.v.document.children
                                      : node.v.element.children;
    if (top.next < children.length) {
      const auto& child =
          *static_cast<const GumboNode*>(children.data[top.next++]);
      switch (child.type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          if (outside != nullptr) outside->element(child);
          if ((child.parse_flags & kMadeByTheParser) == 0) {
            events.start(child.v.element, child.v.element.start_pos.line);
          }
          open.push_back({&child, 0});
          break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          events.text(canonical(child.v.text.text));
          break;
        default:  // comments
          break;
      }
      continue;
    }
    if (node.type != GUMBO_NODE_DOCUMENT && endedByItsOwnTag(node)) {
      events.end(node.v.element);
    }
    open.pop_back();
  }
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && htmlWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && htmlWhitespace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A title as a browser shows it: trimmed, each run of HTML whitespace one
// blank; "Bookmarks" when nothing is left.
std::string shownTitle(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (htmlWhitespace(c)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out.empty() ? "Bookmarks" : out;
}

// ---------------------------------------------------------------------------
// The reading of an export.

class BookmarkModel : public TreeEvents {
 public:
  void start(const GumboElement& element, std::size_t line) override {
    const GumboTag tag = element.tag;
    const GumboAttribute* href = tag == GUMBO_TAG_A ? hrefOf(element) : nullptr;
    const bool itemTag = tag == GUMBO_TAG_DT || tag == GUMBO_TAG_DD ||
                         tag == GUMBO_TAG_DL || tag == GUMBO_TAG_HR ||
                         isHeading(tag) || href != nullptr;
    if (itemTag || (tag == GUMBO_TAG_A && readingWhat_ == Reading::kTitle)) {
      endReading();
    }
    // The first folder, bookmark, separator or list ends the header.
    if (tag == GUMBO_TAG_H3 || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_DL ||
        href != nullptr) {
      headerOver_ = true;
    }
    if (tag == GUMBO_TAG_H3) {
      closePendingFolder();
      const std::size_t folder = add(BookmarkEntry::Kind::kFolderOpened, line);
      pendingFolder_ = folder;
      describable_ = folder;
      startReading(Reading::kName, folder);
    } else if (tag == GUMBO_TAG_H1) {
      if (!headerOver_ && !titleSeen_) startReading(Reading::kExportTitle, 0);
      titleSeen_ = true;
    } else if (href != nullptr) {
      closePendingFolder();
      const std::size_t bookmark = add(BookmarkEntry::Kind::kBookmark, line);
      reading_.entries[bookmark].address = canonical(href->value);
      describable_ = bookmark;
      startReading(Reading::kTitle, bookmark);
    } else if (tag == GUMBO_TAG_HR) {
      closePendingFolder();
      add(BookmarkEntry::Kind::kSeparator, line);
      describable_.reset();
    } else if (tag == GUMBO_TAG_DD) {
      if (describable_) startReading(Reading::kDescription, *describable_);
    } else if (tag == GUMBO_TAG_DL) {
      headerOver_ = true;
      if (pendingFolder_ &&
          reading_.entries[*pendingFolder_].depth + 2 <= kDeepestList) {
        lists_.push_back(pendingFolder_);
        ++depth_;
        pendingFolder_.reset();
        describable_.reset();
      } else {
        closePendingFolder();
        lists_.push_back(std::nullopt);
      }
    }
  }

  void end(const GumboElement& element) override {
    const GumboTag tag = element.tag;
    if ((tag == GUMBO_TAG_A && readingWhat_ == Reading::kTitle) ||
        (isHeading(tag) && (readingWhat_ == Reading::kName ||
                            readingWhat_ == Reading::kExportTitle))) {
      endReading();
    } else if (tag == GUMBO_TAG_DL) {
      endReading();
      closeList();
    }
  }

  void text(std::string_view text) override {
    if (readingWhat_ != Reading::kNothing) appendCanonical(readText_, text);
  }

  BookmarkReading finish(std::vector<std::string> outside) {
    endReading();
    while (!lists_.empty()) closeList();
    closePendingFolder();
    if (!titleRead_) reading_.title = "Bookmarks";
    reading_.outsideTheReading = std::move(outside);
    return std::move(reading_);
  }

 private:
  enum class Reading { kNothing, kName, kTitle, kDescription, kExportTitle };

  std::size_t add(BookmarkEntry::Kind kind, std::size_t line) {
    headerOver_ = true;
    BookmarkEntry entry;
    entry.kind = kind;
    entry.depth = depth_;
    entry.line = line;
    reading_.entries.push_back(std::move(entry));
    return reading_.entries.size() - 1;
  }

  void startReading(Reading what, std::size_t entry) {
    readingWhat_ = what;
    readEntry_ = entry;
    readText_.clear();
  }

  void endReading() {
    switch (readingWhat_) {
      case Reading::kNothing:
        return;
      case Reading::kName:
      case Reading::kTitle:
        reading_.entries[readEntry_].text = readText_;
        break;
      case Reading::kDescription: {
        std::string description = trimmed(readText_);
        if (!description.empty()) {
          reading_.entries[readEntry_].description = std::move(description);
          describable_.reset();
        }
        break;
      }
      case Reading::kExportTitle:
        reading_.title = shownTitle(readText_);
        titleRead_ = true;
        break;
    }
    readingWhat_ = Reading::kNothing;
    readText_.clear();
  }

  void closePendingFolder() {
    if (!pendingFolder_) return;
    const std::size_t depth = reading_.entries[*pendingFolder_].depth;
    pendingFolder_.reset();
    describable_.reset();
    reading_.entries[add(BookmarkEntry::Kind::kFolderClosed, 0)].depth = depth;
  }

  void closeList() {
    closePendingFolder();
    if (lists_.empty()) return;
    const std::optional<std::size_t> folder = lists_.back();
    lists_.pop_back();
    if (!folder) return;
    --depth_;
    add(BookmarkEntry::Kind::kFolderClosed, 0);
    describable_.reset();
  }

  BookmarkReading reading_;
  Reading readingWhat_ = Reading::kNothing;
  std::size_t readEntry_ = 0;
  std::string readText_;
  // The open lists, innermost last: the folder each belongs to, if any.
  std::vector<std::optional<std::size_t>> lists_;
  std::size_t depth_ = 0;                     // the folders' lists among them
  std::optional<std::size_t> pendingFolder_;  // its list not opened yet
  std::optional<std::size_t> describable_;    // what a <dd> describes
  bool headerOver_ = false;
  bool titleSeen_ = false;
  bool titleRead_ = false;
};

// ---------------------------------------------------------------------------
// The reading of feldor's page.

// A centred line of the page as it is read: a heading when it holds an h3.
struct Centre {
  std::size_t line = 0;
  bool heading = false;
  std::string text;
};

class PageModel : public TreeEvents {
 public:
  void start(const GumboElement& element, std::size_t line) override {
    switch (element.tag) {
      case GUMBO_TAG_CENTER:
        finishLink();
        finishCentre();
        centre_.emplace();
        centre_->line = line;
        break;
      case GUMBO_TAG_H3:
        if (centre_) {
          centre_->heading = true;
          inHeading_ = true;
        }
        break;
      case GUMBO_TAG_A:
        if (const GumboAttribute* href = hrefOf(element)) {
          finishLink();
          PageItem link;
          link.kind = PageItem::Kind::kLink;
          link.address = canonical(href->value);
          link.line = line;
          link_ = std::move(link);
          inTitle_ = true;
        }
        break;
      case GUMBO_TAG_BR:
        finishLink();
        break;
      case GUMBO_TAG_HR: {
        finishLink();
        finishCentre();
        PageItem rule;
        rule.kind = PageItem::Kind::kRule;
        rule.line = line;
        items_.push_back(std::move(rule));
        break;
      }
      default:
        break;
    }
  }

  void end(const GumboElement& element) override {
    if (element.tag == GUMBO_TAG_A) {
      inTitle_ = false;
    } else if (element.tag == GUMBO_TAG_H3) {
      inHeading_ = false;
    } else if (element.tag == GUMBO_TAG_CENTER) {
      finishLink();
      finishCentre();
    }
  }

  void text(std::string_view text) override {
    if (link_) appendCanonical(inTitle_ ? link_->text : afterLink_, text);
    if (centre_ && (!centre_->heading || inHeading_)) {
      appendCanonical(centre_->text, text);
    }
  }

  std::vector<PageItem> finish() {
    finishLink();
    finishCentre();
    return std::move(items_);
  }

 private:
  void finishLink() {
    if (!link_) return;
    std::string_view description = afterLink_;
    if (description.starts_with(" - ")) description.remove_prefix(3);
    link_->description = trimmed(description);
    items_.push_back(std::move(*link_));
    link_.reset();
    afterLink_.clear();
    inTitle_ = false;
  }

  void finishCentre() {
    if (!centre_) return;
    PageItem item;
    item.kind =
        centre_->heading ? PageItem::Kind::kHeading : PageItem::Kind::kCentred;
    item.text = std::move(centre_->text);
    item.line = centre_->line;
    items_.push_back(std::move(item));
    centre_.reset();
    inHeading_ = false;
  }

  std::vector<PageItem> items_;
  std::optional<PageItem> link_;
  bool inTitle_ = false;
  std::string afterLink_;
  std::optional<Centre> centre_;
  bool inHeading_ = false;
};

// Texts as a message shows them: quoted, with line ends, tabs and other
// control bytes written as escapes, and a long one by its ends only.
std::string quoted(std::string_view text) {
  constexpr std::size_t kLongest = 160;
  if (text.size() > kLongest) {
    const std::size_t end = text.size() - kLongest / 4;
    return quoted(text.substr(0, kLongest / 2)) + "..." +
           quoted(text.substr(end)) + " (" + std::to_string(text.size()) +
           " bytes)";
  }
  return "\"" + escaped(text) + "\"";
}

std::string printed(const BookmarkEntry& entry) {
  std::ostringstream out;
  PrintTo(entry, &out);
  return out.str();
}

// The path of a folder below `parent` (the empty text at the top).
std::string pathOf(const std::string& parent, const std::string& name) {
  if (parent.empty()) return name;
  const std::string prefix = parent + std::string(kPathSeparator);
  return name.starts_with(prefix) ? name : prefix + name;
}

}  // namespace

void PrintTo(const BookmarkEntry& entry, std::ostream* out) {
  using Kind = BookmarkEntry::Kind;
  switch (entry.kind) {
    case Kind::kFolderOpened:
      *out << "folder " << quoted(entry.text);
      break;
    case Kind::kFolderClosed:
      *out << "end of folder";
      break;
    case Kind::kBookmark:
      *out << "bookmark " << quoted(entry.address) << " " << quoted(entry.text);
      break;
    case Kind::kSeparator:
      *out << "separator";
      break;
  }
  if (!entry.description.empty()) {
    *out << " - " << quoted(entry.description);
  }
  *out << " (depth " << entry.depth;
  if (entry.line != 0) *out << ", line " << entry.line;
  *out << ")";
}

BookmarkReading readBookmarks(std::string_view html) {
  const ParsedDocument document = parse(html);
  BookmarkModel model;
  OutsideNotes outside(html, *document);
  walk(*document, model, &outside);
  return model.finish(outside.finish());
}

BookmarkReading withFolderPaths(BookmarkReading reading) {
  std::vector<std::string> paths;
  for (BookmarkEntry& entry : reading.entries) {
    if (entry.kind == BookmarkEntry::Kind::kFolderOpened) {
      entry.text =
          pathOf(paths.empty() ? std::string() : paths.back(), entry.text);
      paths.push_back(entry.text);
    } else if (entry.kind == BookmarkEntry::Kind::kFolderClosed &&
               !paths.empty()) {
      paths.pop_back();
    }
  }
  return reading;
}

std::string firstDifference(const BookmarkReading& expected,
                            const BookmarkReading& actual) {
  std::ostringstream out;
  if (expected.title != actual.title) {
    out << "the title: expected " << quoted(expected.title) << ", read "
        << quoted(actual.title) << "\n";
  }
  const std::size_t common =
      std::min(expected.entries.size(), actual.entries.size());
  std::size_t at = 0;
  while (at < common && expected.entries[at] == actual.entries[at]) ++at;
  if (at < common || expected.entries.size() != actual.entries.size()) {
    out << "entry " << at << " of " << expected.entries.size() << " expected, "
        << actual.entries.size() << " read:\n";
    if (at > 0) {
      out << "  after    " << printed(expected.entries[at - 1]) << "\n"
          << "       and " << printed(actual.entries[at - 1]) << "\n";
    }
    out << "  expected "
        << (at < expected.entries.size() ? printed(expected.entries[at])
                                         : "nothing more")
        << "\n  read     "
        << (at < actual.entries.size() ? printed(actual.entries[at])
                                       : "nothing more")
        << "\n";
  }
  return out.str();
}

void PrintTo(const PageItem& item, std::ostream* out) {
  switch (item.kind) {
    case PageItem::Kind::kHeading:
      *out << "heading " << quoted(item.text);
      break;
    case PageItem::Kind::kCentred:
      *out << "centred " << quoted(item.text);
      break;
    case PageItem::Kind::kLink:
      *out << "link " << quoted(item.address) << " " << quoted(item.text);
      if (!item.description.empty()) {
        *out << " - " << quoted(item.description);
      }
      break;
    case PageItem::Kind::kRule:
      *out << "rule";
      break;
  }
  *out << " (line " << item.line << ")";
}

std::vector<PageItem> readPage(std::string_view page) {
  const ParsedDocument document = parse(page);
  PageModel model;
  walk(*document, model, nullptr);
  return model.finish();
}

Placement checkPlacement(const BookmarkReading& exported,
                         const std::vector<PageItem>& page, bool folderNames) {
  constexpr std::size_t kFaultsKept = 5;
  Placement placement;
  const auto fault = [&placement](std::string text) {
    if (placement.faults.size() < kFaultsKept) {
      placement.faults.push_back(std::move(text));
    }
  };

  // The heading each page item stands under.
  std::vector<std::optional<std::string>> headingAt(page.size());
  std::optional<std::string> heading;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i].kind == PageItem::Kind::kHeading) heading = page[i].text;
    headingAt[i] = heading;
  }
  const auto shown = [](const std::optional<std::string>& text) {
    return text ? quoted(*text) : std::string("no heading");
  };

  std::vector<std::string> folders;  // the headings of the open folders
  bool afterAFolder = false;
  std::size_t nextLink = 0;     // where the next bookmark is looked for
  std::size_t nextHeading = 0;  // where the next folder's heading is
  for (const BookmarkEntry& entry : exported.entries) {
    if (entry.kind == BookmarkEntry::Kind::kFolderOpened) {
      const std::string own =
          folderNames ? entry.text
                      : pathOf(folders.empty() ? std::string() : folders.back(),
                               entry.text);
      folders.push_back(own);
      afterAFolder = true;
      ++placement.folders;
      // Headings of the same text (a folder's written again, another
      // folder of the same name) are told apart by the description a
      // folder's own heading has under it.
      const auto described = [&](std::size_t at) {
        return entry.description.empty() ||
               (at + 1 < page.size() &&
                page[at + 1].kind == PageItem::Kind::kCentred &&
                trimmed(page[at + 1].text) == entry.description);
      };
      const auto headingFrom = [&](std::size_t at, bool withDescription) {
        while (at < page.size() &&
               !(page[at].kind == PageItem::Kind::kHeading &&
                 page[at].text == own && (!withDescription || described(at)))) {
          ++at;
        }
        return at;
      };
      std::size_t at = headingFrom(nextHeading, true);
      if (at == page.size()) at = headingFrom(nextHeading, false);
      if (!entry.description.empty()) ++placement.folderDescriptions;
      if (at == page.size()) {
        ++placement.foldersWithoutHeading;
        fault("line " + std::to_string(entry.line) + ": no heading " +
              quoted(own));
        continue;
      }
      nextHeading = at + 1;
      if (entry.description.empty()) continue;
      if (at + 1 < page.size() &&
          page[at + 1].kind == PageItem::Kind::kCentred &&
          trimmed(page[at + 1].text) == entry.description) {
        ++placement.folderDescriptionsShown;
      } else {
        fault("line " + std::to_string(entry.line) + ": the description " +
              quoted(entry.description) + " is not centred under " +
              quoted(own));
      }
    } else if (entry.kind == BookmarkEntry::Kind::kFolderClosed) {
      if (!folders.empty()) folders.pop_back();
    } else if (entry.kind == BookmarkEntry::Kind::kBookmark) {
      ++placement.bookmarks;
      std::optional<std::string> expected;
      if (!folders.empty()) {
        expected = folders.back();
      } else if (afterAFolder) {
        expected = exported.title;
      }
      // The title's heading as a browser shows it, like the title.
      const bool underTitle = folders.empty() && afterAFolder;
      std::size_t at = nextLink;
      while (at < page.size() && !(page[at].kind == PageItem::Kind::kLink &&
                                   page[at].address == entry.address &&
                                   page[at].text == entry.text)) {
        ++at;
      }
      if (at == page.size()) {
        ++placement.missing;
        fault("line " + std::to_string(entry.line) + ": no link " +
              quoted(entry.address) + " " + quoted(entry.text));
        continue;
      }
      nextLink = at + 1;
      const std::optional<std::string> under = underTitle && headingAt[at]
                                                   ? shownTitle(*headingAt[at])
                                                   : headingAt[at];
      if (under != expected) {
        ++placement.misplaced;
        fault("line " + std::to_string(entry.line) + ": " + quoted(entry.text) +
              " under " + shown(headingAt[at]) + ", not " + shown(expected));
      }
      if (page[at].description != entry.description) {
        ++placement.descriptionsDiffering;
        fault("line " + std::to_string(entry.line) + ": " + quoted(entry.text) +
              " described " + quoted(page[at].description) + ", not " +
              quoted(entry.description));
      }
    }
  }
  return placement;
}

void PrintTo(const Placement& placement, std::ostream* out) {
  *out << placement.misplaced << " of " << placement.bookmarks
       << " bookmarks misplaced, " << placement.missing << " missing, "
       << placement.descriptionsDiffering << " described otherwise; "
       << placement.foldersWithoutHeading << " of " << placement.folders
       << " folders without a heading, " << placement.folderDescriptionsShown
       << " of " << placement.folderDescriptions
       << " folder descriptions shown";
  for (const std::string& fault : placement.faults) *out << "\n  " << fault;
}

}  // namespace feldor::testing_support
