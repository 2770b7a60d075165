// The texts of an export (titles, folder names, descriptions, attribute
// values) as they are written again: as HTML text that a browser reads as
// the same characters, on one line, and holding no text that feldor's
// rules look for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "prepare/html_tokenizer.h"

namespace feldor::prepare {

// A text gathered from the runs of text between two item tags: tags and
// comments inside it are left out, its text is kept.
//
// Character references stay as they were written. The rest is written so
// that it means what it meant where it stood: "<" and ">" as &lt; and &gt;,
// a line end (LF, CR LF or CR) as &#10;, a byte 26 as &#26;, and in raw
// text "&" as &amp;. A byte 0 is dropped in text (as a browser drops it) and
// written &#65533; in RCDATA and raw text (which it stands for there).
class ExportText {
 public:
  // The most bytes kept; what comes after is not kept.
  static constexpr std::size_t kMostKept = 40'000;

  ExportText() = default;
  // With `lineEnds`, a line end is written as an LF rather than &#10;.
  explicit ExportText(bool lineEnds) : lineEnds_(lineEnds) {}

  void append(std::string_view bytes, TextKind kind);
  // A tag or a comment came between the runs: a character reference
  // written before it ended there, and must not go on into what follows.
  void part() {
    parted_ = true;
    afterCarriageReturn_ = false;
  }
  void clear();

  const std::string& bytes() const { return text_; }
  bool empty() const { return text_.empty(); }
  // More came than was kept.
  bool overflowed() const { return overflowed_; }

 private:
  void put(std::string_view written);

  std::string text_;
  bool overflowed_ = false;
  bool afterCarriageReturn_ = false;
  bool parted_ = false;
  bool lineEnds_ = false;
};

// Appends `next` to `text` as it reads after a tag or a comment that stood
// between them and is left out: a character reference that `text` ends in
// stays ended ("&#" and "1" are "&amp;#1", "&amp" and "x" "&amp;x").
void appendAfterPart(std::string& text, std::string_view next);

// An attribute value as written again between double quotes: " as &quot;,
// < and > as &lt; and &gt;, a line end as &#10;, a byte 0 as &#65533;, a
// byte 26 as &#26;; character references as written.
void appendValue(std::string_view raw, std::string& out);

// Writes FOLDED and HREF with a letter as a character reference
// (FOLDE&#68;, HRE&#70;), so that feldor never takes them for its marks.
std::string hiddenMarks(std::string_view text);

// How many bytes of `text` to keep to keep at most `most`, parting no
// character reference and no UTF-8 character.
std::size_t cutLength(std::string_view text, std::size_t most);

// `text` without HTML blanks (and line ends written &#10;) at either end.
std::string_view trimmedText(std::string_view text);

// `text` trimmed, with each run of blanks and line ends in it made one
// blank, as a browser shows it.
std::string collapsedText(std::string_view text);

}  // namespace feldor::prepare
