#include "prepare/bookmark_export.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace feldor::prepare {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIndent = "    ";

// A bookmark or heading line is kept within this many bytes (feldor holds a
// link line of about 20,000 bytes and a heading of about 15,000).
constexpr std::size_t kLongestLine = 12'000;

char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameByte(char c) {
  return isLetter(c) || (c >= '0' && c <= '9');
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool startsWith(std::string_view text, std::size_t at, std::string_view what) {
  return text.substr(at, what.size()) == what;
}

// `what` (in lower case) at `at`, in any letter case.
bool startsWithAnyCase(std::string_view text, std::size_t at,
                       std::string_view what) {
  if (text.size() - std::min(at, text.size()) < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    if (lowered(text[at + i]) != what[i]) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

struct Attribute {
  std::string name;  // as written
  std::string value;
  bool hasValue = false;
};

struct Tag {
  std::string name;  // in lower case
  bool closing = false;
  std::vector<Attribute> attributes;
  std::size_t end = 0;  // just after its ">", or the end of the input
};

// The tag that starts at `at` (a "<"), or nothing when none starts there.
std::optional<Tag> readTag(std::string_view input, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  if (i < input.size() && input[i] == '/') {
    tag.closing = true;
    ++i;
  }
  if (i >= input.size() || !isLetter(input[i])) return std::nullopt;
  while (i < input.size() && isNameByte(input[i]))
    tag.name += lowered(input[i++]);
  while (true) {
    while (i < input.size() && (isBlank(input[i]) || input[i] == '/')) ++i;
    if (i >= input.size()) {
      tag.end = i;
      return tag;
    }
    if (input[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    Attribute attribute;
    while (i < input.size() && !isBlank(input[i]) && input[i] != '>' &&
           input[i] != '=') {
      attribute.name += input[i++];
    }
    while (i < input.size() && isBlank(input[i])) ++i;
    if (i < input.size() && input[i] == '=') {
      ++i;
      while (i < input.size() && isBlank(input[i])) ++i;
      attribute.hasValue = true;
      if (i < input.size() && (input[i] == '"' || input[i] == '\'')) {
        const char quote = input[i++];
        const std::size_t end = std::min(input.find(quote, i), input.size());
        attribute.value = input.substr(i, end - i);
        i = std::min(end + 1, input.size());
      } else {
        while (i < input.size() && !isBlank(input[i]) && input[i] != '>') {
          attribute.value += input[i++];
        }
      }
    }
    if (!attribute.name.empty()) tag.attributes.push_back(std::move(attribute));
  }
}

// Where what is not a tag ends: past a comment or a declaration starting
// at `at`, or nothing when none starts there. One that is never closed
// (a declaration holds no "<") hides nothing after its opening.
std::optional<std::size_t> skipNonTag(std::string_view input, std::size_t at) {
  if (startsWith(input, at, "<!--")) {
    const std::size_t end = input.find("-->", at + 4);
    return end == std::string_view::npos ? at + 4 : end + 3;
  }
  if (startsWith(input, at, "<!") || startsWith(input, at, "<?")) {
    const std::size_t end = input.find_first_of("<>", at + 2);
    return end == std::string_view::npos || input[end] == '<' ? at + 2
                                                              : end + 1;
  }
  return std::nullopt;
}

// A tag name followed by a byte that cannot continue it.
bool tagNamedAt(std::string_view input, std::size_t at, std::string_view name) {
  return startsWithAnyCase(input, at, name) &&
         (at + name.size() >= input.size() ||
          !isNameByte(input[at + name.size()]));
}

// The first tag at or after `from` that starts or ends an item or a list
// (where a description or a title without its closing tag ends), or the
// end of the input. A description also ends at a bookmark's anchor that
// has no <DT> before it; a title holds what looks like one.
enum class Anchors { End, Stay };
std::size_t nextItemTag(std::string_view input, std::size_t from,
                        Anchors anchors) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "dt", "dd", "dl", "hr", "h3", "h1", "html", "body"};
  for (std::size_t at = input.find('<', from); at != std::string_view::npos;
       at = input.find('<', at + 1)) {
    const bool closing = at + 1 < input.size() && input[at + 1] == '/';
    const std::size_t name = at + 1 + (closing ? 1 : 0);
    for (const std::string_view candidate : kNames) {
      if (tagNamedAt(input, name, candidate)) return at;
    }
    if (anchors == Anchors::End && !closing && tagNamedAt(input, name, "a")) {
      return at;
    }
  }
  return input.size();
}

// A title: the text up to the closing tag `</name>`, or up to the next item
// when it has none. Gives the title and where reading goes on.
std::pair<std::string_view, std::size_t> readTitle(std::string_view input,
                                                   std::size_t from,
                                                   std::string_view name) {
  const std::size_t stop = nextItemTag(input, from, Anchors::Stay);
  for (std::size_t at = input.find("</", from);
       at != std::string_view::npos && at <= stop;
       at = input.find("</", at + 2)) {
    if (tagNamedAt(input, at + 2, name)) {
      const std::size_t end = input.find('>', at);
      return {input.substr(from, at - from),
              end == std::string_view::npos ? input.size() : end + 1};
    }
  }
  std::string_view title = input.substr(from, stop - from);
  while (!title.empty() && isBlank(title.back())) title.remove_suffix(1);
  return {title, stop};
}

enum class Kind { Folder, Bookmark, Separator };

struct Item {
  Kind kind = Kind::Separator;
  std::size_t at = 0;  // where it starts in the export
  std::string_view title;
  std::vector<Attribute> attributes;  // every one but the address
  std::optional<std::string> address;
  std::optional<std::string_view> description;
  std::vector<Item> items;  // a folder's
  bool listOpened = false;  // a folder's list has started
};

// The line of the export that `at` is on, counting lines as an editor
// does (LF, CR LF or CR each end one).
class LineNumbers {
 public:
  explicit LineNumbers(std::string_view input) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] == '\n' || (input[i] == '\r' && (i + 1 >= input.size() ||
                                                    input[i + 1] != '\n'))) {
        starts_.push_back(i + 1);
      }
    }
  }
  std::size_t lineOf(std::size_t at) const {
    return static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
  }

 private:
  std::vector<std::size_t> starts_;
};

