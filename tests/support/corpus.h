// The real bookmark exports the tests convert, kept beside the project.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feldor::testing_support {

// The bytes of one export, or nothing when the corpus is not there (the
// test then skips).
std::optional<std::string> readCorpusFile(std::string_view name);

}  // namespace feldor::testing_support
