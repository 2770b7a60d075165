// The command line: help and version on request; any other argument is
// ignored, and the user is told so before the run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"

namespace feldor {

// The usage shown by --help and -h, line ends included.
std::string usageText();

// "feldor" and the version, with its line end.
std::string versionText();

// The line, with its line end, that says the arguments are ignored.
std::string ignoredArgumentsNotice(std::span<const std::string_view> ignored);

// Answers the arguments (the program's name left out) before any run:
// --help, -h or --version prints its text to standard output and gives the
// exit status 0, the first of them deciding; otherwise the notice of the
// ignored arguments, if any, goes to standard error and nothing is given,
// so that the run goes on as without them.
std::optional<int> answerCommandLine(
    std::span<const std::string_view> arguments, Process& process);

}  // namespace feldor
