#include "support/export_generator.h"

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string_view>

namespace feldor::testing_support {
namespace {

// Where the generator's choices come from.
class Choices {
 public:
  virtual ~Choices() = default;
  // A number below `n` (n > 0).
  virtual unsigned pick(unsigned n) = 0;
};

class SeededChoices : public Choices {
 public:
  explicit SeededChoices(std::uint64_t seed) : random_(seed) {}
  // The engine's numbers are the same everywhere; a distribution's are not.
  unsigned pick(unsigned n) override {
    return static_cast<unsigned>(random_() % n);
  }

 private:
  std::mt19937_64 random_;
};

class ByteChoices : public Choices {
 public:
  explicit ByteChoices(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  unsigned pick(unsigned n) override {
    unsigned value = next();
    if (n > 256) value = value << 8 | next();
    return value % n;
  }

 private:
  unsigned next() {
    if (bytes_.empty()) return 0;
    const unsigned value = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return value;
  }

  std::span<const std::uint8_t> bytes_;
};

using Words = std::initializer_list<std::string_view>;

// The kinds of text an export holds; each has what the reading takes in it.
enum class TextKind { kTitle, kName, kDescription, kHeader };

class Generator {
 public:
  explicit Generator(Choices& choices) : choices_(choices) {}

  std::string make() {
    lineEndStyle_ = pick(4);
    caseStyle_ = pick(3);
    if (pick(10) == 1) out_ += "\xEF\xBB\xBF";
    header();
    const bool topList = pick(8) != 1;
    if (topList) {
      listStart();
    }
    items(0);
    if (topList) listEnd();
    trailer();
    return std::move(out_);
  }

 private:
  unsigned pick(unsigned n) { return choices_.pick(n); }
  bool chance(unsigned in) { return pick(in) == 1; }

  std::string_view oneOf(Words words) {
    return words.begin()[pick(static_cast<unsigned>(words.size()))];
  }

  // ---------------------------------------------------------------------
  // Layout.

  std::string_view lineEnd() {
    if (chance(8)) {
      return oneOf({"", " ", "\n    ", "\t", "\r\n        ", "\r", "\r\r\n",
                    "\n\n", "\f"});
    }
    static constexpr std::string_view kEnds[] = {"\n", "\r\n", "\r", "\r\r\n"};
    return kEnds[lineEndStyle_];
  }

  // A tag or attribute name in the export's letter case, or in any.
  std::string named(std::string_view name) {
    const unsigned style = chance(6) ? pick(3) : caseStyle_;
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      const bool upper = style == 0 || (style == 2 && (i + pick(2)) % 2 == 0);
      if (c >= 'a' && c <= 'z' && upper) c = static_cast<char>(c - 'a' + 'A');
      if (c >= 'A' && c <= 'Z' && !upper) {
        c = static_cast<char>(c - 'A' + 'a');
      }
      out += c;
    }
    return out;
  }

  std::string blank() {
    return std::string(chance(5) ? oneOf({"  ", "\n", "\t", "\r\n", " \n\t"})
                                 : " ");
  }

  // The end of a start tag.
  std::string_view tagEnd() {
    return chance(6) ? oneOf({" >", "/>", "\n>", " />", "\t>"}) : ">";
  }

  // Each of these makes its choices one after the other, in statements of
  // their own: the order in which the operands of an expression are
  // evaluated is the compiler's, and the same seed must give the same
  // export whatever the compiler.
  std::string startTag(std::string_view name) {
    std::string tag = "<";
    tag += named(name);
    tag += tagEnd();
    return tag;
  }

  std::string endTag(std::string_view name) {
    std::string tag = "</";
    tag += named(name);
    if (chance(8)) {
      tag += oneOf({" ", "\n", " class=\"x\"", "\t"});
    }
    return tag + ">";
  }

