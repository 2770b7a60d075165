/*
 * Turns an argument list into at most one rewrite of one export, and the outcome into an exit
 * status. The arguments are first sorted into options and names. Then the whole export is read
 * into memory through PrepareIo, rewritten by prepareExport and written out, with the notes last.
 * A failure at any stage ends the run there, so no notes follow a result that could not be
 * written.
 */
#include "prepare/prepare_command.h"

#include <vector>

#include "prepare/bookmark_export.h"

namespace feldor::prepare {

namespace {

#ifndef FELDOR_VERSION
#error "FELDOR_VERSION must name the version of the build"
#endif

constexpr std::string_view kUsage =
    "Usage: feldor-prepare [EXPORT | -]\n"
    "       feldor-prepare --help | --version\n"
    "\n"
    "Reads a bookmark export in the Netscape format, as browsers write it\n"
    "(the file EXPORT, or standard input when it is - or not given), and\n"
    "writes the same bookmarks to standard output in the form that feldor\n"
    "converts whole: CR LF line ends, a 15-line header, every folder marked\n"
    "FOLDED with its list on its own lines, every bookmark, description and\n"
    "separator on a line of its own, no icons. For example:\n"
    "\n"
    "  feldor-prepare bookmarks.html > BOOKMARK.HTM && feldor\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --         end the options (a file named -x: feldor-prepare -- -x)\n"
    "\n"
    "What could not be kept as it was (a title too long, say) is said on\n"
    "standard error. Exit status: 0 when the export was written, 1 when it\n"
    "could not be read or written, 2 for a usage error. See\n"
    "feldor-prepare(1).\n";

constexpr std::string_view kProgram = "feldor-prepare: ";

int usageError(PrepareIo& io, std::string_view what) {
  io.writeError(std::string(kProgram) + std::string(what) +
                " (feldor-prepare --help)\n");
  return 2;
}

}  // namespace

std::string prepareUsageText() {
  return std::string(kUsage);
}

std::string prepareVersionText() {
  // FELDOR_VERSION has to be a string literal, since it is joined to its neighbours by adjacency.
  return "feldor-prepare " FELDOR_VERSION "\n";
}

int runPrepareCommand(std::span<const std::string_view> arguments,
                      PrepareIo& io) {
  std::vector<std::string_view> names;
  bool options = true;
  for (const std::string_view argument : arguments) {
    // Only the first "--" ends the options; a second one is taken as a name.
    if (options && argument == "--") {
      // The first help or version option, or unknown option, decides at once: "--help -x" shows
      // the help, while "-x --help" is a usage error.
      options = false;
    } else if (options && (argument == "--help" || argument == "-h")) {
      std::string error;
      return io.writeOutput(prepareUsageText(), error) ? 0 : 1;
    } else if (options && argument == "--version") {
      std::string error;
      // A lone "-" is one byte long, so it passes this test and counts as a name: standard input.
      return io.writeOutput(prepareVersionText(), error) ? 0 : 1;
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      return usageError(io, "unknown option '" + std::string(argument) + "'");
    } else {
      names.push_back(argument);
    }
  }
  // Counted after the loop, so that "a b --help" still shows the help.
  if (names.size() > 1) {
    return usageError(
        io, "one export at a time, not " + std::to_string(names.size()));
  }
  const std::string_view name = names.empty() ? "-" : names.front();
  std::string shown = "standard input";
  if (name != "-") shown = std::string("'").append(name).append("'");

  std::string error;
  const std::optional<std::string> input = io.readAll(name, error);
  if (!input) {
    io.writeError(std::string(kProgram) + "cannot read " + shown + ": " +
                  error + "\n");
    return 1;
  }
  const PreparedExport prepared = prepareExport(*input);
  if (!io.writeOutput(prepared.bookmarkFile, error)) {
    io.writeError(std::string(kProgram) +
                  "cannot write standard output: " + error + "\n");
    return 1;
  }
  std::string notes;
  for (const std::string& note : prepared.notes) {
    notes.append(kProgram).append(name == "-" ? "" : std::string(name) + ": ");
    notes.append(note).append("\n");
  }
  if (!notes.empty()) io.writeError(notes);
  return 0;
}

}  // namespace feldor::prepare