// Where the header ends: at the first tag that starts a list or an item.
std::size_t headerEnd(std::string_view input) {
  for (std::size_t at = input.find('<'); at != std::string_view::npos;
       at = input.find('<', at + 1)) {
    if (const std::optional<std::size_t> past = skipNonTag(input, at)) {
      at = *past - 1;
      continue;
    }
    const std::size_t name =
        at + 1 + (at + 1 < input.size() && input[at + 1] == '/');
    for (const std::string_view candidate : {"dl", "dt", "h3", "a", "hr"}) {
      if (tagNamedAt(input, name, candidate)) return at;
    }
  }
  return input.size();
}

struct Body {
  std::vector<Item> items;
  bool closesBody = false;
  bool closesHtml = false;
};

class Reader {
 public:
  Reader(std::string_view input, std::size_t from, const LineNumbers& lines,
         std::vector<std::string>& notes)
      : input_(input), at_(from), lines_(lines), notes_(notes) {}

  Body read() {
    Body body;
    // The lists open where the reading is, each with its depth in the
    // rewrite: the top level's list, which the rewrite always has whether
    // the export has one or not, is 1. A <DL> that opens no folder's list
    // repeats the list that holds it, for its </DL> to close.
    struct OpenList {
      std::vector<Item>* items;
      std::size_t depth;
    };
    std::vector<OpenList> lists = {{&body.items, 1}};
    while (at_ < input_.size()) {
      const std::size_t open = input_.find('<', at_);
      if (open == std::string_view::npos) break;
      if (const std::optional<std::size_t> past = skipNonTag(input_, open)) {
        at_ = *past;
        continue;
      }
      std::optional<Tag> tag = readTag(input_, open);
      if (!tag) {
        at_ = open + 1;
        continue;
      }
      at_ = tag->end;
      std::vector<Item>& list = *lists.back().items;
      const std::string& name = tag->name;
      if (tag->closing) {
        if (name == "dl" && lists.size() > 1) lists.pop_back();
        if (name == "body") body.closesBody = true;
        if (name == "html") body.closesHtml = true;
      } else if (name == "h3") {
        list.push_back(folder(open, std::move(*tag)));
      } else if (name == "a") {
        list.push_back(bookmark(open, std::move(*tag)));
      } else if (name == "hr") {
        Item separator;
        separator.at = open;
        list.push_back(std::move(separator));
      } else if (name == "dd") {
        describe(list);
      } else if (name == "dl") {
        Item* owner = list.empty() ? nullptr : &list.back();
        const std::size_t depth = lists.back().depth;
        if (owner != nullptr && owner->kind == Kind::Folder &&
            !owner->listOpened && depth < kDeepestList) {
          owner->listOpened = true;
          lists.push_back({&owner->items, depth + 1});
        } else {
          if (depth >= kDeepestList) {
            note(open, "a list nested more than " +
                           std::to_string(kDeepestList) +
                           " deep is written into the list that holds it");
          }
          lists.push_back(lists.back());
        }
      }
    }
    return body;
  }

