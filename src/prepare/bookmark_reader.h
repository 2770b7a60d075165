// Reads the bookmarks of an export from its tokens, as a browser's
// importer reads them, and hands each to the writer as soon as it is whole:
//
// - `<H3>` starts a folder, named by the text up to `</H3>` (or any other
//   heading's end tag) or the next item tag;
// - `<A>` with an HREF starts a bookmark, its title the text up to `</A>`,
//   another `<A>` or the next item tag; an `<A>` without HREF is no
//   bookmark;
// - `<HR>` is a separator;
// - `<DD>` starts the description of the bookmark just before it, or of
//   the folder just before it whose list has not started, when that has
//   none yet (an empty one is none); it runs up to the next item tag;
// - `<DL>` starts the list of the folder just before it, or else a list
//   that belongs to no folder, whose items go to the list around it (and
//   which ends no entry: a bookmark before it may still be described after
//   it); `</DL>` ends the innermost list. Lists nested deeper than
//   kDeepestList are written into the list that holds them;
// - the item tags: the start tags DT, DD, DL, HR, H1 to H6 and A with an
//   HREF, and the end tag of DL (one that closes no list is nothing at
//   all); every other tag, and every comment, is left out, and the text in
//   it read as the text around it;
// - the header is all before the first folder, bookmark, separator or list
//   (see HeaderLines for the export's title);
// - the line end right after `<TEXTAREA>`, `<PRE>` or `<LISTING>` (a CR,
//   an LF, or a character reference to an LF) is no part of the text, as
//   in a browser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/html_tokenizer.h"
#include "prepare/prepared_writer.h"

namespace feldor::prepare {

// Lists nested deeper than this, the top list being the first, are written
// into the list that holds them.
inline constexpr std::size_t kDeepestList = 100;

class BookmarkReader final : public TokenSink {
 public:
  BookmarkReader(PreparedWriter& writer, PrepareNotes& notes)
      : writer_(writer), notes_(notes) {}

  void text(std::string_view bytes, TextKind kind) override;
  void tag(const Tag& tag) override;
  void comment() override;
  void doctype(std::string_view content) override;

  // The end of the export.
  void finish();

 private:
  enum class Reading : std::uint8_t {
    Nothing,
    Title,        // a bookmark's
    Name,         // a folder's
    Description,  // the entry's at hand
    LeftOut,      // a description of nothing
  };
  enum class Pending : std::uint8_t { None, Bookmark, Folder };

  void pass(std::string_view bytes, TextKind kind);
  void passHeld(std::size_t dropped, TextKind kind);
  void endText();
  void startTag(const Tag& tag);
  void endTag(const Tag& tag);
  void endHeader();
  void endReading();
  void flushPending();
  void startEntry(Pending kind, const Tag& tag);
  void openList(const Tag& tag);
  void closeList();

  PreparedWriter& writer_;
  PrepareNotes& notes_;

  bool inHeader_ = true;
  // After <PRE>, <LISTING> or <TEXTAREA>: the text that may start with the
  // line end a browser drops, held until it is told.
  bool afterLineEndTag_ = false;
  std::string held_;
  Reading reading_ = Reading::Nothing;
  ExportText text_;
  Pending pending_ = Pending::None;
  Entry entry_;
  bool described_ = false;  // the entry at hand has had its <DD>
  // The lists open: true for a folder's own.
  std::vector<bool> lists_;
};

}  // namespace feldor::prepare
