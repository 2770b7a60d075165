// Writes a Netscape-format bookmark export with CR LF line ends to standard
// output: the 15 header lines, then nested folders (some with a
// description line), runs of links (a fifth of them with a description) and
// separators, closed again at the end. Links and descriptions are 100 to 250
// bytes long. The same line count and seed always give the same bytes: the
// random numbers come from a fixed generator and a fixed mapping to ranges,
// not from the standard library's distributions.
//
//   generate_export LINES [SEED]
//
// LINES is the least number of lines to write; the file stops at the first
// point after it where every folder can be closed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "random_words.h"

namespace {

using bench_tools::kWords;
using bench_tools::Random;

const char* const kDomains[] = {".com", ".org",   ".net", ".edu",
                                ".de",  ".co.uk", ".fr",  ".nl"};

constexpr int kHeaderLines = 15;
constexpr int kDeepestFolder = 5;
constexpr int kShortestLine = 100;
constexpr int kLongestLine = 250;

class ExportWriter {
 public:
  ExportWriter(long lines, std::uint64_t seed)
      : wanted_(lines), random_(seed) {}

  void write() {
    header();
    // The top level is a list of folders, with the odd link between them.
    while (written_ < wanted_) {
      if (random_.chance(1, 8)) {
        linkRun(1);
      } else {
        folder(1);
      }
    }
    line("</DL><p>");
  }

 private:
  void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite("\r\n", 1, 2, stdout);
    ++written_;
  }

  static std::string indent(int depth) { return std::string(4 * depth, ' '); }

  const char* word() { return random_.pick(kWords); }

  std::string capitalised(const char* text) {
    std::string result = text;
    result[0] = static_cast<char>(result[0] - 'a' + 'A');
    return result;
  }

  // Words joined by `separator` until `text` is `length` bytes long, the
  // last word cut to fit.
  void fill(std::string& text, std::size_t length, char separator) {
    bool first = true;
    while (text.size() < length) {
      if (!first) text += separator;
      first = false;
      text += word();
    }
    text.resize(length);
  }

  std::string date() {
    // Seconds between 1996 and 2001, as Netscape 4 wrote them.
    return std::to_string(820454400L + random_.between(0, 157766399));
  }

  void header() {
    const char* const lines[kHeaderLines] = {
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
        "<!-- This is an automatically generated file.",
        "It will be read and overwritten.",
        "Do Not Edit! -->",
        "<!-- Bookmarks made up for timing runs: folders with and without",
        "     descriptions, runs of links, separators. Every fifth link or",
        "     so has a description line; links and descriptions are 100 to",
        "     250 bytes long. The same line count and seed give the same",
        "     file.",
        "-->",
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
        "charset=ISO-8859-1\">",
        "<TITLE>Bookmarks for Timing Runs</TITLE>",
        "<H1>Bookmarks for Timing Runs</H1>",
        "",
        "<DL><p>"};
    for (const char* text : lines) line(text);
  }

  // A description line of 100 to 250 bytes, at the start of the line as
  // Netscape writes them.
  void description() {
    std::string text = "<DD>";
    text += capitalised(word());
    text += ' ';
    fill(text,
         static_cast<std::size_t>(random_.between(kShortestLine, kLongestLine)),
         ' ');
    line(text);
  }

  // One link line of 100 to 250 bytes: address, dates, title.
  void link(int depth) {
    const std::size_t length =
        static_cast<std::size_t>(random_.between(kShortestLine, kLongestLine));
    std::string host = "https://www.";
    host += word();
    host += word();
    host += random_.pick(kDomains);
    host += '/';
    std::string attributes = "\" ADD_DATE=\"" + date() + "\"";
    if (random_.chance(2, 3)) attributes += " LAST_VISIT=\"" + date() + "\"";
    if (random_.chance(1, 2)) {
      attributes += " LAST_MODIFIED=\"" + date() + "\"";
    }
    attributes += '>';
    std::string title = capitalised(word());
    title += ' ';
    title += word();
    const std::string lead = indent(depth) + "<DT><A HREF=\"" + host;
    const std::string tail = "</A>";
    const std::size_t fixed =
        lead.size() + attributes.size() + title.size() + tail.size();
    // What is left of the length goes to the path, and to the title when
    // the path is long enough.
    std::string path;
    if (fixed < length) {
      const std::size_t spare = length - fixed;
      const std::size_t forPath = spare / 2 + spare % 2;
      fill(path, forPath, '/');
      if (spare > forPath) {
        title += ' ';
        fill(title, title.size() + spare - forPath - 1, ' ');
      }
    }
    line(lead + path + attributes + title + tail);
    if (random_.chance(1, 5)) description();
  }

  void linkRun(int depth) {
    for (int left = random_.between(1, 8); left > 0; --left) link(depth);
  }

  void separator(int depth) { line(indent(depth) + "<HR>"); }

  // A folder with its list: most are folded, half have a description; the
  // list holds runs of links, separators and, not too deep, more folders.
  void folder(int depth) {
    std::string heading = indent(depth) + "<DT><H3 ";
    if (random_.chance(9, 10)) heading += "FOLDED ";
    heading += "ADD_DATE=\"" + date() + "\">";
    heading += capitalised(word());
    if (random_.chance(1, 2)) {
      heading += ' ';
      heading += word();
    }
    heading += "</H3>";
    line(heading);
    if (random_.chance(1, 2)) description();
    line(indent(depth) + "<DL><p>");
    const int items = random_.between(1, 6);
    for (int item = 0; item < items; ++item) {
      const int kind = random_.between(1, 10);
      if (kind <= 5 || depth == kDeepestFolder || written_ >= wanted_) {
        linkRun(depth + 1);
      } else if (kind <= 6) {
        separator(depth + 1);
      } else {
        folder(depth + 1);
      }
    }
    line(indent(depth) + "</DL><p>");
  }

  long wanted_;
  long written_ = 0;
  Random random_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s LINES [SEED]\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  const long lines = std::strtol(argv[1], &end, 10);
  if (errno != 0 || *end != '\0' || lines < 0) {
    std::fprintf(stderr, "%s: not a line count: %s\n", argv[0], argv[1]);
    return 2;
  }
  std::uint64_t seed = 1;
  if (argc == 3) {
    errno = 0;
    seed = std::strtoull(argv[2], &end, 10);
    if (errno != 0 || *end != '\0') {
      std::fprintf(stderr, "%s: not a seed: %s\n", argv[0], argv[2]);
      return 2;
    }
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  ExportWriter(lines, seed).write();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror(argv[0]);
    return 1;
  }
  return 0;
}
