// Rewrites a bookmark export in the Netscape format, as browsers write it
// today, into the form feldor's line rules convert whole, reading the
// export as a browser does (html_tokenizer.h, bookmark_reader.h) and
// writing it as feldor reads it (prepared_writer.h).
//
// The export goes in as blocks and the rewrite comes out as it is made:
// what is held is the open folders' headings and the entry at hand, so
// memory is bounded by the nesting and the longest text kept, not by the
// size of the export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/bookmark_reader.h"
#include "prepare/html_tokenizer.h"
#include "prepare/line_counter.h"
#include "prepare/prepare_notes.h"
#include "prepare/prepared_writer.h"

namespace feldor::prepare {

struct PrepareOptions {
  // Each heading names its folder alone, not its path from the top.
  bool folderNames = false;
};

class ExportRewrite {
 public:
  explicit ExportRewrite(const PrepareOptions& options = {});
  ExportRewrite(const ExportRewrite&) = delete;
  ExportRewrite& operator=(const ExportRewrite&) = delete;

  // The next block of the export.
  void feed(std::string_view block);
  // The end of the export.
  void finish();

  // The rewrite made since the last call (held back until the first
  // bookmark or folder, see PreparedWriter::takeOutput).
  std::string takeOutput() { return writer_.takeOutput(); }
  // Whether the export held a bookmark or a folder.
  bool anyEntry() const { return writer_.anyEntry(); }
  // What could not be kept as the export had it, one line per kind, each
  // starting with the export's line ("line 12: ..."), without a line end.
  std::vector<std::string> notes() const { return notes_.lines(); }

 private:
  PrepareNotes notes_;
  PreparedWriter writer_;
  LineCounter lines_;
  BookmarkReader reader_;
  HtmlTokenizer tokenizer_;
};

struct PreparedExport {
  std::string bookmarkFile;  // the rewrite, empty when there is no entry
  std::vector<std::string> notes;
  bool anyEntry = false;
};

// The rewrite of a whole export held in memory, fed in blocks of
// `blockSize` bytes.
PreparedExport prepareExport(std::string_view exportBytes,
                             const PrepareOptions& options = {},
                             std::size_t blockSize = 1 << 16);

}  // namespace feldor::prepare
