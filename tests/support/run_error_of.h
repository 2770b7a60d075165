// The number of the RunError an operation raises, for tests that check
// failures by number.
#pragma once

#include <optional>

#include "runtime/run/run_error.h"

namespace feldor::testing_support {

// Runs `operation`; the number of the RunError it raised, or nothing when
// it returned.
template <class Operation>
std::optional<int> errorOf(Operation&& operation) {
  try {
    operation();
  } catch (const RunError& error) {
    return error.number();
  }
  return std::nullopt;
}

}  // namespace feldor::testing_support
