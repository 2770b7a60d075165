/*
 * Decides from the arguments whether the program answers with a text and ends, or goes on to
 * convert. answerCommandLine sorts each argument through requestOf into a request or the list of
 * ignored ones. If that list has entries, it may ask the host for a file among them, then sends
 * the notice to standard error. Only then is the request answered on standard output; an empty
 * result lets the run go on. Nothing is kept between calls.
 */
#include "program/command_line.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "convert/failure_hint.h"
#include "convert/markers.h"

namespace feldor {

namespace {

#ifndef FELDOR_VERSION
#error "FELDOR_VERSION must name the version of the build"
#endif

constexpr std::string_view kVersion = FELDOR_VERSION;

constexpr std::string_view kUsage =
    "Usage: feldor [--help | --version]\n"
    "\n"
    "Converts the bookmark file BOOKMARK.HTM in the current directory (the\n"
    "name is found in any letter case) into the page FELDOR.HTM there,\n"
    "replacing any FELDOR.HTM. The input's lines must end in CR LF; its\n"
    "first 15 lines are skipped as the header. Folder headings marked\n"
    "FOLDED, bookmarks with their descriptions, and separators make the\n"
    "page; all other lines are dropped.\n"
    "\n"
    "While it works, feldor shows \"Processing Line # N\" on one line,\n"
    "redrawn in place, N being the number of lines converted so far.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --         end the options\n"
    "\n"
    "Any other argument is ignored. An export as a browser writes it is\n"
    "made ready for feldor by feldor-prepare(1):\n"
    "\n"
    "  feldor-prepare -o BOOKMARK.HTM EXPORT && feldor\n"
    "\n"
    "The exit status is 0 when the page is written; after a failure it is\n"
    "the number of the error in the report line, and a hint follows on\n"
    "standard error. The exit statuses are listed in feldor(1): man feldor\n";

enum class Request { Run, Help, Version };

// Run also stands for an argument that is no option, which is how the caller knows to list it as
// ignored. Only whole words match: "--help=x" or "-hv" gives Run.
Request requestOf(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return Request::Help;
  if (argument == "--version") return Request::Version;
  return Request::Run;
}

// Whether the last part of a path is BOOKMARK.HTM, in any letter case.
bool namesTheInput(std::string_view name) {
  // "sub/bookmark.htm" is compared as "bookmark.htm"; "sub/" leaves an empty part, which does not
  // match.
  const std::size_t slash = name.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Both ends are given, so the lengths must agree too and a mere beginning of the name does not
  // match. Only the argument's letters are raised, so kInputFileName must be in capitals.
  return std::equal(last.begin(), last.end(), kInputFileName.begin(),
                    kInputFileName.end(), [](char a, char b) {
                      // std::toupper is undefined for negative values, which a plain char above
                      // 127 can have; hence the cast.
                      return std::toupper(static_cast<unsigned char>(a)) == b;
                    });
}

}  // namespace

std::string usageText() {
  return std::string(kUsage);
}

std::string versionText() {
  return "feldor " + std::string(kVersion) + "\n";
}

std::string ignoredArgumentsNotice(std::span<const std::string_view> ignored,
                                   std::optional<std::string_view> namedFile) {
  std::string notice = "feldor: ignoring ";
  for (std::size_t i = 0; i < ignored.size(); ++i) {
    // Three arguments give 'a', 'b' and 'c': at i = 1 a comma is put before the name, at i = 2,
    // the last, " and ".
    if (i > 0) notice += i + 1 == ignored.size() ? " and " : ", ";
    notice.append("'").append(ignored[i]).append("'");
  }
  if (namedFile) {
    // A name that starts with "-" would be taken for an option.
    const std::string_view endOfOptions =
        namedFile->starts_with("-") ? "-- " : "";
    return notice + ": BOOKMARK.HTM of the current directory is converted " +
           "instead; to convert " + std::string(*namedFile) +
           ": feldor-prepare -o BOOKMARK.HTM " + std::string(endOfOptions) +
           shellWord(*namedFile) + " && feldor\n";
  }
  return notice +
         ": feldor always converts BOOKMARK.HTM in the current directory "
         "(feldor --help)\n";
}

std::optional<int> answerCommandLine(
    std::span<const std::string_view> arguments, const Host& host) {
  Request request = Request::Run;
  std::vector<std::string_view> ignored;
  bool options = true;
  for (const std::string_view argument : arguments) {
    if (options && argument == "--") {
      // Only the first "--" is dropped. A second one is listed as ignored, and so is the --help in
      // "-- --help", after which the run goes on.
      options = false;
      continue;
    }
    const Request asked = options ? requestOf(argument) : Request::Run;
    if (asked == Request::Run) {
      ignored.push_back(argument);
    } else if (request == Request::Run) {
      // The first request stands; a later one is dropped without being listed as ignored.
      request = asked;
    }
  }
  if (!ignored.empty()) {
    std::optional<std::string_view> namedFile;
    // With help or version no conversion follows, so no file is looked for and the notice takes
    // its general form.
    if (request == Request::Run) {
      // A file named BOOKMARK.HTM may be the input itself, which the
      // command given for it would empty before reading it.
      const auto file = std::find_if(
          ignored.begin(), ignored.end(), [&](std::string_view name) {
            return !namesTheInput(name) && host.files.isFile(name);
          });
      if (file != ignored.end()) namedFile = *file;
    }
    host.process.writeStandardError(ignoredArgumentsNotice(ignored, namedFile));
  }
  switch (request) {
    case Request::Help:
      host.console.writeStandardOutput(usageText());
      return 0;
    case Request::Version:
      host.console.writeStandardOutput(versionText());
      return 0;
    case Request::Run:
      break;
  }
  // Every request has its case above; the run goes on.
  return std::nullopt;
}

}  // namespace feldor