  void listStart() {
    out_ += "<";
    out_ += named("dl");
    if (chance(10)) out_ += " class=x";
    out_ += tagEnd();
    if (pick(6) != 1) out_ += startTag("p");
    out_ += lineEnd();
  }

  void listEnd() {
    out_ += endTag("dl");
    if (pick(4) != 1) out_ += startTag("p");
    out_ += lineEnd();
  }

  void indent(std::size_t depth) {
    if (chance(3)) return;
    out_.append(4 * depth, chance(8) ? '\t' : ' ');
  }

  // ---------------------------------------------------------------------
  // The export's parts.

  void header() {
    if (pick(6) != 1) {
      out_ += oneOf({"<!DOCTYPE NETSCAPE-Bookmark-file-1>",
                     "<!doctype netscape-bookmark-file-1>", "<!DOCTYPE html>",
                     "<!DOCTYPE NETSCAPE-Bookmark-file-1 PUBLIC \"x\" 'y'>"});
      out_ += lineEnd();
    }
    const unsigned lines = pick(7);
    for (unsigned i = 0; i < lines; ++i) {
      switch (pick(7)) {
        case 0:
          out_ += "<!-- This is an automatically generated file.";
          out_ += lineEnd();
          out_ += "     It will be read and overwritten.";
          out_ += lineEnd();
          out_ += "     DO NOT EDIT! -->";
          break;
        case 1:
          out_ += "<";
          out_ += named("meta");
          out_ += " ";
          out_ += named("http-equiv");
          out_ += "=\"Content-Type\" ";
          out_ += named("content");
          out_ += "=\"text/html; charset=UTF-8\"";
          out_ += tagEnd();
          break;
        case 2:
          out_ += startTag("title");
          out_ += text(TextKind::kHeader);
          out_ += endTag("title");
          break;
        case 3:
          out_ += oneOf(
              {"<TITLE>My <A HREF=\"javascript:alert(1)\">x</A></TITLE>",
               "<title>Bookmarks <!-- not a comment --> &amp; more</title>",
               "<Title>Bookmarks</Title>"});
          break;
        case 4:
          out_ += oneOf({"<!-- <DL><p> <DT><A HREF=\"x\">gone</A> -->",
                         "<!--->", "<?xml version=\"1.0\"?>", "<HTML>",
                         "<meta charset=\"utf-8\"/>"});
          break;
        case 5:
          out_ += "<meta http-equiv=\"Content-Security-Policy\"";
          out_ += lineEnd();
          out_ +=
              "      content=\"default-src 'self'; img-src data: *; "
              "object-src 'none'\"></meta>";
          break;
        default:
          break;
      }
      out_ += lineEnd();
    }
    const unsigned headings = pick(5) == 1 ? 0 : chance(6) ? 2 : 1;
    for (unsigned i = 0; i < headings; ++i) {
      out_ += "<";
      out_ += named("h1");
      if (chance(4)) {
        out_ += " ";
        out_ += named("last_modified");
        out_ += "=\"1\"";
      }
      out_ += tagEnd();
      out_ += text(TextKind::kName);
      out_ += endTag("h1");
      out_ += lineEnd();
    }
    if (chance(8)) {
      out_ += startTag("body");
      out_ += lineEnd();
    }
    out_ += lineEnd();
  }

  void trailer() {
    if (over_) return;
    switch (pick(8)) {
      case 1:
        out_ += endTag("body");
        out_ += endTag("html");
        out_ += lineEnd();
        break;
      case 2:
        out_ += "<!-- left open at the end";
        out_ += lineEnd();
        out_ += "<DT><A HREF=\"gone\">gone</A>";
        break;
      case 3:
        out_ += "<!-- closed -->";
        break;
      default:
        break;
    }
  }

