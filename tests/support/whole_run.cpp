/*
 * Runs the conversion against the fakes held in a WholeRun and stores the outcome there.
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
  // One log of the host's events, standard output's writes among them.
  run.console.events = &run.process.events;
  // The space is set up before the run and outlives it. ProgramState ends inside the lambda, so
  // used() counts only what remains after its destruction.
  ScopedStringSpace space(run.stringSpaceCapacity);
  run.status =
      runSteps(Host{run.files, run.console, run.process}, [](Runtime& runtime) {
        ProgramState state;
        runConversion(runtime, state);
      });
  run.stringSpaceInUse = space.space().used();
}

}  // namespace feldor::testing_support
