// The inputs the tests convert that are files: the worked example kept
// with the project, and the real bookmark exports kept beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace feldor::testing_support {

// The bytes of one export, or nothing when the corpus is not there (the
// test then skips).
std::optional<std::string> readCorpusFile(std::string_view name);

// The worked example's folder, its input (BOOKMARK.HTM) and the page it
// must give (FELDOR.expected.HTM).
std::filesystem::path examplesDirectory();
std::string workedExampleInput();
std::string workedExamplePage();
// The worked example's bookmarks 150 times over after its header: about
// 200 KB of input, a page of about 110 KB.
std::string exampleManyTimes();

// Fifteen header lines that hold no bookmark, then `rules` separators: a
// run that counts to `rules`, and the page of that many separators. The
// lines alone are for writing to a run's input as it goes.
std::string inputOfRules(int rules);
std::string ruleLines(int count);

}  // namespace feldor::testing_support
