/*
 * Supplies test inputs from files on disk and builds larger ones in memory. Corpus files are
 * optional and may come back as nullopt; the example files are read with no check that they exist.
 */
#include "support/corpus.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace feldor::testing_support {

std::optional<std::string> readCorpusFile(std::string_view name) {
#ifdef FELDOR_CORPUS_DIR
  const std::filesystem::path path =
      std::filesystem::path(FELDOR_CORPUS_DIR) / name;
  // A missing name or a directory gives nullopt, as does every call in a build without
  // FELDOR_CORPUS_DIR.
  if (std::filesystem::is_regular_file(path)) return readFile(path);
#endif
  return std::nullopt;
}

std::filesystem::path examplesDirectory() {
  return std::filesystem::path(FELDOR_SOURCE_DIR) / "examples";
}

std::string workedExampleInput() {
  return readFile(examplesDirectory() / "BOOKMARK.HTM");
}

std::string workedExamplePage() {
  return readFile(examplesDirectory() / "FELDOR.expected.HTM");
}

std::string exampleManyTimes() {
  const std::string example = workedExampleInput();
  std::size_t bodyStart = 0;
  for (int line = 0; line < 15; ++line) {
    // Each pass steps past one more line feed, so the example must hold at least 15: a failed find
    // returns npos, and npos + 1 wraps to 0.
    bodyStart = example.find('\n', bodyStart) + 1;
  }
  std::string input = example.substr(0, bodyStart);
  for (int copy = 0; copy < 150; ++copy) input += example.substr(bodyStart);
  return input;
}

std::string inputOfRules(int rules) {
  std::string input;
  for (int line = 0; line < 15; ++line) input += "header\r\n";
  return input + ruleLines(rules);
}

std::string ruleLines(int count) {
  std::string lines;
  for (int line = 0; line < count; ++line) lines += "<HR>\r\n";
  return lines;
}

}  // namespace feldor::testing_support
