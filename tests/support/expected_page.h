// The page a run writes for an input, and the checks that a run left it.
// For the tests of what goes on around the conversion (terminals, signals,
// job control, locks, links, limits, failing system calls): each of them
// checks that the page is the one its input gives, and leaves the form of
// the page's lines to the tables of line rules and to the worked example's
// page, which state it byte for byte.
//
//   dir.write("BOOKMARK.HTM", input);
//   ... run the program in `dir` under the condition tested ...
//   expectPageOf(dir, input);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace feldor::testing_support {

// What a run converting `input` (as BOOKMARK.HTM) leaves in FELDOR.HTM,
// with nothing in its way: the conversion run in the test process on fake
// files, standard output redirected. A run that an error ends leaves the
// page it wrote up to there; one that writes no page gives "".
std::string pageOf(std::string_view input);

// Whether `page` is the page of `input`, whole; or its first `bytes` bytes
// (a run cut short at a known size); or a start of it that is not empty
// (a run cut short somewhere). On failure the message tells the sizes and
// shows both pages where they part.
testing::AssertionResult isPageOf(std::string_view page,
                                  std::string_view input);
testing::AssertionResult isPagePrefixOf(std::string_view page,
                                        std::string_view input,
                                        std::size_t bytes);
testing::AssertionResult isPagePrefixOf(std::string_view page,
                                        std::string_view input);

// The same checks of FELDOR.HTM in `dir`, which must exist; a failure is
// reported at the caller's line.
void expectPageOf(const TempDir& dir, std::string_view input,
                  std::source_location where = std::source_location::current());
void expectPagePrefix(
    const TempDir& dir, std::string_view input, std::size_t bytes,
    std::source_location where = std::source_location::current());
void expectPagePrefix(
    const TempDir& dir, std::string_view input,
    std::source_location where = std::source_location::current());

}  // namespace feldor::testing_support