 private:
  Item folder(std::size_t open, Tag tag) {
    Item item;
    item.kind = Kind::Folder;
    item.at = open;
    std::tie(item.title, at_) = readTitle(input_, at_, "h3");
    for (Attribute& attribute : tag.attributes) {
      if (!dropped(attribute, "folded")) {
        item.attributes.push_back(std::move(attribute));
      }
    }
    return item;
  }

  Item bookmark(std::size_t open, Tag tag) {
    Item item;
    item.kind = Kind::Bookmark;
    item.at = open;
    std::tie(item.title, at_) = readTitle(input_, at_, "a");
    for (Attribute& attribute : tag.attributes) {
      if (!item.address && lowerName(attribute) == "href") {
        item.address = std::move(attribute.value);
      } else if (!dropped(attribute, "href")) {
        item.attributes.push_back(std::move(attribute));
      }
    }
    return item;
  }

  // A description belongs to the item just before it, when that has none.
  void describe(std::vector<Item>& list) {
    const std::size_t end = nextItemTag(input_, at_, Anchors::End);
    const std::string_view text = trimmed(input_.substr(at_, end - at_));
    at_ = end;
    if (list.empty() || list.back().kind == Kind::Separator ||
        list.back().description || list.back().listOpened) {
      return;
    }
    list.back().description = text;
  }

  static std::string lowerName(const Attribute& attribute) {
    std::string name;
    for (const char c : attribute.name) name += lowered(c);
    return name;
  }

  // Icons, names that hold a text the rules look for and names of bytes
  // no attribute name has (0, 26, quotes, <) are not kept; `own` is the
  // item's own mark, written by the writer.
  static bool dropped(const Attribute& attribute, std::string_view own) {
    const std::string name = lowerName(attribute);
    return name == own || name == "icon" || name == "icon_uri" ||
           attribute.name.find("FOLDED") != std::string::npos ||
           attribute.name.find("HREF") != std::string::npos ||
           attribute.name.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
               "0123456789_-.:") != std::string::npos;
  }

  void note(std::size_t at, const std::string& what) {
    notes_.push_back("line " + std::to_string(lines_.lineOf(at)) + ": " + what);
  }

  std::string_view input_;
  std::size_t at_;
  const LineNumbers& lines_;
  std::vector<std::string>& notes_;
};

// The texts the rules look for, as written in a title or a description and
// in an attribute value, where a browser shows the same.
void appendHidden(std::string_view raw, bool inValue, std::string& out) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\0') {
      out += "&#0;";
    } else if (c == '\x1a') {
      out += "&#26;";
    } else if (c == '\r') {
      out += "&#13;";
    } else if (c == '\n') {
      out += "&#10;";
    } else if (startsWith(raw, i, "FOLDED")) {
      out += "FOLDE&#68;";
      i += 5;
    } else if (startsWith(raw, i, "HREF")) {
      out += "HRE&#70;";
      i += 3;
    } else if (inValue && c == '<') {
      out += "&lt;";
    } else if (inValue && c == '>') {
      out += "&gt;";
    } else if (inValue && c == '"') {
      out += "&quot;";
    } else if (startsWith(raw, i, "-->")) {
      // Never the end of a comment that the header leaves open.
      out += "--&gt;";
      i += 2;
    } else if (startsWith(raw, i, "<A")) {
      // A tag's name in lower case is the same tag.
      out += "<a";
      i += 1;
    } else if (startsWith(raw, i, "<DD>") || startsWith(raw, i, "<HR>") ||
               startsWith(raw, i, "<DL><p>")) {
      // Never met: a title or a description ends at these tags, and in a
      // value "<" is written &lt; above.
      out += '<';
      out += lowered(raw[i + 1]);
      out += lowered(raw[i + 2]);
      i += 2;
    } else {
      out += c;
    }
  }
}

