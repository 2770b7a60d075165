// A bookmark export and the page made of it, as an HTML5 parser reads
// them: Gumbo builds the document tree, and a walk over it in document
// order gives the starts and ends of elements and the texts between them
// to a reading that knows bookmarks, folders and separators.
//
// What the walk gives: every element made from a start tag starts where it
// stands; an element closed by its own end tag ends after its last child;
// an element the parser made itself (html, head and body when the file has
// none, a formatting element re-opened or cloned) gives no start, so that
// it is transparent: its text counts as text. Comments give nothing. Texts
// are as the parser decodes them (UTF-8; line ends as LF, character
// references resolved), except that every control character the parser
// keeps (from a character reference) is taken as U+FFFD, which is what
// Gumbo makes of a control character written as a byte, and a run of
// U+FFFD counts as one (how many bytes that are not UTF-8 give depends on
// the markup between them).
//
// The reading (readBookmarks), over those events:
// - <h3> opens a folder; its name is the text up to an end tag h1..h6 or
//   the next item tag;
// - <a> with an href is a bookmark; its title is the text up to </a>, the
//   next item tag or any other <a>; an <a> without href is transparent;
// - <hr> is a separator;
// - <dd> starts the description of the item just before it, when that is
//   a bookmark, or a folder whose list has not opened, that has none yet;
//   its text runs up to the next item tag, trimmed of HTML whitespace; an
//   empty description is none;
// - <dl> opens the list of the folder just before it when its list has
//   not opened yet, else a list of no folder, whose items stand in the list
//   around it; </dl> closes the innermost open list; a folder whose list
//   never opens is closed before whatever comes next;
// - the item tags (which end a name, title or description) are the start
//   tags dt, dd, dl, hr, h1..h6 and a with an href, and the end tag dl;
// - the export's title is the text of its first <h1>, when that comes
//   before the first folder, bookmark, separator or list, as a browser
//   shows it: each run of whitespace one blank ("Bookmarks" when there is
//   none, or nothing is left of it);
// - a folder whose list would be nested deeper than kDeepestList lists
//   (the top list being the first) is closed empty, and its items stand in
//   the list that holds it.
// What the tree holds that the walk cannot give as the tokens stood (a
// table, a select, svg or math content, a frameset, a template, a list or
// a heading closed by the end tag of another element) is named in
// `outsideTheReading`: the reading is then not that of the tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace feldor::testing_support {

// U+203A between the names of a folder's path.
inline constexpr std::string_view kPathSeparator = " \u203A ";

struct BookmarkEntry {
  enum class Kind { kFolderOpened, kFolderClosed, kBookmark, kSeparator };
  Kind kind = Kind::kBookmark;
  std::size_t depth = 0;    // the number of folders it stands in
  std::string address;      // a bookmark's
  std::string text;         // a bookmark's title, a folder's name
  std::string description;  // a bookmark's or folder's; empty when none
  std::size_t line = 0;     // where its tag starts (not compared)

  friend bool operator==(const BookmarkEntry& a, const BookmarkEntry& b) {
    return a.kind == b.kind && a.depth == b.depth && a.address == b.address &&
           a.text == b.text && a.description == b.description;
  }
};

void PrintTo(const BookmarkEntry& entry, std::ostream* out);

struct BookmarkReading {
  std::string title;  // the export's
  std::vector<BookmarkEntry> entries;
  // "line N: ..." for each thing the tree holds outside the reading.
  std::vector<std::string> outsideTheReading;
};

// The deepest list a folder's list may be, the top list being the first.
inline constexpr std::size_t kDeepestList = 100;

BookmarkReading readBookmarks(std::string_view html);

// The same reading with each folder named by its path from the top: the
// names joined with kPathSeparator. A name that already starts with its
// parent's path and the separator is taken as a path already.
BookmarkReading withFolderPaths(BookmarkReading reading);

// The first place where two readings differ, with the entries around it
// and their lines; empty when they are the same.
std::string firstDifference(const BookmarkReading& expected,
                            const BookmarkReading& actual);

// What a reader sees of feldor's page, in order.
struct PageItem {
  enum class Kind { kHeading, kCentred, kLink, kRule };
  Kind kind = Kind::kLink;
  std::string text;         // a heading's or centred line's, a link's title
  std::string address;      // a link's
  std::string description;  // a link's, after its " - ", trimmed
  std::size_t line = 0;
};

void PrintTo(const PageItem& item, std::ostream* out);

std::vector<PageItem> readPage(std::string_view page);

// How the page shows the export's bookmarks and folders. A bookmark
// belongs under the heading of its own folder: the folder's path, or its
// own name when `folderNames`; a bookmark of the top list after a folder
// under the export's title, one before any folder under no heading.
struct Placement {
  std::size_t bookmarks = 0;
  std::size_t misplaced = 0;              // on the page under another heading
  std::size_t missing = 0;                // no link with its address and title
  std::size_t descriptionsDiffering = 0;  // of bookmarks found
  std::size_t folders = 0;
  std::size_t foldersWithoutHeading = 0;
  std::size_t folderDescriptions = 0;
  std::size_t folderDescriptionsShown = 0;  // centred under the heading
  std::vector<std::string> faults;          // the first few, for messages
};

Placement checkPlacement(const BookmarkReading& exported,
                         const std::vector<PageItem>& page, bool folderNames);

void PrintTo(const Placement& placement, std::ostream* out);

}  // namespace feldor::testing_support