  void items(std::size_t depth) {
    const unsigned count = pick(depth == 0 ? 9 : 7);
    for (unsigned i = 0; i < count && !over_; ++i) {
      indent(depth + 1);
      switch (pick(depth < 4 ? 10 : 7)) {
        case 0:
        case 1:
        case 2:
          bookmark();
          break;
        case 3:
          separator();
          break;
        case 4:
          oddItem();
          break;
        case 5:
          bookmark();
          description();
          break;
        case 6:
          emptyFolder();
          break;
        default:
          folder(depth);
          break;
      }
      out_ += lineEnd();
    }
  }

  void bookmark() {
    // Without a <dt>, the anchor may stand in the paragraph of a "<DL><p>".
    inParagraph_ = pick(5) == 1;
    if (!inParagraph_) out_ += startTag("dt");
    if (chance(5)) out_ += lineEnd();
    out_ += "<";
    out_ += named("a");
    // The elements of a braced list are made in their order.
    const std::string attributes[] = {
        attribute("href", address()), attribute("add_date", "1492765322"),
        attribute("last_modified", "1493002558"),
        attribute("icon", "data:image/png;base64,iVBORw0KG"),
        attribute("tags", "a,b&amp;c")};
    // The address first most of the time, as browsers write it.
    const unsigned first = pick(4) == 1 ? pick(5) : 0;
    out_ += blank();
    out_ += attributes[first];
    for (unsigned i = 0; i < 5; ++i) {
      if (i != first && pick(3) == 1) {
        out_ += blank();
        out_ += attributes[i];
      }
    }
    if (chance(6)) {
      out_ += blank();
      out_ += named("private");
    }
    if (chance(8)) {
      // A repeated address: the first one counts.
      out_ += blank();
      const std::string repeated = address();
      out_ += attribute("href", repeated);
    }
    out_ += tagEnd();
    if (chance(6)) out_ += lineEnd();
    out_ += text(TextKind::kTitle);
    inParagraph_ = false;
    if (over_) return;
    if (chance(6)) out_ += lineEnd();
    out_ += endTag("a");
  }

  void description() {
    if (over_) return;
    out_ += lineEnd();
    out_ += startTag("dd");
    out_ += text(TextKind::kDescription);
  }

  void separator() {
    out_ += oneOf({"<HR>", "<hr>", "<HR/>", "<hr noshade>", "<Hr\n>"});
  }

  // What is not an item, or no longer one.
  void oddItem() {
    switch (pick(6)) {
      case 0:
        out_ += "<";
        out_ += named("dt");
        out_ += "><";
        out_ += named("a");
        out_ += " ";
        out_ += named("name");
        out_ += "=\"x\">";
        out_ += text(TextKind::kTitle);
        if (!over_) out_ += endTag("a");
        break;
      case 1:
        out_ += oneOf({"<!-- <DT><A HREF=\"gone\">commented out</A> -->",
                       "<!--<DT><H3>Gone</H3><DL><p></DL><p>-->",
                       "<!---><DT><A HREF=\"kept\">after an empty comment</A>",
                       "<!-- a --!><DT><A HREF=\"kept\">after --!&gt;</A>"});
        break;
      case 2:
        out_ += oneOf({"<![CDATA[<DT><A HREF=\"x\">]]></A>",
                       "<?pi <A HREF=x>?>", "</ <DT>>", "<!x <HR>>"});
        break;
      case 3:
        out_ += startTag("dt");
        out_ += text(TextKind::kTitle);
        break;
      case 4:
        out_ += "<";
        out_ += named("a");
        out_ += " ";
        out_ += named("href");
        out_ += "=\"\">";
        inParagraph_ = true;
        out_ += text(TextKind::kTitle);
        inParagraph_ = false;
        if (!over_) out_ += endTag("a");
        break;
      default:
        out_ += "<";
        out_ += named("dt");
        out_ += "><";
        out_ += named("a");
        out_ += " ";
        out_ += named("href");
        out_ += ">";
        out_ += text(TextKind::kTitle);
        if (!over_) out_ += endTag("a");
        break;
    }
  }