std::string hidden(std::string_view raw, bool inValue) {
  std::string out;
  appendHidden(raw, inValue, out);
  return out;
}

// The length of `text` cut to at most `most` bytes without parting a
// character reference or a UTF-8 sequence.
std::size_t cutLength(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  std::size_t cut = most;
  const std::size_t amp = text.rfind('&', cut - 1);
  if (amp != std::string_view::npos && cut - amp < 12 &&
      text.find(';', amp) >= cut) {
    cut = amp;
  }
  for (int step = 0; step < 3 && cut > 0 &&
                     (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++step) {
    --cut;
  }
  return cut;
}

// Cuts a header line to at most `most` bytes, with no blank at its end.
void cut(std::string& line, std::size_t most) {
  line.resize(cutLength(line, most));
  while (!line.empty() && isBlank(line.back())) line.pop_back();
}

// Whether a comment opened in `text` is still open at its end.
bool leavesCommentOpen(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (startsWith(text, at, "<!--") &&
        text.find("-->", at + 4) == std::string_view::npos) {
      return true;
    }
    if (const std::optional<std::size_t> past = skipNonTag(text, at)) {
      at = *past - 1;
    }
  }
  return false;
}

class Writer {
 public:
  Writer(const LineNumbers& lines, std::vector<std::string>& notes)
      : lines_(lines), notes_(notes) {}

  void header(std::string_view raw) {
    std::vector<std::string> kept;
    std::size_t at = 0;
    while (at < raw.size()) {
      std::size_t end = raw.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = raw.size();
      std::string_view line = raw.substr(at, end - at);
      while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
      if (!line.empty()) {
        std::string text;
        for (const char c : line) {
          if (c == '\0') {
            text += "&#0;";
          } else if (c == '\x1a') {
            text += "&#26;";
          } else {
            text += c;
          }
        }
        if (kept.size() < kHeaderLines) {
          kept.push_back(std::move(text));
        } else {
          kept.back() += ' ';
          kept.back() += text;
        }
      }
      at = end + 1;
    }
    kept.resize(kHeaderLines);
    for (std::string& line : kept) {
      if (line.size() > kLongestText) {
        notes_.push_back("the header is cut to " +
                         std::to_string(kLongestText) + " bytes a line");
        cut(line, kLongestText);
      }
    }
    // A comment left open (its end cut away, or never written) would hide
    // the list that follows the header: it is closed on the header's last
    // line.
    std::string joined;
    for (const std::string& line : kept) joined += line + "\n";
    if (leavesCommentOpen(joined)) {
      const auto last =
          std::find_if(kept.rbegin(), kept.rend(),
                       [](const std::string& line) { return !line.empty(); });
      cut(*last, kLongestText - 4);
      *last += " -->";
    }
    for (const std::string& line : kept) line_(line);
  }

  void body(const Body& body) {
    line_("<DL><p>");
    for (const Item& item : body.items) write(item, 1);
    line_("</DL><p>");
    if (body.closesBody) line_("</BODY>");
    if (body.closesHtml) line_("</HTML>");
  }

  std::string take() { return std::move(out_); }

 private:
  void write(const Item& item, std::size_t depth) {
    std::string indent;
    for (std::size_t i = 0; i < depth; ++i) indent += kIndent;
    switch (item.kind) {  // every kind is a case: none falls out of it
      case Kind::Separator:
        line_(indent + "<HR>");
        return;
      case Kind::Bookmark:
        bookmark(item, indent);
        return;
      case Kind::Folder:
        folder(item, indent, depth);
        return;
    }
  }

