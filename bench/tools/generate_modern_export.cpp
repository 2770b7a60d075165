// Writes a bookmark export as today's browsers write it to standard output,
// for timing feldor-prepare: LF line ends, lower-case tags, a header like
// the one Firefox writes (doctype, comment, meta charset, title, h1), the
// toolbar, the menu's own folders and bookmarks and the folder of other
// bookmarks, nested several levels deep, some folders empty. Bookmarks
// carry add_date and last_modified; three in four have an icon (a PNG data
// address of 300 bytes to, rarely, 70 KB, and its icon_uri); one in six has
// a description, some of them over several lines; a few addresses and
// titles are thousands of bytes long. Separators stand among them.
//
//   generate_modern_export [--shape=SHAPE] [--depth=N] BYTES [SEED]
//
// SHAPE is one of:
//   modern      the export above (the default);
//   comments    the same with comments everywhere: between items, inside
//               titles, names and descriptions, commented-out bookmarks,
//               the short forms (<!-->, <!--->, --!>), bogus comments
//               (<!...>, <?...>, <![CDATA[...]]>), and, in the last 8% of
//               the bytes, a run of <!-- that are never closed;
//   nesting     towers of folders from 1 to N lists deep (--depth, 300
//               unless given), a bookmark or two at each level before and
//               after its subfolder;
//   deep        one tower of folders as deep as the bytes make it,
//               closed again with a bookmark after each level;
//   long-lines  modern items around five single lines of a tenth of the
//               bytes each: an icon, a title, a description, an address
//               and a folder's name;
//   tiny        one item a line, mostly <dt><a href="x">t</a>, with <hr>
//               and empty folders among them.
//
// The file stops at the first item that takes it to BYTES or past it, then
// closes what is open. The same arguments always give the same bytes: the
// random numbers come from a fixed generator and a fixed mapping to ranges,
// not from the standard library's distributions.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "random_words.h"

namespace {

using bench_tools::kWords;
using bench_tools::Random;

enum class Shape { Modern, Comments, Nesting, Deep, LongLines, Tiny };

struct ShapeName {
  std::string_view name;
  Shape shape;
};
constexpr ShapeName kShapes[] = {
    {"modern", Shape::Modern},        {"comments", Shape::Comments},
    {"nesting", Shape::Nesting},      {"deep", Shape::Deep},
    {"long-lines", Shape::LongLines}, {"tiny", Shape::Tiny}};

// Words a title or description takes now and then: UTF-8 of several
// scripts, character references as browsers write them, a no-break space.
const char* const kOddWords[] = {
    "caf\xC3\xA9",
    "Stra\xC3\x9F"
    "e",
    "\xE4\xB8\xAD\xE6\x96\x87\xE8\xB5\x84\xE6\x96\x99",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
    "&amp;",
    "it&#39;s",
    "&quot;quoted&quot;",
    "&lt;tag&gt;",
    "\xE2\x80\x94",
    "non\xC2\xA0"
    "break"};

const char* const kDomains[] = {".com", ".org", ".net", ".io",   ".de",
                                ".fr",  ".nl",  ".jp",  ".co.uk"};

const char* const kSites[] = {"Wikipedia",   "GitHub",         "YouTube",
                              "The Gazette", "Stack Overflow", "BBC News",
                              "Reddit"};

// What comes between items in the comments shape, from ordinary comments
// to the forms that end a comment early and the bogus comments.
const char* const kComments[] = {
    "<!-- checked 2024-05-01 -->",
    "<!-- a comment\n     over two lines -->",
    "<!---->",
    "<!-->",
    "<!--->",
    "<!-- ended the other way --!>",
    "<!-- one -- two -- three -->",
    "<!-- <dt><a href=\"https://hidden.example/\">not a bookmark</a> -->",
    "<!--<dt><h3>not a folder</h3>-->",
    "<!x-marker saved by hand>",
    "<?xml version=\"1.0\"?>",
    "<![CDATA[ kept <b>as</b> data ]]>",
    "<!-- - -- --- -->"};

constexpr int kDeepestFolder = 8;  // lists, in the modern shape
constexpr int kWidestIndent = 32;  // deeper lists are not indented further

class ExportWriter {
 public:
  ExportWriter(Shape shape, std::uint64_t bytes, std::uint64_t seed,
               int deepestTower)
      : shape_(shape),
        target_(bytes),
        deepestTower_(deepestTower),
        random_(seed) {
    buffer_.reserve(kFlushAt + 4096);
  }

