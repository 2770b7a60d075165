// An export, feldor-prepare's rewrite of it and the page that rewrite
// converts into, each read through the HTML5 parser
// (support/html5_bookmarks.h): the rewrite must hold what the export holds,
// in order, its folders named by their paths (or by their own names with
// --names), and the page must show each bookmark under the heading of its
// own folder and each folder's description centred under its heading.
//
//   const RewriteCheck check = checkRewrite(exported, false);
//   EXPECT_EQ(check.difference, "");
//   EXPECT_EQ(check.placement.misplaced, 0u);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "prepare/bookmark_export.h"
#include "support/html5_bookmarks.h"
#include "support/whole_run.h"

namespace feldor::testing_support {

// The one call of the rewrite, with --names or without.
inline prepare::PreparedExport prepareForCheck(std::string_view exported,
                                               bool folderNames) {
  return prepare::prepareExport(exported, {.folderNames = folderNames});
}

struct RewriteCheck {
  BookmarkReading exported;   // the export's reading
  BookmarkReading rewritten;  // the rewrite's
  // Where the rewrite's reading first differs from the export's, its
  // folders named as the rewrite names them; empty when it does not.
  std::string difference;
  std::string bookmarkFile;  // the rewrite
  std::vector<std::string> notes;
  int status = -1;  // of the conversion of the rewrite
  std::string standardError;
  std::string page;
  Placement placement;  // of the export's entries on the page
};

// The checks of `bookmarkFile` as the rewrite of `exported`.
inline RewriteCheck checkRewriteOf(std::string_view exported,
                                   std::string bookmarkFile, bool folderNames) {
  RewriteCheck check;
  check.exported = readBookmarks(exported);
  check.bookmarkFile = std::move(bookmarkFile);
  check.rewritten = readBookmarks(check.bookmarkFile);
  check.difference = firstDifference(
      folderNames ? check.exported : withFolderPaths(check.exported),
      check.rewritten);

  WholeRun run;
  run.files.addFile("BOOKMARK.HTM", check.bookmarkFile);
  runWholeConversion(run);
  check.status = run.status;
  check.standardError = run.process.standardError;
  check.page = run.page().value_or("");
  check.placement =
      checkPlacement(check.exported, readPage(check.page), folderNames);
  return check;
}

// Whether a reading holds a bookmark or a folder.
inline bool holdsEntries(const BookmarkReading& reading) {
  for (const BookmarkEntry& entry : reading.entries) {
    if (entry.kind != BookmarkEntry::Kind::kSeparator) return true;
  }
  return false;
}

// An export with no bookmark and no folder has no rewrite at all, which is
// right exactly when its reading has none either.
inline RewriteCheck checkRewrite(std::string_view exported, bool folderNames) {
  prepare::PreparedExport prepared = prepareForCheck(exported, folderNames);
  if (!prepared.anyEntry) {
    RewriteCheck check;
    check.exported = readBookmarks(exported);
    check.rewritten = readBookmarks("");
    check.status = 0;
    if (holdsEntries(check.exported)) {
      check.difference = "no rewrite, but the export holds entries\n";
    }
    return check;
  }
  RewriteCheck check =
      checkRewriteOf(exported, std::move(prepared.bookmarkFile), folderNames);
  check.notes = std::move(prepared.notes);
  return check;
}

// Whether the page shows every bookmark and folder of the export where it
// belongs.
inline bool placedWell(const Placement& placement) {
  return placement.misplaced == 0 && placement.missing == 0 &&
         placement.descriptionsDiffering == 0 &&
         placement.foldersWithoutHeading == 0 &&
         placement.folderDescriptionsShown == placement.folderDescriptions;
}

}  // namespace feldor::testing_support
