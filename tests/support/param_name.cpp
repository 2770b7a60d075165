/*
 * Turns printed text into a test name in one pass, holding each separator back until a kept
 * character follows.
 */
#include "support/param_name.h"

#include <cctype>

namespace feldor::testing_support {

std::string testNameOf(std::string_view printed) {
  std::string name;
  bool gap = false;
  const auto add = [&](std::string_view part) {
    // Waiting for the next part leaves the ends bare: " -3, 4 " gives Minus3_4.
    if (gap && !name.empty()) name += '_';
    gap = false;
    name.append(part);
  };
  for (const char c : printed) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      add(std::string_view(&c, 1));
    } else if (c == '-') {
      add("Minus");
    } else if (c == '+') {
      add("Plus");
    } else {
      gap = true;
    }
  }
  return name.empty() ? "Empty" : name;
}

}  // namespace feldor::testing_support
