#include "prepare/prepared_writer.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace feldor::prepare {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIndent = "    ";
constexpr std::string_view kPathSeparator = " &rsaquo; ";
constexpr std::string_view kListStart = "<DL><p>";
constexpr std::string_view kListEnd = "</DL><p>";
constexpr std::string_view kDescriptionTag = "<DD>";
// A heading written again: feldor takes the text between the ">" after
// FOLDED and the line's last five bytes, which a browser reads as a
// comment; the line after next holds "<DL><p>" so that no line is centred.
constexpr std::string_view kRepeatStart = "<!--FOLDED>";
constexpr std::string_view kRepeatEnd = "  -->";
constexpr std::string_view kRepeatList = "<!--<DL><p>-->";

bool blankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), isBlank);
}

std::string upper(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The elements a header is made of, which it writes again: the document's
// own, its meta data and title, the export's heading and a description
// under it, and what marks up their text. Any other is left out while its
// text stays: a raw-text element could not be written again as it reads,
// a <PRE> would lose the line end after it at the end of a header line,
// a table, svg or a form would be read otherwise around the lines written.
bool headerElement(std::string_view name) {
  static constexpr std::array<std::string_view, 19> kNames = {
      "html", "head", "body",   "meta", "title", "base", "link",
      "h1",   "h2",   "h3",     "dd",   "p",     "br",   "b",
      "i",    "em",   "strong", "span", "center"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// The largest `length` in [0, most] for which `fits` holds, or none (-1)
// when it holds for none; `fits` holds for a length when it holds for a
// longer one.
long largestFitting(std::size_t most,
                    const std::function<bool(std::size_t)>& fits) {
  if (!fits(0)) return -1;
  std::size_t low = 0;
  std::size_t high = most;
  while (low < high) {
    const std::size_t middle = low + (high - low + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return static_cast<long>(low);
}

std::string cut(std::string_view text, std::size_t most) {
  return std::string(text.substr(0, cutLength(text, most)));
}

// The most of `text` for which `fits` holds, cut where no character or
// reference is parted (and trimmed, for a description); nothing when even
// nothing of it does not fit.
std::optional<std::string> mostThatFits(
    std::string_view text, bool trim,
    const std::function<bool(std::string_view)>& fits) {
  const auto kept = [&](std::size_t length) {
    const std::string_view part = text.substr(0, cutLength(text, length));
    return trim ? trimmedText(part) : part;
  };
  const long most = largestFitting(
      text.size(), [&](std::size_t length) { return fits(kept(length)); });
  if (most < 0) return std::nullopt;
  return std::string(kept(static_cast<std::size_t>(most)));
}

std::string cutNote(std::string_view what, std::size_t from, std::size_t to,
                    std::string_view beside) {
  return std::string(what) + " is cut from " + std::to_string(from) + " to " +
         std::to_string(to) + " bytes, as much as feldor holds " +
         std::string(beside);
}

// The lines of a heading tried in `room`: the heading's line, the empty
// line after it, the description feldor centres under it (when there is
// one) and the line that holds "<DL><p>".
bool headingLines(FeldorRoom& room, std::size_t lineLength,
                  std::size_t headingLength, std::size_t descriptionLength,
                  std::size_t descriptionLineLength,
                  std::size_t listLineLength) {
  const auto length = [](std::size_t bytes) { return static_cast<int>(bytes); };
  if (!room.line(length(lineLength)) || !room.pass() ||
      !room.heading(length(headingLength)) || !room.line(0)) {
    return false;
  }
  if (descriptionLength == 0) return room.line(length(listLineLength));
  return room.line(length(descriptionLineLength)) &&
         room.centred(length(descriptionLength)) &&
         room.line(length(listLineLength)) && room.pass();
}

std::string shown(std::string_view text, std::size_t most) {
  std::string out = cut(text, most);
  if (out.size() < text.size()) out += "...";
  return out;
}

}  // namespace

std::string writtenAttributes(const Tag& tag, std::string_view own) {
  std::string out;
  for (std::size_t i = 0; i < tag.attributeCount(); ++i) {
    const Attribute& attribute = tag.attribute(i);
    if (attribute.valueDropped || attribute.name.empty() ||
        attribute.named(own) ||
        attribute.name.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
            "0123456789_-.:") != std::string::npos ||
        attribute.name.find("FOLDED") != std::string::npos ||
        attribute.name.find("HREF") != std::string::npos) {
      continue;
    }
    out += ' ';
    out += attribute.name;
    if (attribute.hasValue) {
      std::string value;
      appendValue(attribute.value, value);
      out += "=\"";
      out += hiddenMarks(value);
      out += '"';
    }
  }
  return out;
}

void HeaderLines::text(std::string_view bytes, TextKind kind) {
  text_.append(bytes, kind);
}

void HeaderLines::tag(const Tag& tag) {
  const bool heading = isHeading(tag.element);
  const bool item = tag.element == Element::Dt || tag.element == Element::Dd;
  // The first H1's text ends at any heading's tag, as a folder's name
  // does, and at a <DT> or <DD>; there it is closed (by the tag itself
  // when it is the end tag of a heading written again), so that what
  // follows is no part of it when the header is read again.
  if (inTitle_ && (heading || item)) {
    flushText();
    inTitle_ = false;
    const bool closesItself = tag.end && headerElement(tag.name);
    if (!closesItself && !open_.empty() && open_.back() == "h1") {
      lines_.back() += "</H1>";
      open_.pop_back();
    }
  }
  // Only the tags a header is made of are written again; any other (a
  // table, svg, a tag of no element) is left out, its text kept as text.
  if (!headerElement(tag.name)) {
    text_.part();
    return;
  }
  flushText();
  std::string piece = tag.end ? "</" : "<";
  piece += upper(tag.name);
  if (!tag.end) piece += writtenAttributes(tag, "");
  piece += '>';
  const bool closes =
      !open_.empty() && tag.end &&
      (tag.name == open_.back() || (heading && open_.back() == "h1"));
  if (closes) {
    // Written whatever room is left, so that what it closes ends there.
    lines_.back() += piece;
    open_.pop_back();
    return;
  }
  if (!addPiece(piece, false) || tag.end) return;
  if (tag.name == "title") open_.push_back(tag.name);
  if (tag.name == "h1" && !titled_) {
    titled_ = inTitle_ = true;
    open_.push_back(tag.name);
  }
}

void HeaderLines::doctype(std::string_view content) {
  flushText();
  std::string piece = "<!DOCTYPE";
  for (const char c : content) {
    // Nothing in it that reads as a line end, a tag or an end of input.
    piece += c == '\r' || c == '\n' || c == '<' || c == '\0' || c == '\x1a'
                 ? ' '
                 : c;
  }
  piece += '>';
  addPiece(piece, false);
}

// The text gathered since the last tag, parted at its line ends: a line
// that holds nothing but blanks makes no line of its own, and from the
// 15th line on the rest is joined onto that one.
void HeaderLines::flushText() {
  const std::string text = hiddenMarks(text_.bytes());
  const bool overflowed = text_.overflowed();
  text_.clear();
  std::size_t from = 0;
  while (true) {
    const std::size_t end = text.find('\n', from);
    addPiece(std::string_view(text).substr(from, end - from), true);
    if (end == std::string::npos) break;
    if (inTitle_) title_ += ' ';
    if (blankLine(lines_.back())) {
      lines_.back().clear();
    } else if (lines_.size() < kHeaderLines) {
      lines_.emplace_back();
    } else {
      addPiece(" ", true);
    }
    from = end + 1;
  }
  if (overflowed) cut_ = true;
}

bool HeaderLines::addPiece(std::string_view piece, bool isText) {
  std::string& line = lines_.back();
  // A tag that closes what the line opened is written whatever room is
  // left, so the line may already be past the most.
  const std::size_t room =
      kLongestHeaderLine - std::min(line.size(), kLongestHeaderLine);
  const bool whole = piece.size() <= room;
  if (!whole) {
    cut_ = true;
    if (!isText) return false;
    piece = piece.substr(0, cutLength(piece, room));
  }
  line += piece;
  // The title's pieces come from either side of a tag that it leaves out.
  if (inTitle_ && isText) appendAfterPart(title_, piece);
  return whole;
}

std::vector<std::string> HeaderLines::finish(bool& cut) {
  flushText();
  std::vector<std::string> lines;
  for (std::string& line : lines_) {
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  // What the header left open is closed on its last line.
  for (; !open_.empty() && !lines.empty(); open_.pop_back()) {
    lines.back() += "</" + upper(open_.back()) + ">";
  }
  title_ = collapsedText(title_);
  lines.resize(kHeaderLines);
  cut = cut_;
  return lines;
}

void PreparedWriter::start() {
  if (started_) return;
  started_ = true;
  bool cutHeader = false;
  for (const std::string& header : header_.finish(cutHeader)) {
    room_.headerLine(static_cast<int>(header.size()));
    line(header);
  }
  if (!header_.title().empty()) exportTitle_ = header_.title();
  if (cutHeader) {
    notes_.add(NoteKind::HeaderCut, 1,
               "the header is cut to " + std::to_string(kHeaderLines) +
                   " lines of at most " + std::to_string(kLongestHeaderLine) +
                   " bytes");
  }
  lineOfRoom(kListStart);
  levels_.push_back(Level{});
}

void PreparedWriter::line(std::string_view text) {
  out_ += text;
  out_ += kLineEnd;
}

// A line that no rule takes: a list's start or end, a separator.
void PreparedWriter::lineOfRoom(std::string_view text) {
  room_.line(static_cast<int>(text.size()));
  room_.pass();
  line(text);
}

std::string PreparedWriter::indent() const {
  std::string out;
  for (std::size_t i = 0; i < levels_.size(); ++i) out += kIndent;
  return out;
}

std::string PreparedWriter::takeOutput() {
  if (!anyEntry_ && out_.size() < kMostHeld) return std::string();
  return std::move(out_);
}

// The lines of a bookmark tried in `room`: its link, and its description
// on the line after it when it has one.
bool BookmarkLines::play(FeldorRoom& room, const Kept& kept) const {
  const auto length = [](std::size_t bytes) { return static_cast<int>(bytes); };
  const std::size_t line = start.size() +
                           (kept.attributes ? attributes.size() : 0) + 1 +
                           kept.text.size() + kClose.size();
  if (!room.line(length(line)) || !room.pass() ||
      !room.link(anchor, length(kept.text.size() + kClose.size()))) {
    return false;
  }
  return kept.description.empty() ||
         (room.line(length(lead.size() + kDescriptionTag.size() +
                           kept.description.size())) &&
          room.description(length(kept.description.size())));
}

void PreparedWriter::bookmark(Entry& entry) {
  start();
  if (levels_.back().afterFolder) repeatHeading(entry.line);
  std::string address;
  appendValue(entry.address, address);
  address = hiddenMarks(address);
  const Kept whole{!entry.attributes.empty(), hiddenMarks(entry.title.bytes()),
                   hiddenMarks(trimmedText(entry.description.bytes()))};
  if (!entry.addressKept) {
    leftOut(entry, "more than " + std::to_string(kLongestValue), whole.text,
            address);
    return;
  }
  BookmarkLines lines;
  lines.lead = indent();
  // An empty address is written with two blanks before HREF, so that the
  // quote that closes it is where feldor looks for that of a longer one.
  lines.start = lines.lead +
                (address.empty() ? "<DT><A  HREF=\"" : "<DT><A HREF=\"") +
                address + "\"";
  lines.anchor = static_cast<int>(address.empty() ? 11 : 10 + address.size());
  lines.attributes = entry.attributes;
  const std::optional<Kept> kept = fitBookmark(entry, lines, whole);
  if (!kept) {
    leftOut(entry, std::to_string(address.size()), whole.text, address);
    return;
  }
  lines.play(room_, *kept);
  line(lines.start + (kept->attributes ? entry.attributes : std::string()) +
       ">" + kept->text + std::string(BookmarkLines::kClose));
  if (!kept->description.empty()) {
    line(lines.lead + std::string(kDescriptionTag) + kept->description);
  }
  anyEntry_ = true;
}

// What feldor holds of a bookmark beside what it holds already: all of it,
// or else without its attributes (which feldor drops anyway), then with as
// much of its title as fits, then of its description; nothing when its
// address alone does not fit.
std::optional<Kept> PreparedWriter::fitBookmark(const Entry& entry,
                                                const BookmarkLines& lines,
                                                const Kept& whole) {
  const auto fits = [&](const Kept& kept) {
    FeldorRoom room = room_;
    return lines.play(room, kept);
  };
  if (fits(whole)) return whole;
  Kept kept = whole;
  if (kept.attributes) {
    kept.attributes = false;
    notes_.add(NoteKind::AttributesLeftOut, entry.line,
               "a bookmark's attributes (ADD_DATE and the like) are left "
               "out, as feldor would not hold its line with them");
  }
  if (!fits(Kept{false, kept.text, ""})) {
    const std::optional<std::string> title =
        mostThatFits(whole.text, false, [&](std::string_view text) {
          return fits(Kept{false, std::string(text), ""});
        });
    if (!title) return std::nullopt;
    kept.text = *title;
    notes_.add(NoteKind::TitleCut, entry.line,
               cutNote("the title of a bookmark", whole.text.size(),
                       kept.text.size(), "beside its address"));
  }
  if (!fits(kept)) {
    kept.description =
        mostThatFits(whole.description, true, [&](std::string_view text) {
          return fits(Kept{false, kept.text, std::string(text)});
        }).value_or(std::string());
    notes_.add(
        NoteKind::DescriptionCut, entry.line,
        cutNote("the description of a bookmark", whole.description.size(),
                kept.description.size(), "beside its link"));
  }
  return kept;
}

void PreparedWriter::leftOut(const Entry& entry, const std::string& length,
                             const std::string& title,
                             const std::string& address) {
  notes_.add(NoteKind::BookmarkLeftOut, entry.line,
             "a bookmark is left out: its address of " + length +
                 " bytes is more than feldor holds (\"" + shown(title, 40) +
                 "\", " + shown(address, 60) + ")");
}

// The lines of a folder tried in `room`: its heading's line, and after it
// the empty line, the description and the line that starts its list.
bool FolderLines::play(FeldorRoom& room, const Kept& kept) const {
  return headingLines(
      room,
      open.size() + (kept.attributes ? attributes.size() : 0) + 1 +
          kept.text.size() + kClose.size(),
      kept.text.size(), kept.description.size(),
      lead.size() + kDescriptionTag.size() + kept.description.size(),
      lead.size() + kListStart.size());
}

void PreparedWriter::folder(Entry& entry) {
  start();
  const Level& parent = levels_.back();
  // Under a folder of no name the path starts afresh.
  const bool nested = levels_.size() > 1 && !parent.heading.empty();
  std::string own = hiddenMarks(entry.title.bytes());
  // A name that starts with the heading of the folder that holds it is a
  // path written so before: the rewrite of a rewrite is the same.
  const std::string prefix = parent.heading + std::string(kPathSeparator);
  if (nested && own.starts_with(prefix)) own.erase(0, prefix.size());
  const Kept whole{!entry.attributes.empty(),
                   nested && !options_.folderNames ? prefix + own : own,
                   hiddenMarks(trimmedText(entry.description.bytes()))};
  FolderLines lines;
  lines.lead = indent();
  lines.open = lines.lead + "<DT><H3 FOLDED";
  lines.attributes = entry.attributes;
  const Kept kept = fitFolder(entry, lines, whole, own);
  lines.play(room_, kept);
  line(lines.open + (kept.attributes ? entry.attributes : std::string()) + ">" +
       kept.text + std::string(FolderLines::kClose));
  line("");
  if (!kept.description.empty()) {
    line(lines.lead + std::string(kDescriptionTag) + kept.description);
  }
  line(lines.lead + std::string(kListStart));
  levels_.push_back(Level{kept.text, false});
  anyEntry_ = true;
}

// What feldor holds of a folder beside what it holds already: all of it,
// or else without its attributes, then named by its own name rather than
// its path, then with as much of that as fits, then of its description.
Kept PreparedWriter::fitFolder(const Entry& entry, const FolderLines& lines,
                               const Kept& whole, const std::string& own) {
  const auto fits = [&](const Kept& kept) {
    FeldorRoom room = room_;
    return lines.play(room, kept);
  };
  if (fits(whole)) return whole;
  Kept kept = whole;
  if (kept.attributes) {
    kept.attributes = false;
    notes_.add(NoteKind::AttributesLeftOut, entry.line,
               "a folder's attributes (ADD_DATE and the like) are left "
               "out, as feldor would not hold its line with them");
  }
  const std::string_view prefix =
      std::string_view(whole.text).substr(0, whole.text.size() - own.size());
  bool shortened = false;
  if (!fits(Kept{false, kept.text, ""}) && !prefix.empty()) {
    shortened = true;
    kept.text = own;
  }
  if (!fits(Kept{false, kept.text, ""})) {
    const std::string cutOwn =
        mostThatFits(own, false, [&](std::string_view text) {
          return fits(Kept{false, std::string(text), ""});
        }).value_or(std::string());
    notes_.add(NoteKind::NameCut, entry.line,
               cutNote("the name of a folder", own.size(), cutOwn.size(),
                       "on a heading"));
    kept.text = cutOwn;
    // A cut that parts no character or reference may stop short of the
    // most, by as much as leaves room for the path after all: the heading
    // then keeps it, as the rewrite of this rewrite would.
    std::string path = std::string(prefix) + cutOwn;
    if (shortened && fits(Kept{false, path, ""})) {
      shortened = false;
      kept.text = std::move(path);
    }
  }
  if (shortened) {
    notes_.add(NoteKind::HeadingShortened, entry.line,
               "the heading of a folder names only the folder: its path of " +
                   std::to_string(whole.text.size()) +
                   " bytes is more than feldor holds");
  }
  if (!fits(kept)) {
    kept.description =
        mostThatFits(whole.description, true, [&](std::string_view text) {
          return fits(Kept{false, kept.text, std::string(text)});
        }).value_or(std::string());
    notes_.add(NoteKind::FolderDescriptionCut, entry.line,
               cutNote("the description of a folder", whole.description.size(),
                       kept.description.size(), "under its heading"));
  }
  return kept;
}

void PreparedWriter::folderEnd() {
  if (levels_.size() <= 1) return;
  levels_.pop_back();
  lineOfRoom(indent() + std::string(kListEnd));
  levels_.back().afterFolder = true;
}

void PreparedWriter::separator(std::uint64_t exportLine) {
  start();
  if (levels_.back().afterFolder) repeatHeading(exportLine);
  lineOfRoom(indent() + "<HR>");
}

// The heading of the list that goes on, once more, for the items after a
// folder inside it.
void PreparedWriter::repeatHeading(std::uint64_t exportLine) {
  Level& level = levels_.back();
  level.afterFolder = false;
  const std::string& full = levels_.size() == 1 ? exportTitle_ : level.heading;
  const std::string lead = indent();
  const auto play = [&](FeldorRoom& room, std::string_view heading) {
    return headingLines(
        room,
        lead.size() + kRepeatStart.size() + heading.size() + kRepeatEnd.size(),
        heading.size(), 0, 0, lead.size() + kRepeatList.size());
  };
  const auto fits = [&](std::string_view heading) {
    FeldorRoom room = room_;
    return play(room, heading);
  };
  std::string heading = full;
  if (!fits(heading)) {
    const std::optional<std::string> most = mostThatFits(full, false, fits);
    if (!most) return;
    heading = *most;
    notes_.add(NoteKind::RepeatCut, exportLine,
               cutNote("a heading written again", full.size(), heading.size(),
                       "beside the lines before"));
  }
  play(room_, heading);
  line(lead + std::string(kRepeatStart) + heading + std::string(kRepeatEnd));
  line("");
  line(lead + std::string(kRepeatList));
}

void PreparedWriter::finish() {
  if (!started_) return;
  while (levels_.size() > 1) folderEnd();
  levels_.clear();
  lineOfRoom(kListEnd);
}

}  // namespace feldor::prepare
