#include "program/command_line.h"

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
    "\n"
    "Any other argument is ignored. The exit status is 0 when the page is\n"
    "written; after a failure it is the number of the error in the report\n"
    "line, and a hint follows on standard error. The exit statuses are\n"
    "listed in feldor(1): man feldor\n";

enum class Request { Run, Help, Version };

Request requestOf(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return Request::Help;
  if (argument == "--version") return Request::Version;
  return Request::Run;
}

}  // namespace

std::string usageText() {
  return std::string(kUsage);
}

std::string versionText() {
  return "feldor " + std::string(kVersion) + "\n";
}

std::string ignoredArgumentsNotice(std::span<const std::string_view> ignored) {
  std::string notice = "feldor: ignoring ";
  for (std::size_t i = 0; i < ignored.size(); ++i) {
    if (i > 0) notice += i + 1 == ignored.size() ? " and " : ", ";
    notice.append("'").append(ignored[i]).append("'");
  }
  return notice +
         ": feldor always converts BOOKMARK.HTM in the current directory "
         "(feldor --help)\n";
}

std::optional<int> answerCommandLine(
    std::span<const std::string_view> arguments, const Host& host) {
  for (const std::string_view argument : arguments) {
    switch (requestOf(argument)) {
      case Request::Help:
        host.console.writeStandardOutput(usageText());
        return 0;
      case Request::Version:
        host.console.writeStandardOutput(versionText());
        return 0;
      case Request::Run:
        break;
    }
  }
  if (!arguments.empty()) {
    host.process.writeStandardError(ignoredArgumentsNotice(arguments));
  }
  return std::nullopt;
}

}  // namespace feldor