  void bookmark(const Item& item, const std::string& indent) {
    std::string address;
    if (!item.address) {
      note(item.at,
           "a bookmark without an address is written with an "
           "empty one");
    } else {
      address = hidden(*item.address, true);
      if (address.size() > kLongestText) {
        note(item.at, "the address of a bookmark is cut from " +
                          std::to_string(address.size()) + " to " +
                          std::to_string(kLongestText) +
                          " bytes; the bookmark cannot be kept whole");
        address.resize(cutLength(address, kLongestText));
      }
    }
    // An empty address is written with two blanks before HREF, so that the
    // quote that closes it is where feldor looks for that of a longer one.
    std::string start =
        indent + (address.empty() ? "<DT><A  HREF=\"" : "<DT><A HREF=\"") +
        address + "\"";
    // The attributes first: what they take is not left for the title.
    const std::string written = attributes(item, start.size(), "bookmark");
    line_(start + written + ">" +
          text(item, "bookmark", start.size() + written.size()) + "</A>");
    if (item.description) {
      line_(indent + "<DD>" + description(item));
    }
  }

  void folder(const Item& item, const std::string& indent, std::size_t depth) {
    const std::string start = indent + "<DT><H3 FOLDED";
    const std::string written = attributes(item, start.size(), "folder");
    line_(start + written + ">" +
          text(item, "folder", start.size() + written.size()) + "</H3>");
    line_(item.description ? indent + "<DD>" + description(item) : "");
    line_(indent + "<DL><p>");
    for (const Item& inner : item.items) write(inner, depth + 1);
    line_(indent + "</DL><p>");
  }

  // The attributes, written back as they were, or none when they would make
  // the line too long.
  std::string attributes(const Item& item, std::size_t before,
                         std::string_view kind) {
    std::string written;
    for (const Attribute& attribute : item.attributes) {
      written += ' ';
      written += attribute.name;
      if (attribute.hasValue) {
        written += "=\"";
        appendHidden(attribute.value, true, written);
        written += '"';
      }
    }
    const std::size_t title = std::min(item.title.size(), kLongestText);
    if (before + written.size() + title + 10 > kLongestLine) {
      note(item.at, "the attributes of a " + std::string(kind) +
                        " are dropped to keep its line short");
      written.clear();
    }
    return written;
  }

  // The title, in the room that the `before` bytes of its line leave.
  std::string text(const Item& item, std::string_view kind,
                   std::size_t before) {
    std::string title = hidden(item.title, false);
    const std::size_t room = std::min(
        kLongestText, kLongestLine - std::min(kLongestLine, before + 10));
    if (title.size() > room) {
      note(item.at, "the title of a " + std::string(kind) + " is cut from " +
                        std::to_string(title.size()) + " to " +
                        std::to_string(room) + " bytes");
      title.resize(cutLength(title, room));
    }
    return title;
  }

  std::string description(const Item& item) {
    std::string text = hidden(*item.description, false);
    if (text.size() > kLongestText) {
      note(item.at, "a description is cut from " + std::to_string(text.size()) +
                        " to " + std::to_string(kLongestText) + " bytes");
      text.resize(cutLength(text, kLongestText));
      // Never emptied: a description is trimmed, so it starts with no blank.
      while (!text.empty() && isBlank(text.back())) text.pop_back();
    }
    return text;
  }

  void note(std::size_t at, const std::string& what) {
    notes_.push_back("line " + std::to_string(lines_.lineOf(at)) + ": " + what);
  }

  void line_(std::string_view text) {
    out_ += text;
    out_ += kLineEnd;
  }

  const LineNumbers& lines_;
  std::vector<std::string>& notes_;
  std::string out_;
};

}  // namespace

PreparedExport prepareExport(std::string_view exportBytes) {
  PreparedExport prepared;
  const LineNumbers lines(exportBytes);
  const std::size_t bodyStart = headerEnd(exportBytes);
  const Body body =
      Reader(exportBytes, bodyStart, lines, prepared.notes).read();
  Writer writer(lines, prepared.notes);
  writer.header(exportBytes.substr(0, bodyStart));
  writer.body(body);
  prepared.bookmarkFile = writer.take();
  return prepared;
}

}  // namespace feldor::prepare
