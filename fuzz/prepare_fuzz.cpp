// Rewrites the fuzz input with feldor-prepare's rewrite, then converts the
// result in-process. Whatever the input, the rewrite must be the same fed
// in blocks of any size, hold no byte 0 or 26 and only CR LF line ends,
// have a 15-line header followed by the list, be its own rewrite, and
// convert whole: status 0, nothing on standard error, all string space
// given back. An input with no bookmark and no folder has no rewrite.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "prepare/bookmark_export.h"
#include "support/whole_run.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "prepare_fuzz: %s\n", what);
  std::abort();
}

bool wellFormed(const std::string& file) {
  if (file.find('\0') != std::string::npos) return false;
  if (file.find('\x1a') != std::string::npos) return false;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r') {
      if (i + 1 >= file.size() || file[i + 1] != '\n') return false;
      ++lines;
      if (lines == feldor::prepare::kHeaderLines &&
          file.compare(i + 2, 9, "<DL><p>\r\n") != 0) {
        return false;
      }
    } else if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) {
      return false;
    }
  }
  return lines > feldor::prepare::kHeaderLines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace feldor;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  prepare::PrepareOptions options;
  options.folderNames = size > 0 && (data[0] & 1) != 0;
  const prepare::PreparedExport prepared =
      prepare::prepareExport(input, options);
  const std::size_t block = size > 1 ? 1 + data[1] % 97 : 1;
  const prepare::PreparedExport inBlocks =
      prepare::prepareExport(input, options, block);
  if (inBlocks.bookmarkFile != prepared.bookmarkFile ||
      inBlocks.notes != prepared.notes) {
    fail("the rewrite differs when the export comes in blocks");
  }
  const std::string& file = prepared.bookmarkFile;
  if (!prepared.anyEntry) {
    if (!file.empty()) fail("an export of no entry has a rewrite");
    return 0;
  }
  if (!wellFormed(file)) fail("the rewrite is not in feldor's form");
  if (prepare::prepareExport(file, options).bookmarkFile != file) {
    fail("the rewrite is not its own rewrite");
  }

  testing_support::WholeRun run;
  run.files.addFile("BOOKMARK.HTM", file);
  testing_support::runWholeConversion(run);
  if (run.status != 0 || !run.process.standardError.empty()) {
    std::fprintf(stderr, "prepare_fuzz: status %d: %s\n", run.status,
                 run.process.standardError.c_str());
    std::abort();
  }
  if (run.stringSpaceInUse != 0) fail("string space is left in use");
  return 0;
}