  void folderStart() {
    if (pick(6) != 1) out_ += startTag("dt");
    out_ += "<";
    out_ += named("h3");
    if (pick(3) != 1) {
      out_ += blank();
      out_ += named("folded");
    }
    if (chance(2)) {
      out_ += blank();
      out_ += attribute("add_date", "1585479605");
    }
    if (chance(6)) {
      out_ += blank();
      out_ += attribute("personal_toolbar_folder", "true");
    }
    if (chance(8)) {
      out_ += blank();
      out_ += attribute("id", "com.apple.ReadingList");
    }
    out_ += tagEnd();
    out_ += text(TextKind::kName);
    if (over_) return;
    out_ += chance(20) ? endTag("h4") : endTag("h3");
    if (chance(3)) {
      out_ += lineEnd();
      out_ += startTag("dd");
      out_ += text(TextKind::kDescription);
    }
  }

  void folder(std::size_t depth) {
    folderStart();
    if (over_) return;
    out_ += lineEnd();
    indent(depth + 1);
    listStart();
    items(depth + 1);
    if (over_) return;
    indent(depth + 1);
    listEnd();
  }

  void emptyFolder() {
    folderStart();
    if (over_) return;
    if (chance(2)) {
      // No list at all: the next item closes it.
      return;
    }
    out_ += lineEnd();
    listStart();
    listEnd();
  }

  // ---------------------------------------------------------------------
  // Attributes.

  std::string attribute(std::string_view name, std::string value) {
    std::string out = named(name);
    const std::string_view equals =
        chance(10) ? oneOf({" = ", "\n=", "= "}) : "=";
    switch (pick(value.empty() ? 3 : 4)) {
      case 1:
        return out + std::string(equals) + "'" + quotedIn(value, '\'') + "'";
      case 3:
        if (unquotable(value)) return out + std::string(equals) + value;
        [[fallthrough]];
      default:
        return out + std::string(equals) + "\"" + quotedIn(value, '"') + "\"";
    }
  }

  // The value with each `quote` written as a reference.
  static std::string quotedIn(const std::string& value, char quote) {
    std::string out;
    for (const char c : value) {
      if (c == quote) {
        out += quote == '"' ? "&quot;" : "&#39;";
      } else {
        out += c;
      }
    }
    return out;
  }

  // A value that can stand without quotes: no blank or ">" in it, and no
  // quote first, which would open a quoted value.
  static bool unquotable(const std::string& value) {
    if (value.empty() || value[0] == '"' || value[0] == '\'') return false;
    for (const char c : value) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
          c == '>') {
        return false;
      }
    }
    return true;
  }

  std::string address() {
    std::string out(
        oneOf({"http://example.com/", "https://www.mozilla.org/",
               "place:sort=8&maxResults=10", "javascript:alert(1)",
               "ftp://ftp.example.org/pub/", "file:///C:/x.htm", "", "a.htm"}));
    const unsigned pieces = pick(5);
    for (unsigned i = 0; i < pieces; ++i) {
      out += oneOf(
          {"path/",      "?a=1&amp;b=2", "&b=2",  "&copy=3",
           "&copy;",     "&amp",         "#frag", "FOLDED",
           "HREF",       "<A",           ">",     "\"",
           "'",          "%20",          " ",     "\xC3\xA9",
           "\xE9",       "\n",           "\r\n",  "&#34;",
           "&lt;DD&gt;", "<HR>",         "&#0;",  std::string_view("\0", 1),
           "\x1A",       "&#x41",        "=",     "`"});
    }
    if (chance(30)) {
      const unsigned length = 300 + pick(3000);
      for (unsigned i = 0; i < length; ++i) {
        out += static_cast<char>('a' + (i * 7 + length) % 26);
      }
    }
    return out;
  }

  // ---------------------------------------------------------------------
  // Texts.

