/*
 * Parses the arguments into a Request, then passes the export through the rewrite block by block
 * and turns each outcome into an exit status. A Command reads, feeds, takes and writes in turn
 * until a read gives no bytes; only then does it finish, commit and report the notes. Failures in
 * its run go through fail, which abandons the output, and running out of memory is caught around
 * parsing and run alike.
 */
#include "prepare/prepare_command.h"

#include <new>
#include <optional>
#include <vector>

#include "prepare/bookmark_export.h"

namespace feldor::prepare {

namespace {

#ifndef FELDOR_VERSION
#error "FELDOR_VERSION must name the version of the build"
#endif

// The exit statuses told here are the ones returned below, so a change to either must be made in
// both.
constexpr std::string_view kUsage =
    "Usage: feldor-prepare [-o FILE] [--names] [EXPORT | -]\n"
    "       feldor-prepare --help | --version\n"
    "\n"
    "Reads a bookmark export in the Netscape format as a browser reads it\n"
    "(the file EXPORT, or standard input when it is - or not given), and\n"
    "writes the same bookmarks in the form that feldor converts whole, to\n"
    "FILE or to standard output: CR LF line ends, a 15-line header, every\n"
    "folder a heading that names its path from the top, every bookmark,\n"
    "description and separator on a line of its own, no icons. For example:\n"
    "\n"
    "  feldor-prepare -o BOOKMARK.HTM bookmarks.html && feldor\n"
    "\n"
    "  -o, --output FILE  write to FILE through a temporary file, which takes\n"
    "                     its place only once the rewrite is whole; FILE may\n"
    "                     be the export itself\n"
    "      --names        let each heading name its folder alone\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "      --             end the options (a file named -x: feldor-prepare "
    "-- -x)\n"
    "\n"
    "What could not be kept as it was (a title too long for feldor, say) is\n"
    "said on standard error, once for each kind. Exit status: 0 when the\n"
    "export was written; 1 when it could not be read or written, is empty\n"
    "or holds no bookmark and no folder; 2 for a usage error. See\n"
    "feldor-prepare(1).\n";

constexpr std::string_view kProgram = "feldor-prepare: ";
constexpr std::size_t kBlock = std::size_t{1} << 16;

// The views point into the arguments of runPrepareCommand, which must outlive the request. An
// output of nullopt means standard output.
struct Request {
  std::optional<std::string_view> output;
  std::string_view exportName = "-";
  PrepareOptions options;
};

int usageError(PrepareIo& io, const std::string& what) {
  io.writeError(std::string(kProgram) + what + " (feldor-prepare --help)\n");
  return 2;
}

int writeOut(PrepareIo& io, const std::string& text) {
  std::string error;
  return io.openOutput(std::nullopt, error) && io.write(text, error) ? 0 : 1;
}

std::string quoted(std::string_view name) {
  return std::string("'").append(name).append("'");
}

class Command {
 public:
  Command(const Request& request, PrepareIo& io)
      : request_(request), io_(io), rewrite_(request.options) {}

  int run();

 private:
  // Abandons the output before the error is told. Some failures come before openOutput, so abandon
  // is also called with no output opened.
  int fail(const std::string& what) {
    io_.abandon();
    io_.writeError(std::string(kProgram) + what + "\n");
    return 1;
  }
  std::string exportShown() const {
    return request_.exportName == "-" ? "standard input"
                                      : quoted(request_.exportName);
  }
  std::string outputShown() const {
    return request_.output ? quoted(*request_.output) : "standard output";
  }
  int cannotRead(const std::string& error) {
    return fail("cannot read " + exportShown() + ": " + error);
  }
  int cannotWrite(const std::string& error) {
    return fail("cannot write " + outputShown() + ": " + error);
  }

  const Request& request_;
  PrepareIo& io_;
  ExportRewrite rewrite_;
};

int Command::run() {
  std::string error;
  if (!io_.openExport(request_.exportName, error)) return cannotRead(error);
  std::vector<char> block(kBlock);
  // The first block is read before the output is opened, so an export that cannot be read or is
  // empty ends the run without opening one. A failed read gives nullopt and the end gives 0, hence
  // the test before each dereference.
  std::optional<std::size_t> got = io_.readExport(block, error);
  if (!got) return cannotRead(error);
  const bool empty = *got == 0;
  // Asked before the plain check for an empty export: a shell that redirects onto the export
  // empties it first, and this message can then tell why there was nothing to read.
  if (!request_.output && io_.outputIsExport()) {
    const std::string name(request_.exportName);
    return fail(
        "standard output is the export " + exportShown() + " itself" +
        (empty ? ", which the shell emptied before anything could be read"
               : "") +
        "; to prepare a file in place: feldor-prepare -o " + name + " " + name);
  }
  if (empty) return fail(exportShown() + " is empty: nothing to prepare");
  if (!io_.openOutput(request_.output, error)) return cannotWrite(error);
  // One buffer serves all the reads, so the view given to feed keeps its bytes only until the
  // readExport below.
  while (*got != 0) {
    rewrite_.feed(std::string_view(block.data(), *got));
    if (!io_.write(rewrite_.takeOutput(), error)) return cannotWrite(error);
    got = io_.readExport(block, error);
    if (!got) return cannotRead(error);
  }
  rewrite_.finish();
  if (!rewrite_.anyEntry()) {
    return fail(exportShown() +
                " holds no bookmark and no folder: nothing is written");
  }
  // commit is reached only when the last write succeeded, so a rewrite that failed on the way is
  // not committed.
  if (!io_.write(rewrite_.takeOutput(), error) || !io_.commit(error)) {
    return cannotWrite(error);
  }
  // Notes wait for the commit, so a failed run tells its error alone. For an export a.html each
  // starts with "feldor-prepare: a.html: ".
  std::string notes;
  const std::string lead =
      std::string(kProgram) + (request_.exportName == "-"
                                   ? std::string()
                                   : std::string(request_.exportName) + ": ");
  for (const std::string& note : rewrite_.notes()) {
    notes.append(lead).append(note).append("\n");
  }
  if (!notes.empty()) io_.writeError(notes);
  return 0;
}

}  // namespace

std::string prepareUsageText() {
  return std::string(kUsage);
}

std::string prepareVersionText() {
  // FELDOR_VERSION has to be a string literal, as it is joined to the literals around it.
  return "feldor-prepare " FELDOR_VERSION "\n";
}

int runPrepareCommand(std::span<const std::string_view> arguments,
                      PrepareIo& io) {
  try {
    Request request;
    std::vector<std::string_view> names;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::string_view argument = arguments[i];
      // A lone - and whatever follows -- are names. Help and version answer as soon as they are
      // met, so a mistake after them goes unreported.
      if (!options || argument == "-" || !argument.starts_with('-')) {
        names.push_back(argument);
      } else if (argument == "--") {
        options = false;
      } else if (argument == "--help" || argument == "-h") {
        return writeOut(io, prepareUsageText());
      } else if (argument == "--version") {
        return writeOut(io, prepareVersionText());
      } else if (argument == "--names") {
        request.options.folderNames = true;
      } else if (argument == "-o" || argument == "--output") {
        if (i + 1 == arguments.size()) {
          return usageError(
              io, "option '" + std::string(argument) + "' needs a file name");
        }
        // Takes the next argument whatever it looks like, even --names; a later output option
        // replaces an earlier one.
        request.output = arguments[++i];
      } else if (argument.starts_with("--output=")) {
        request.output = argument.substr(9);
      } else {
        return usageError(io, "unknown option '" + std::string(argument) + "'");
      }
    }
    if (names.size() > 1) {
      return usageError(
          io, "one export at a time, not " + std::to_string(names.size()));
    }
    if (request.output && request.output->empty()) {
      return usageError(io, "option '-o' needs a file name");
    }
    if (!names.empty()) request.exportName = names.front();
    return Command(request, io).run();
  } catch (const std::bad_alloc&) {
    // Unwinding has already destroyed the Command and its buffers, but an output may be open, so
    // it is abandoned here.
    io.abandon();
    io.writeError("feldor-prepare: out of memory\n");
    return 1;
  }
}

}  // namespace feldor::prepare
