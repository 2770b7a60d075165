/*
 * Drives the conversion through runSteps on the test's fakes and writes the results back into the
 * same WholeRun.
 */
#include "support/whole_run.h"

#include "convert/conversion_run.h"
#include "program/feldor_run.h"
#include "runtime/text/string_space.h"

namespace feldor::testing_support {

std::optional<std::string> WholeRun::page() const {
  if (!files.exists("FELDOR.HTM")) return std::nullopt;
  return files.contents("FELDOR.HTM");
}

void runWholeConversion(WholeRun& run) {
  ScopedStringSpace space;
  run.status = runSteps(Host{run.files, run.console, run.process},
                        [](Runtime& runtime) { runConversion(runtime); });
  // Must be read here, after runSteps returns but while the scoped space still exists.
  run.stringSpaceInUse = space.space().used();
}

}  // namespace feldor::testing_support