  std::string text(TextKind kind) {
    std::string out;
    const unsigned pieces = pick(kind == TextKind::kDescription ? 8 : 6);
    for (unsigned i = 0; i < pieces && !over_; ++i) out += piece(kind);
    return out;
  }

  std::string piece(TextKind kind) {
    switch (pick(24)) {
      case 0:
      case 1:
      case 2:
        return std::string(oneOf({"Alpha", "Bookmarks bar", "Work", "the",
                                  " tail", "Projects ", "x", "Ubuntu Wiki",
                                  "Mozilla Firefox", "a b  c"}));
      case 3:
        return std::string(oneOf(
            {"\xC3\xA9t\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "\xE2\x80\xBA",
             "\xC2\xA0", "\xF0\x9F\x94\x96", "MP\xC2\xB3"}));
      case 4:
        return std::string(oneOf({"\xE9t\xE9", "\xFC", "MP\xB3 Zone", "\x86"}));
      case 5:
        return std::string(oneOf(
            {"FOLDED", "HREF", "&lt;A", "&lt;DD&gt;", "&lt;HR&gt;",
             "&lt;DL&gt;&lt;p&gt;", "--&gt;", "-->", "a > b", "< b", "<3",
             "<=", "<>", "&lt;/H3&gt;", "&lt;!--", "FOLDED>", "HREF=\"x\""}));
      case 6:
        return std::string(oneOf(
            {"&amp;",   "&amp",    "&AMP;",      "&copy",    "&copy;",
             "&notin;", "&notit;", "&noti",      "&#65;",    "&#x41",
             "&#0;",    "&#128;",  "&#x110000;", "&#xD800;", "&rsaquo;",
             "&",       "&#",      "&x;",        "&lt",      "&gt;",
             "&#10;",   "&#13;",   "&nbsp;",     "&eacute",  "&amp;eacute;",
             "&#x9F;",  "&#127;"}));
      case 7:
        return std::string(
            oneOf({"<!-- checked -->", "<!-->", "<!--->", "<!-- a --!>",
                   "<!-- a --->", "<!-- <!-- nested -->", "<!---->",
                   "<!-- a -- b -->", "<!--x-->",
                   "<!-- <DT><A HREF=\"gone\">x</A> -->",
                   "<!--<H3>gone</H3>-->", "<!-- > -->", "<!--->-->"}));
      case 8:
        return std::string(oneOf({"<!x>", "<?x>", "<?php echo 1 ?>", "</ x>",
                                  "<![CDATA[ a ]]>", "<![CDATA[a>b]]>", "<!>",
                                  "</3>", "</>", "<!DOCTYPE x>"}));
      case 9:
        return rawText();
      case 10:
        return rcData(kind);
      case 11:
        return script();
      case 12:
        return std::string(oneOf(
            {"<b>bold</b>", "<I>it</I>", "<span class=\"a>b\">s</span>",
             "<font color=red>red</font>", "<br>", "<img src=\"a>b\" alt='\"'>",
             "<wbr>", "<em>e</em>", "<SPAN\nid=x>y</SPAN>", "<b/>", "<u>u</u>",
             "<code>&lt;A&gt;</code>"}));
      case 13:
        return std::string(oneOf({"\n", "\r\n", "\r", "\r\r\n"}));
      case 14:
        return std::string(oneOf({"\t", "\f", "   ", " "}));
      case 15:
        return std::string(oneOf({std::string_view("a\0b", 3), "\x1A", "&#26;",
                                  std::string_view("\0", 1), "\x01\x7F"}));
      case 16:
        return std::string(
            oneOf({"&amp<!-- c -->;", "&<!---->amp;", "&co<!-- -->py;",
                   "&#<!-- -->65;", "&amp;<!---->", "<!-- -->&amp"}));
      case 17:
        if (kind == TextKind::kDescription) {
          return std::string(
              oneOf({"<A NAME=\"x\">anchor</A>", "<a name=top>top</a> after"}));
        }
        return "x";
      case 18:
        if (chance(3)) return longText();
        return "y";
      case 19:
        if (inParagraph_) return "q";
        return std::string(
            oneOf({"<pre>\nformatted</pre>", "<listing>\r\nlisted</listing>",
                   "<pre>&#10;kept</pre>", "<pre>\n\ntwo</pre>"}));
      case 20:
        if (kind != TextKind::kHeader && chance(12)) return endOfFile();
        return "z";
      default:
        return std::string(
            oneOf({"Ubuntu", "Help and Tutorials", " ", "-",
                   "(community-edited website)", "1", ".", "Getting Started"}));
    }
  }

