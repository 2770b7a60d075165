// The command line: help and version on request, `--` to end the options;
// any other argument is ignored, and the user is told so before the run.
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

// The line, with its line end, that says the arguments are ignored. When
// the run goes on and `namedFile` is one of them that names a file, it says
// that BOOKMARK.HTM is converted instead and gives the command that converts
// the file named.
std::string ignoredArgumentsNotice(
    std::span<const std::string_view> ignored,
    std::optional<std::string_view> namedFile = std::nullopt);

// Answers the arguments (the program's name left out) before any run:
// --help, -h or --version prints its text to standard output and gives the
// exit status 0, the first of them deciding; otherwise nothing is given, so
// that the run goes on as without them. After `--` no argument is an
// option. Every other argument is ignored, and first of all the notice of
// the ignored ones goes to standard error (whether an argument names a
// file is asked of the host's file services).
std::optional<int> answerCommandLine(
    std::span<const std::string_view> arguments, const Host& host);

}  // namespace feldor
