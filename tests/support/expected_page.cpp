/*
 * Checks a page against the one its input gives, which is computed afresh by pageOf for each
 * comparison. The isPage functions compare two texts and return a result whose message, on a
 * mismatch, comes from parted. The expect functions read FELDOR.HTM from a directory, hand it to
 * those checks and pass the result to report, which places a failure at the caller's line.
 */
#include "support/expected_page.h"

#include <algorithm>
#include <optional>

#include "support/escaped.h"
#include "support/whole_run.h"

namespace feldor::testing_support {
namespace {

// Bytes shown before and after the place where two pages part.
constexpr std::size_t kBefore = 40;
constexpr std::size_t kAfter = 80;

// The part of `text` around `at`, escaped, after `label`; and below it a
// caret under the byte at `at`.
std::string around(std::string_view label, std::string_view text,
                   std::size_t at) {
  // Clamped at both ends: in a long text, a difference at byte 150 shows bytes 110 to 229. `at`
  // may equal the text's size but not exceed it, or substr throws.
  const std::size_t from = at > kBefore ? at - kBefore : 0;
  const std::size_t to = std::min(text.size(), at + kAfter);
  const std::string lead = std::string(label) + (from > 0 ? "..." : "") + "\"" +
                           escaped(text.substr(from, at - from));
  // The caret is placed by the length of the escaped lead, so escapes such as \r, which take two
  // columns for one byte, do not shift it. When the text ends at `at`, it stands under the closing
  // quote.
  return lead + escaped(text.substr(at, to - at)) + "\"" +
         (to < text.size() ? "..." : "") + "\n" +
         std::string(lead.size(), ' ') + "^";
}

// A failure that shows where `page` and `expected` part, and both there.
testing::AssertionResult parted(std::string_view page,
                                std::string_view expected,
                                std::string_view what) {
  // mismatch is given no end for the second range, so the first is cut to the shorter length. If
  // one page is a start of the other, `at` is that shorter length: "abc" and "abcd" part at byte
  // 3.
  const std::size_t common = std::min(page.size(), expected.size());
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(page.begin(), page.begin() + static_cast<long>(common),
                    expected.begin())
          .first -
      page.begin());
  return testing::AssertionFailure()
         << "FELDOR.HTM is not " << what << ": it is " << page.size()
         << " bytes, that page " << expected.size()
         << " bytes; they part at byte " << at << "\n"
         << around("  FELDOR.HTM: ", page, at) << "\n"
         << around("  expected:   ", expected, at);
}

std::optional<std::string> pageIn(const TempDir& dir) {
  // Keeps an absent page apart from an empty one, so that the expect functions can report it as
  // missing.
  if (!dir.exists("FELDOR.HTM")) return std::nullopt;
  return dir.read("FELDOR.HTM");
}

void report(const testing::AssertionResult& result,
            const std::source_location& where) {
  if (!result) {
    // ADD_FAILURE_AT is not fatal: the test goes on after the failed check.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << result.message();
  }
}

testing::AssertionResult noPage() {
  return testing::AssertionFailure() << "there is no FELDOR.HTM";
}

}  // namespace

std::string pageOf(std::string_view input) {
  WholeRun run;
  run.files.addFile("BOOKMARK.HTM", std::string(input));
  runWholeConversion(run);
  // A run that leaves no page and one that leaves an empty page both give "" here.
  return run.page().value_or("");
}

testing::AssertionResult isPageOf(std::string_view page,
                                  std::string_view input) {
  const std::string expected = pageOf(input);
  if (page == expected) return testing::AssertionSuccess();
  return parted(page, expected, "the page of its input");
}

testing::AssertionResult isPagePrefixOf(std::string_view page,
                                        std::string_view input,
                                        std::size_t bytes) {
  const std::string expected = pageOf(input);
  // Must come before substr, which shortens a count that is too large without complaint: a whole
  // page would then pass as its first size + 1 bytes.
  if (bytes > expected.size()) {
    return testing::AssertionFailure()
           << "the page of the input is " << expected.size()
           << " bytes, fewer than the " << bytes << " looked for";
  }
  const std::string_view start = std::string_view(expected).substr(0, bytes);
  if (page == start) return testing::AssertionSuccess();
  return parted(
      page, start,
      "the first " + std::to_string(bytes) + " bytes of the page of its input");
}

testing::AssertionResult isPagePrefixOf(std::string_view page,
                                        std::string_view input) {
  const std::string expected = pageOf(input);
  // Every string starts with the empty one, so starts_with below would accept an empty page.
  if (page.empty()) return testing::AssertionFailure() << "FELDOR.HTM is empty";
  if (expected.starts_with(page)) return testing::AssertionSuccess();
  return parted(page, expected, "a start of the page of its input");
}

void expectPageOf(const TempDir& dir, std::string_view input,
                  std::source_location where) {
  const std::optional<std::string> page = pageIn(dir);
  // The page is dereferenced, and the conversion run, only when the file was there.
  report(page ? isPageOf(*page, input) : noPage(), where);
}

void expectPagePrefix(const TempDir& dir, std::string_view input,
                      std::size_t bytes, std::source_location where) {
  const std::optional<std::string> page = pageIn(dir);
  report(page ? isPagePrefixOf(*page, input, bytes) : noPage(), where);
}

void expectPagePrefix(const TempDir& dir, std::string_view input,
                      std::source_location where) {
  const std::optional<std::string> page = pageIn(dir);
  report(page ? isPagePrefixOf(*page, input) : noPage(), where);
}

}  // namespace feldor::testing_support
