#include "prepare/export_text.h"

#include <algorithm>
#include <array>

namespace feldor::prepare {

namespace {

constexpr std::string_view kLineEnd = "&#10;";

bool isAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The named character references that count without their ";".
constexpr std::array<std::string_view, 106> kBareReferences = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde",
    "Auml",   "COPY",   "Ccedil", "ETH",    "Eacute", "Ecirc",  "Egrave",
    "Euml",   "GT",     "Iacute", "Icirc",  "Igrave", "Iuml",   "LT",
    "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",
    "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",
    "Yacute", "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",
    "aring",  "atilde", "auml",   "brvbar", "ccedil", "cedil",  "cent",
    "copy",   "curren", "deg",    "divide", "eacute", "ecirc",  "egrave",
    "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute",
    "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",  "lt",
    "macr",   "micro",  "middot", "nbsp",   "not",    "ntilde", "oacute",
    "ocirc",  "ograve", "ordf",   "ordm",   "oslash", "otilde", "ouml",
    "para",   "plusmn", "pound",  "quot",   "raquo",  "reg",    "sect",
    "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",
    "uacute", "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",
    "yuml"};

// The longest of them that `name` starts with, or 0.
std::size_t bareReferenceIn(std::string_view name) {
  std::size_t longest = 0;
  for (const std::string_view reference : kBareReferences) {
    if (reference.size() > longest && name.starts_with(reference)) {
      longest = reference.size();
    }
  }
  return longest;
}

bool special(char c) {
  return c == '<' || c == '>' || c == '&' || c == '\r' || c == '\n' ||
         c == '\0' || c == '\x1a';
}

// Before a part, a character reference ended where the part was: the bytes
// that follow it now must not make it another. `next` is the first byte
// written after the part.
void endReferenceAtPart(std::string& text, char next) {
  if (!isAlphanumeric(next) && next != '#' && next != ';') return;
  // A reference is at most 32 bytes from its "&" to its ";": one that began
  // further back has ended already, and is not looked for there (a text may
  // be parted at every byte).
  const std::size_t from = text.size() > 32 ? text.size() - 32 : 0;
  std::size_t amp = std::string_view(text).substr(from).rfind('&');
  if (amp == std::string::npos) return;
  amp += from;
  const std::string_view tail = std::string_view(text).substr(amp + 1);
  if (tail.find_first_of(";&") != std::string_view::npos) return;
  if (!tail.empty() && tail.front() == '#') {
    const bool hex = tail.size() > 1 && (tail[1] == 'x' || tail[1] == 'X');
    const std::string_view digits = tail.substr(hex ? 2 : 1);
    const bool allDigits =
        std::all_of(digits.begin(), digits.end(),
                    [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); });
    if (!allDigits) return;  // the reference ended before the part
    if (digits.empty()) {
      text.replace(amp, 1, "&amp;");  // "&#" alone was no reference
    } else {
      text += ';';
    }
    return;
  }
  if (!std::all_of(tail.begin(), tail.end(), isAlphanumeric)) return;
  if (const std::size_t bare = bareReferenceIn(tail); bare != 0) {
    text.insert(amp + 1 + bare, 1, ';');
  } else {
    text.replace(amp, 1, "&amp;");
  }
}

}  // namespace

void ExportText::clear() {
  text_.clear();
  overflowed_ = false;
  afterCarriageReturn_ = false;
  parted_ = false;
}

void ExportText::append(std::string_view bytes, TextKind kind) {
  if (bytes.empty() || overflowed_) return;
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (!special(c)) continue;
    put(bytes.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '\n':
        // The LF of a CR LF is part of the one line end.
        if (!(i > 0 ? bytes[i - 1] == '\r' : afterCarriageReturn_)) {
          put(lineEnds_ ? "\n" : kLineEnd);
        }
        break;
      case '\r':
        put(lineEnds_ ? "\n" : kLineEnd);
        break;
      case '\0':
        // Dropped from text, where what stands on either side of it does
        // not join; in RCDATA and raw text it stands for U+FFFD.
        if (kind == TextKind::Data) {
          parted_ = true;
        } else {
          put("&#65533;");
        }
        break;
      case '&':
        put(kind == TextKind::Raw ? "&amp;" : "&");
        break;
      case '<':
        put("&lt;");
        break;
      case '>':
        put("&gt;");
        break;
      default:  // byte 26
        put("&#26;");
        break;
    }
  }
  put(bytes.substr(run));
  afterCarriageReturn_ = bytes.back() == '\r';
  if (text_.size() > kMostKept) {
    text_.resize(cutLength(text_, kMostKept));
    overflowed_ = true;
  }
}

void ExportText::put(std::string_view written) {
  if (written.empty()) return;
  if (parted_) {
    parted_ = false;
    if (!text_.empty()) endReferenceAtPart(text_, written.front());
  }
  text_.append(written);
}

void appendAfterPart(std::string& text, std::string_view next) {
  if (next.empty()) return;
  if (!text.empty()) endReferenceAtPart(text, next.front());
  text.append(next);
}

void appendValue(std::string_view raw, std::string& out) {
  bool afterCarriageReturn = false;
  for (const char c : raw) {
    if (c == '\n' && afterCarriageReturn) {
      afterCarriageReturn = false;
      continue;
    }
    afterCarriageReturn = c == '\r';
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
      case '\n':
        out += kLineEnd;
        break;
      case '\0':
        out += "&#65533;";
        break;
      case '\x1a':
        out += "&#26;";
        break;
      default:
        out += c;
    }
  }
}

std::string hiddenMarks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  // The next of each mark at or after `from`, each looked for again only
  // once it is behind: a text may hold one of them many times.
  std::size_t folded = text.find("FOLDED");
  std::size_t href = text.find("HREF");
  while (true) {
    if (folded < from) folded = text.find("FOLDED", from);
    if (href < from) href = text.find("HREF", from);
    const std::size_t at = std::min(folded, href);
    if (at == std::string_view::npos) break;
    const std::size_t length = at == folded ? 6 : 4;
    out.append(text.substr(from, at - from + length - 1));
    out.append(at == folded ? "&#68;" : "&#70;");
    from = at + length;
  }
  out.append(text.substr(from));
  return out;
}

std::size_t cutLength(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  std::size_t cut = most;
  // A reference is at most 32 bytes from its "&" to its ";".
  const std::size_t from = cut > 32 ? cut - 32 : 0;
  const std::size_t amp = text.substr(0, cut).rfind('&');
  if (amp != std::string_view::npos && amp >= from &&
      text.substr(amp, cut - amp).find(';') == std::string_view::npos) {
    cut = amp;
  }
  for (int step = 0; step < 3 && cut > 0 &&
                     (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++step) {
    --cut;
  }
  return cut;
}

std::string_view trimmedText(std::string_view text) {
  while (true) {
    if (!text.empty() && isBlank(text.front())) {
      text.remove_prefix(1);
    } else if (text.starts_with(kLineEnd)) {
      text.remove_prefix(kLineEnd.size());
    } else {
      break;
    }
  }
  while (true) {
    if (!text.empty() && isBlank(text.back())) {
      text.remove_suffix(1);
    } else if (text.ends_with(kLineEnd)) {
      text.remove_suffix(kLineEnd.size());
    } else {
      break;
    }
  }
  return text;
}

std::string collapsedText(std::string_view text) {
  text = trimmedText(text);
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isBlank(c)) {
      blank = true;
    } else if (text.substr(i).starts_with(kLineEnd)) {
      blank = true;
      i += kLineEnd.size() - 1;
    } else {
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

}  // namespace feldor::prepare