  // False when standard output failed.
  bool write() {
    header();
    switch (shape_) {
      case Shape::Modern:
      case Shape::Comments:
      case Shape::LongLines:
        browserBody();
        break;
      case Shape::Nesting:
        towers();
        break;
      case Shape::Deep:
        oneTower();
        break;
      case Shape::Tiny:
        tinyItems();
        break;
    }
    flush();
    return !failed_;
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;

  void put(std::string_view text) {
    buffer_ += text;
    written_ += text.size();
    if (buffer_.size() >= kFlushAt) flush();
  }
  void put(char c) { put(std::string_view(&c, 1)); }

  void line(std::string_view text) {
    put(text);
    put('\n');
  }

  void flush() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) !=
        buffer_.size()) {
      failed_ = true;
    }
    buffer_.clear();
  }

  void indent(int depth) {
    static constexpr std::string_view kBlanks(
        "                                                                "
        "                                                                ");
    put(kBlanks.substr(
        0, 4 * static_cast<std::size_t>(std::min(depth, kWidestIndent))));
  }

  bool full() const { return written_ >= target_; }

  // The byte count at `share` of the target, in thousandths.
  std::uint64_t at(std::uint64_t share) const {
    return target_ / 1000 * share + target_ % 1000 * share / 1000;
  }

  // --- texts ---

  const char* word() { return random_.pick(kWords); }

  // A title or a name: one to `most` words, the first capitalised, now and
  // then an odd word among them or a site's name after a dash.
  std::string title(int most) {
    std::string text = word();
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    for (long left = random_.between(0, most - 1); left > 0; --left) {
      text += ' ';
      text += random_.chance(1, 12) ? random_.pick(kOddWords) : word();
    }
    if (random_.chance(1, 5)) {
      text += random_.chance(1, 2) ? " - " : " | ";
      text += random_.pick(kSites);
    }
    if (shape_ == Shape::Comments && random_.chance(1, 5)) {
      text += " <!-- checked --> ";
      text += word();
    }
    return text;
  }

  // Words (plain ASCII) and blanks, `length` bytes exactly; a line end
  // instead of a blank now and then when `lines` says so.
  void words(std::uint64_t length, bool lines) {
    std::string chunk;
    while (length > 0) {
      chunk.clear();
      while (chunk.size() < 4096) {
        chunk += word();
        chunk += lines && random_.chance(1, 12) ? '\n' : ' ';
      }
      const std::size_t take = static_cast<std::size_t>(
          std::min<std::uint64_t>(length, chunk.size()));
      put(std::string_view(chunk).substr(0, take));
      length -= take;
    }
  }

  std::string date() {
    // Seconds from 2010 to 2025, as browsers write them.
    return std::to_string(1262304000L + random_.between(0, 473385599));
  }

  std::string dates() {
    const std::string added = date();
    std::string last = added;
    if (random_.chance(1, 2))
      last =
          std::to_string(std::stol(added) + random_.between(0, 86400L * 365));
    return " add_date=\"" + added + "\" last_modified=\"" + last + "\"";
  }

  std::string host() {
    std::string text = random_.chance(2, 3) ? "www." : "";
    text += word();
    if (random_.chance(1, 2)) text += word();
    text += random_.pick(kDomains);
    return text;
  }

  // An address as bookmarks hold them: mostly https with a path, some with
  // a query or a fragment, a few of other schemes.
  std::string address() {
    const long kind = random_.between(1, 100);
    if (kind <= 2) return "place:type=6&amp;sort=14&amp;maxResults=10";
    if (kind <= 3) return "file:///home/user/" + std::string(word()) + ".pdf";
    std::string text = kind <= 8 ? "http://" : "https://";
    text += host();
    const long segments = random_.between(0, 4);
    for (long left = segments; left > 0; --left) {
      text += '/';
      text += word();
      if (random_.chance(1, 3))
        text += "-" + std::to_string(random_.next() % 10000);
    }
    if (random_.chance(1, 3)) {
      text += segments > 0 && random_.chance(1, 2) ? ".html" : "/";
    }
    if (random_.chance(1, 4)) {
      text += "?q=";
      text += word();
      text += "+";
      text += word();
      text += "&amp;lang=en";
    }
    if (random_.chance(1, 15)) text += "#" + std::string(word());
    return text;
  }

  // A route on a map, as long as `length` or a little longer.
  std::string longAddress(std::uint64_t length) {
    std::string text = "https://www.openstreetmap.org/directions?route=";
    while (text.size() < length) {
      text += std::to_string(random_.between(40, 60)) + "." +
              std::to_string(random_.between(10000, 99999)) + "%2C" +
              std::to_string(random_.between(-9, 20)) + "." +
              std::to_string(random_.between(10000, 99999)) + "%3B";
    }
    return text;
  }

  // `length` base64 digits of a PNG image, its start and end as they are.
  void iconData(std::uint64_t length) {
    static constexpr std::string_view kStart = "iVBORw0KGgoAAAANSUhEUgAA";
    static constexpr std::string_view kEnd = "AAAAAElFTkSuQmCC";
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    put("data:image/png;base64,");
    put(kStart);
    std::uint64_t middle = length > kStart.size() + kEnd.size()
                               ? (length - kStart.size() - kEnd.size()) / 4 * 4
                               : 0;
    char chunk[4096];
    while (middle > 0) {
      const std::size_t take = static_cast<std::size_t>(
          std::min<std::uint64_t>(middle, sizeof chunk));
      for (std::size_t i = 0; i < take; i += 10) {
        std::uint64_t bits = random_.next();
        for (std::size_t j = i; j < std::min(i + 10, take); ++j) {
          chunk[j] = kDigits[bits & 63];
          bits >>= 6;
        }
      }
      put(std::string_view(chunk, take));
      middle -= take;
    }
    put(kEnd);
  }

  // The size of an icon's data, as favicons come: mostly 16 and 32 pixels,
  // a few large ones, the odd one of 70 KB.
  std::uint64_t iconSize() {
    const long kind = random_.between(1, 1000);
    if (kind <= 600)
      return static_cast<std::uint64_t>(random_.between(300, 1500));
    if (kind <= 900)
      return static_cast<std::uint64_t>(random_.between(1500, 6000));
    if (kind <= 985)
      return static_cast<std::uint64_t>(random_.between(6000, 24000));
    if (kind <= 997)
      return static_cast<std::uint64_t>(random_.between(24000, 48000));
    return static_cast<std::uint64_t>(random_.between(48000, 70000));
  }

  // --- items ---

  void header() {
    line("<!DOCTYPE NETSCAPE-Bookmark-file-1>");
    line("<!-- This is an automatically generated file.");
    line("     It will be read and overwritten.");
    line("     DO NOT EDIT! -->");
    line(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=UTF-8\">");
    line("<meta http-equiv=\"Content-Security-Policy\"");
    line(
        "      content=\"default-src 'self'; script-src 'none'; img-src "
        "data: *; object-src 'none'\"></meta>");
    line("<title>Bookmarks</title>");
    line("<h1>Bookmarks Menu</h1>");
    line("");
    line("<dl><p>");
  }

  void comment(int depth) {
    indent(depth);
    line(random_.pick(kComments));
  }

  // A description on the line after its item: short, or now and then a
  // paragraph or more over several lines.
  void description(int depth) {
    indent(depth);
    put("<dd>");
    if (random_.chance(1, 30)) {
      words(static_cast<std::uint64_t>(random_.between(400, 3000)), true);
    } else {
      put(title(12));
    }
    if (shape_ == Shape::Comments && random_.chance(1, 3)) {
      put(" <!-- a note --> and after it");
    }
    put('\n');
  }

  void bookmark(int depth) {
    indent(depth);
    put("<dt><a href=\"");
    const std::string target = random_.chance(1, 400)
                                   ? longAddress(static_cast<std::uint64_t>(
                                         random_.between(2000, 16000)))
                                   : address();
    put(target);
    put('"');
    put(dates());
    if (random_.chance(3, 4)) {
      put(" icon_uri=\"");
      if (random_.chance(1, 2)) {
        put("fake-favicon-uri:");
        put(target.substr(0, std::min<std::size_t>(target.size(), 200)));
      } else {
        put("https://" + host() + "/favicon.ico");
      }
      put("\" icon=\"");
      iconData(iconSize());
      put('"');
    }
    if (random_.chance(1, 40)) put(" tags=\"" + std::string(word()) + "\"");
    put('>');
    if (random_.chance(1, 400)) {
      words(static_cast<std::uint64_t>(random_.between(300, 4000)), false);
    } else if (random_.chance(1, 5000)) {
      words(static_cast<std::uint64_t>(random_.between(4000, 12000)), false);
    } else {
      put(title(8));
    }
    put("</a>\n");
    if (random_.chance(1, 6)) description(depth);
  }

  void separator(int depth) {
    indent(depth);
    line("<hr>");
  }

  void folderHeading(int depth, std::string_view attributes,
                     std::string_view name) {
    indent(depth);
    put("<dt><h3");
    put(dates());
    put(attributes);
    put('>');
    put(name);
    put("</h3>\n");
  }

  void openList(int depth) {
    indent(depth);
    line("<dl><p>");
  }

  void closeList(int depth) {
    indent(depth);
    line("</dl><p>");
  }

  // One item of a list at `depth`, the folders not past `end` in bytes.
  void item(int depth, std::uint64_t end) {
    if (shape_ == Shape::Comments && random_.chance(1, 3)) comment(depth);
    const long kind = random_.between(1, 100);
    if (kind <= 5 && depth < kDeepestFolder) {
      folder(depth, end);
    } else if (kind <= 9) {
      separator(depth);
    } else {
      bookmark(depth);
    }
  }

  // A folder of up to 30 items (one in twelve empty), half of them with a
  // description.
  void folder(int depth, std::uint64_t end) {
    folderHeading(depth, "", title(4));
    if (random_.chance(1, 4)) description(depth);
    openList(depth);
    const long items = random_.chance(1, 12) ? 0 : random_.between(1, 30);
    for (long i = 0; i < items && written_ < end; ++i) item(depth + 1, end);
    closeList(depth);
  }

  // A folder the browser keeps, filled up to `end` in bytes.
  void browserFolder(std::string_view attributes, std::string_view name,
                     std::uint64_t end) {
    folderHeading(1, attributes, name);
    openList(1);
    while (written_ < end) item(2, end);
    closeList(1);
  }

  // The long-lines shape's single lines, a tenth of the bytes each.
  void longLine(int which) {
    const std::uint64_t length = target_ / 10;
    indent(1);
    switch (which) {
      case 0:
        put("<dt><a href=\"" + address() + "\"" + dates() + " icon=\"");
        iconData(length);
        put("\">" + title(4) + "</a>\n");
        break;
      case 1:
        put("<dt><a href=\"" + address() + "\"" + dates() + ">");
        words(length, false);
        put("</a>\n");
        break;
      case 2:
        put("<dt><a href=\"" + address() + "\"" + dates() + ">" + title(4) +
            "</a>\n");
        indent(1);
        put("<dd>");
        words(length, false);
        put('\n');
        break;
      case 3:
        put("<dt><a href=\"" + longAddress(length) + "\"" + dates() + ">" +
            title(4) + "</a>\n");
        break;
      default:
        put("<dt><h3" + dates() + ">");
        words(length, false);
        put("</h3>\n");
        openList(1);
        bookmark(2);
        closeList(1);
        break;
    }
  }

  // The toolbar (a fifth of the bytes), the menu's own items, the other
  // bookmarks (the last tenth); in the comments shape the last 8% are the
  // unclosed comments instead.
  void browserBody() {
    const std::uint64_t end = shape_ == Shape::Comments ? at(920) : target_;
    browserFolder(" personal_toolbar_folder=\"true\"", "Bookmarks Toolbar",
                  at(200));
    int longLines = 0;
    const std::uint64_t menuEnd = end / 10 * 9 + end % 10 * 9 / 10;
    while (written_ < menuEnd) {
      if (shape_ == Shape::LongLines && longLines < 5 &&
          written_ >= at(150 + 150 * static_cast<std::uint64_t>(longLines))) {
        longLine(longLines++);
      } else {
        item(1, menuEnd);
      }
    }
    while (shape_ == Shape::LongLines && longLines < 5) longLine(longLines++);
    browserFolder(" unfiled_bookmarks_folder=\"true\"", "Other Bookmarks", end);
    line("</dl>");
    if (shape_ == Shape::Comments) {
      // Each opens a comment that runs to the end of the file.
      for (long n = 1; !full(); ++n) put(n % 25 == 0 ? "<!--\n" : "<!--");
      put('\n');
    }
  }

  // A short bookmark without an icon, so that the folders around it make
  // most of the bytes.
  void plainBookmark(int depth, std::string_view name) {
    indent(depth);
    put("<dt><a href=\"https://" + host() + "/" + word() + "\"" + dates() +
        ">");
    put(name);
    put("</a>\n");
  }

  void towerLevel(int depth, long level) {
    folderHeading(depth, "", "Level " + std::to_string(level) + " " + word());
    if (random_.chance(1, 4)) description(depth);
    openList(depth);
    for (long left = random_.between(0, 2); left > 0; --left) {
      plainBookmark(depth + 1, title(3));
    }
  }

  void towerLevelEnd(int depth) {
    for (long left = random_.between(0, 2); left > 0; --left) {
      plainBookmark(depth + 1, title(3));
    }
    if (random_.chance(1, 10)) separator(depth + 1);
    closeList(depth);
  }

  void towers() {
    while (!full()) {
      const long height = random_.between(1, deepestTower_);
      for (long level = 0; level < height; ++level) {
        towerLevel(static_cast<int>(level) + 1, level + 1);
      }
      for (long level = height - 1; level >= 0; --level) {
        towerLevelEnd(static_cast<int>(level) + 1);
      }
      if (random_.chance(1, 2)) plainBookmark(1, title(3));
    }
    line("</dl>");
  }

  void oneTower() {
    // Closing a level takes about three fifths of what opening it took.
    long height = 0;
    while (written_ < target_ / 8 * 5) {
      ++height;
      towerLevel(static_cast<int>(height), height);
    }
    for (long level = height; level >= 1; --level) {
      indent(static_cast<int>(level));
      line("</dl><p>");
      plainBookmark(static_cast<int>(level), "after " + std::to_string(level));
    }
    line("</dl>");
  }

  void tinyItems() {
    for (long n = 0; !full(); ++n) {
      if (n % 16 == 7) {
        line("<hr>");
      } else if (n % 16 == 15) {
        line("<dt><h3>f</h3><dl><p></dl><p>");
      } else {
        line("<dt><a href=\"x\">t</a>");
      }
    }
    line("</dl>");
  }

  Shape shape_;
  std::uint64_t target_;
  int deepestTower_;
  Random random_;
  std::string buffer_;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

template <typename Number>
bool parse(std::string_view text, Number& number) {
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--shape=SHAPE] [--depth=N] BYTES [SEED]\n"
               "  SHAPE: modern, comments, nesting, deep, long-lines, tiny\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Shape shape = Shape::Modern;
  int depth = 300;
  std::uint64_t bytes = 0;
  std::uint64_t seed = 1;
  int numbers = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--shape=")) {
      const std::string_view name = argument.substr(8);
      const auto found =
          std::find_if(std::begin(kShapes), std::end(kShapes),
                       [&](const ShapeName& s) { return s.name == name; });
      if (found == std::end(kShapes)) return usage(argv[0]);
      shape = found->shape;
    } else if (argument.starts_with("--depth=")) {
      if (!parse(argument.substr(8), depth) || depth < 1) return usage(argv[0]);
    } else if (numbers == 0 && parse(argument, bytes)) {
      ++numbers;
    } else if (numbers == 1 && parse(argument, seed)) {
      ++numbers;
    } else {
      return usage(argv[0]);
    }
  }
  if (numbers == 0) return usage(argv[0]);
  if (!ExportWriter(shape, bytes, seed, depth).write() ||
      std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror(argv[0]);
    return 1;
  }
  return 0;
}
