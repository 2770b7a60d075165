// Checks feldor-prepare's rewrite against an HTML5 parser on exports made
// from the fuzz input: read through the parser, the rewrite must hold the
// export's bookmarks, folders and separators in order (its folders named
// by their paths, or by their own names with --names), and the page it
// converts into must show each bookmark under its own folder's heading,
// with status 0 and nothing on standard error. Any difference aborts, after
// a line on standard error that says what it is.
//
// The input's first byte chooses. When its low two bits are 0 (as for
// every file that starts with "<") the whole input is the export, with
// --names when it has an odd number of bytes; such an export may hold what
// a browser reads otherwise than its tokens stand (a table, svg, an element
// closed by another's end tag), and then only the rewrite is compared: with
// the page, and with its own rewrite. So it is for an export that is not
// UTF-8 or holds a byte 0: the parser reads it as UTF-8, where bytes that
// markup left out of a text stood between may join into a character, and
// drops a byte 0 in a tag's name where the standard reads U+FFFD. And so
// it is for one whose rewrite had to cut what feldor would not hold. Otherwise
// the export generator makes the export from the bytes after the first, with
// --names when its bit 2 is set.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "support/export_generator.h"
#include "support/rewrite_check.h"

namespace {

using namespace feldor::testing_support;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "prepare_html5_fuzz: %s\n", what.c_str());
  std::abort();
}

// Whether `bytes` are UTF-8 throughout.
bool validUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC2) {
      length = 2;
    } else if (lead >= 0x80) {
      return false;
    }
    if (lead > 0xF4 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

std::string placementFault(const Placement& placement) {
  std::string out = std::to_string(placement.misplaced) + " of " +
                    std::to_string(placement.bookmarks) +
                    " bookmarks misplaced, " +
                    std::to_string(placement.missing) + " missing";
  for (const std::string& fault : placement.faults) out += "\n  " + fault;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const bool raw = (data[0] & 3) == 0;
  const bool folderNames = raw ? size % 2 == 1 : (data[0] & 4) != 0;
  const std::string exported =
      raw ? std::string(reinterpret_cast<const char*>(data), size)
          : generateExport(std::span<const std::uint8_t>(data + 1, size - 1));

  const RewriteCheck check = checkRewrite(exported, folderNames);
  if (!check.rewritten.outsideTheReading.empty()) {
    fail("the rewrite holds " + check.rewritten.outsideTheReading.front());
  }
  if (check.status != 0 || !check.standardError.empty()) {
    fail("the rewrite converts with status " + std::to_string(check.status) +
         ": " + check.standardError);
  }
  // A rewrite that had to cut or leave out what feldor would not hold says
  // so in its notes, and is compared then only with itself.
  const bool comparable = check.notes.empty() &&
                          (!raw || (validUtf8(exported) &&
                                    exported.find('\0') == std::string::npos));
  if (check.exported.outsideTheReading.empty() && comparable) {
    if (!check.difference.empty())
      fail("the rewrite differs: " + check.difference);
    if (!placedWell(check.placement)) fail(placementFault(check.placement));
    return 0;
  }
  if (!raw && !check.exported.outsideTheReading.empty()) {
    fail("a generated export holds " +
         check.exported.outsideTheReading.front());
  }

  // The rewrite's own folders and bookmarks on its page, and the rewrite of
  // the rewrite read the same.
  // (A heading that gave way to the folder's own name, its path being too
  // long for feldor, names no path, and a heading written again that had to
  // be cut names its folder no longer whole: such a page is not read by
  // its headings.)
  bool shortened = false;
  for (const std::string& note : check.notes) {
    shortened =
        shortened || note.find("names only the folder") != std::string::npos ||
        note.find("a heading written again is cut") != std::string::npos;
  }
  const Placement own =
      checkPlacement(check.rewritten, readPage(check.page), folderNames);
  if (!shortened && !placedWell(own)) fail(placementFault(own));
  const BookmarkReading again = readBookmarks(
      prepareForCheck(check.bookmarkFile, folderNames).bookmarkFile);
  const std::string difference = firstDifference(check.rewritten, again);
  if (!difference.empty()) fail("its rewrite differs: " + difference);
  return 0;
}