  std::string longText() {
    std::string out;
    const unsigned words = 50 + pick(600);
    for (unsigned i = 0; i < words; ++i) {
      out += oneOf({"lorem ", "ipsum ", "dolor ", "sit ", "amet ", "&amp; ",
                    "FOLDED ", "\xC3\xA9 "});
    }
    return out;
  }

  // The rest of the export in one text: a <plaintext>, or a comment left
  // open.
  std::string endOfFile() {
    over_ = true;
    if (inParagraph_) return std::string(oneOf({"<!-- open ", "<!--"}));
    return std::string(oneOf(
        {"<plaintext>", "<PLAINTEXT>", "<!-- open ", "<!--", "<plaintext/>"}));
  }

  std::string rawText() {
    const std::string_view name =
        inParagraph_ ? oneOf({"iframe", "noembed", "noframes", "style"})
                     : oneOf({"xmp", "iframe", "noembed", "noframes", "style"});
    std::string out = startTag(name);
    const unsigned pieces = pick(4);
    for (unsigned i = 0; i < pieces; ++i) {
      out += oneOf({"<DT><A HREF=\"raw\">raw</A>", "&amp;", "<!-- x -->",
                    "</x>", "a<b", "<!--", "-->", "</", "<DD>", "<HR>",
                    "<DL><p>", "\n", "FOLDED"});
    }
    if (chance(5)) out += "</" + std::string(name) + "x>";
    return out + endTag(name);
  }

  std::string rcData(TextKind kind) {
    const std::string_view name =
        kind == TextKind::kHeader ? "textarea" : oneOf({"title", "textarea"});
    std::string out = startTag(name);
    if (name == "textarea" && chance(2)) out += oneOf({"\n", "\r\n", "\r"});
    const unsigned pieces = pick(4);
    for (unsigned i = 0; i < pieces; ++i) {
      out += oneOf({"<DT><A HREF=\"javascript:alert(1)\">x</A>", "&amp;",
                    "&lt;", "<b>x</b>", "<!-- not a comment -->", "</x>",
                    "<textarea>", "\n", "&copy", "<DD>text"});
    }
    return out + endTag(name);
  }

  std::string script() {
    std::string out = startTag("script");
    out += oneOf({"a<b", "<!-- x -->", "<!--<script>x</script>-->",
                  "<!--<script>y</script>z", "if (a < b) {}",
                  "document.write(\"</DL><A HREF=x>\")", "<!-- </p> -->",
                  "<!--<SCRIPT>--></SCRIPT>-->", ""});
    return out + endTag("script");
  }

  Choices& choices_;
  std::string out_;
  unsigned lineEndStyle_ = 0;
  unsigned caseStyle_ = 0;
  bool over_ = false;  // the rest of the export is text or a comment
  // In a title that may stand in a paragraph, no element that closes the
  // paragraph (pre, listing, xmp, plaintext): the anchor would close with
  // it, and its end tag be dropped.
  bool inParagraph_ = false;
};

}  // namespace

std::string generateExport(std::uint64_t seed) {
  SeededChoices choices(seed);
  return Generator(choices).make();
}

std::string generateExport(std::span<const std::uint8_t> choices) {
  ByteChoices bytes(choices);
  return Generator(bytes).make();
}

}  // namespace feldor::testing_support
