/*
 * Drives an export, block by block, through tokenizer, reader and writer, and gathers the rewrite
 * with its notes.
 */
#include "prepare/bookmark_export.h"

#include <algorithm>

namespace feldor::prepare {

ExportRewrite::ExportRewrite(const PrepareOptions& options)
    : writer_(PreparedWriter::Options{options.folderNames}, notes_),
      reader_(writer_, notes_),
      tokenizer_(reader_, &lines_) {}

void ExportRewrite::feed(std::string_view block) {
  tokenizer_.feed(block);
}

// The tokenizer ends first, so any last tokens reach the reader before it closes its open lists.
void ExportRewrite::finish() {
  tokenizer_.finish();
  reader_.finish();
}

PreparedExport prepareExport(std::string_view exportBytes,
                             const PrepareOptions& options,
                             std::size_t blockSize) {
  ExportRewrite rewrite(options);
  PreparedExport prepared;
  // At the default size, 150000 bytes go in as 65536, 65536 and 18928; blockSize must be above 0
  // for the loop to advance.
  for (std::size_t at = 0; at < exportBytes.size(); at += blockSize) {
    rewrite.feed(
        exportBytes.substr(at, std::min(blockSize, exportBytes.size() - at)));
    prepared.bookmarkFile += rewrite.takeOutput();
  }
  rewrite.finish();
  // Asked only after finish, since a sole bookmark can stay pending in the reader until then.
  prepared.anyEntry = rewrite.anyEntry();
  if (prepared.anyEntry) {
    prepared.bookmarkFile += rewrite.takeOutput();
  } else {
    prepared.bookmarkFile.clear();
  }
  prepared.notes = rewrite.notes();
  return prepared;
}

}  // namespace feldor::prepare
