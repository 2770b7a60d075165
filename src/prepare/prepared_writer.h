// Writes the entries of an export, as they are read, in the form feldor's
// rules convert whole, and works out as it goes what feldor holds of each
// line beside the lines before it (FeldorRoom): a text that does not fit
// is cut, and a bookmark whose address does not fit is left out.
//
// What is written:
// - CR LF line ends, and no byte 0 or 26 and no lone CR or LF anywhere;
// - the header, the export's own re-written without its comments and with
//   only the tags a header is made of (the text of any other kept as text),
//   in exactly 15 lines, then
//   the top list `<DL><p>` ... `</DL><p>`, each level of its items indented by
//   four blanks;
// - a bookmark as `<DT><A HREF="address" ...>title</A>`, then its
//   description, if it has one, as `<DD>description` on the next line;
// - a folder as `<DT><H3 FOLDED ...>heading</H3>`, an empty line, its
//   description as `<DD>description` if it has one (the line feldor
//   centres under the heading), then `<DL><p>`, its items and `</DL><p>`.
//   The heading is the folder's path from the top, the names joined by
//   " &rsaquo; ", or its own name alone when asked;
// - when a folder's list goes on after a folder inside it, its heading once
//   more before the bookmark or separator that follows, in a comment that
//   only feldor reads: `<!--FOLDED>heading  -->`, an empty line and
//   `<!--<DL><p>-->`; bookmarks of the top list after a folder get the
//   export's title so;
// - a separator as `<HR>`;
// - texts with FOLDED and HREF written FOLDE&#68; and HRE&#70;, and no "<"
//   or ">" but those of the tags (see export_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/export_text.h"
#include "prepare/feldor_room.h"
#include "prepare/html_tokenizer.h"
#include "prepare/prepare_notes.h"

namespace feldor::prepare {

// The number of lines the header is written in.
inline constexpr std::size_t kHeaderLines = 15;
// The most bytes of a header line, but for the end tag that closes what it
// opened, which is written whatever room is left.
inline constexpr std::size_t kLongestHeaderLine = 10'000;

// The attributes of a tag as written again, but the one named `own` (in
// lower case) and the ones whose values are not kept: names of letters,
// digits and "_-.:" only that hold neither FOLDED nor HREF, values in
// double quotes.
std::string writtenAttributes(const Tag& tag, std::string_view own);

// A bookmark or folder as read.
struct Entry {
  std::uint64_t line = 0;   // the export's line its tag is on
  std::string attributes;   // written: ` NAME="value"` each
  std::string address;      // a bookmark's, as written
  bool addressKept = true;  // false when too long to keep
  ExportText title;         // a bookmark's title or a folder's name
  ExportText description;
};

// The header as it is read, laid out in its 15 lines.
class HeaderLines {
 public:
  void text(std::string_view bytes, TextKind kind);
  void tag(const Tag& tag);
  void doctype(std::string_view content);
  void comment() { text_.part(); }

  // The lines, once the header has ended; whether any had to be cut.
  std::vector<std::string> finish(bool& cut);
  // The export's title: the text of the first <H1> as the header writes it,
  // each run of blanks one blank; empty when it has none.
  const std::string& title() const { return title_; }

 private:
  // Adds what fits of a piece to the line; false when it is cut.
  bool addPiece(std::string_view piece, bool isText);
  void flushText();

  std::vector<std::string> lines_ = {std::string()};
  ExportText text_{true};
  // The element written and not yet closed whose end tag must be: a title
  // (whose text would run on over what follows) or the first
  // H1, whose text names the export.
  std::vector<std::string> open_;
  bool titled_ = false;   // the first H1 has been met
  bool inTitle_ = false;  // its text is being written
  std::string title_;
  bool cut_ = false;
};

// What is kept of an entry: its attributes or none, its text (a title, a
// heading) and its description, each as far as feldor holds it.
struct Kept {
  bool attributes = true;
  std::string text;
  std::string description;
};

// A bookmark's lines, but for what is kept of it.
struct BookmarkLines {
  static constexpr std::string_view kClose = "</A>";
  std::string lead;   // its indent
  std::string start;  // up to its address's closing quote
  int anchor = 0;     // from "<A" to that quote
  std::string attributes;
  bool play(FeldorRoom& room, const Kept& kept) const;
};

// A folder's lines, but for what is kept of it.
struct FolderLines {
  static constexpr std::string_view kClose = "</H3>";
  std::string lead;
  std::string open;  // up to its attributes
  std::string attributes;
  bool play(FeldorRoom& room, const Kept& kept) const;
};

class PreparedWriter {
 public:
  struct Options {
    bool folderNames = false;  // headings name the folder alone
  };

  PreparedWriter(Options options, PrepareNotes& notes)
      : options_(options), notes_(notes) {}

  HeaderLines& header() { return header_; }

  void bookmark(Entry& entry);
  // A folder and the start of its list; `folderEnd` ends the list.
  void folder(Entry& entry);
  void folderEnd();
  void separator(std::uint64_t exportLine);
  // The end of the export: every list still open is closed.
  void finish();

  // How deep the lists written are nested now (the top list is 1).
  std::size_t depth() const { return levels_.size(); }
  // Whether a bookmark or a folder has been written.
  bool anyEntry() const { return anyEntry_; }
  // The bytes written since the last call. Until the first bookmark or
  // folder they are held back (up to kMostHeld), so that an export with
  // none leaves nothing written.
  std::string takeOutput();

  static constexpr std::size_t kMostHeld = 1 << 20;

 private:
  struct Level {
    std::string heading;       // as written
    bool afterFolder = false;  // a folder inside it has ended since
  };

  void start();
  void line(std::string_view text);
  void lineOfRoom(std::string_view text);  // a line with only a pass
  std::string indent() const;
  void repeatHeading(std::uint64_t exportLine);
  std::optional<Kept> fitBookmark(const Entry& entry,
                                  const BookmarkLines& lines,
                                  const Kept& whole);
  Kept fitFolder(const Entry& entry, const FolderLines& lines,
                 const Kept& whole, const std::string& own);
  void leftOut(const Entry& entry, const std::string& length,
               const std::string& title, const std::string& address);

  Options options_;
  PrepareNotes& notes_;
  HeaderLines header_;
  FeldorRoom room_;
  std::vector<Level> levels_;
  std::string exportTitle_ = "Bookmarks";
  std::string out_;
  bool started_ = false;
  bool anyEntry_ = false;
};

}  // namespace feldor::prepare
