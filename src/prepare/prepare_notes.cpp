/*
 * Gathers notes in one slot for each kind, indexed by the enum's value, so memory does not grow
 * with the number of times a kind is met; lines then words the slots that were used.
 */
#include "prepare/prepare_notes.h"

#include <string_view>

namespace feldor::prepare {

namespace {

// The kind, for the count of the ones after the first: one, and more.
struct More {
  std::string_view one;
  std::string_view many;
};
// Rows stand in the order of NoteKind, since lines indexes both arrays with the same number. A
// kind added without its row still compiles, but leaves empty wording at the end.
constexpr std::array<More, static_cast<std::size_t>(NoteKind::Count)> kMore = {{
    {"bookmark is left out", "bookmarks are left out"},
    {"title is cut", "titles are cut"},
    {"description is cut", "descriptions are cut"},
    {"heading names only its folder", "headings name only their folder"},
    {"folder name is cut", "folder names are cut"},
    {"heading written again is cut", "headings written again are cut"},
    {"folder description is cut", "folder descriptions are cut"},
    {"entry loses its attributes", "entries lose their attributes"},
    {"description is left out", "descriptions are left out"},
    {"list is written into the list that holds it",
     "lists are written into the lists that hold them"},
    {"header line is cut", "header lines are cut"},
}};

}  // namespace

// The kind must be a real one, as Count would index past the array. The last line is that of the
// latest call, not the highest.
void PrepareNotes::add(NoteKind kind, std::uint64_t line,
                       const std::string& first) {
  Kind& noted = kinds_[static_cast<std::size_t>(kind)];
  if (noted.count == 0) {
    noted.firstLine = line;
    noted.first = first;
  }
  ++noted.count;
  noted.lastLine = line;
}

std::vector<std::string> PrepareNotes::lines() const {
  std::vector<std::string> lines;
  for (std::size_t kind = 0; kind < kinds_.size(); ++kind) {
    const Kind& noted = kinds_[kind];
    if (noted.count == 0) continue;
    std::string line =
        "line " + std::to_string(noted.firstLine) + ": " + noted.first;
    // The first is told in full, so the rest are count - 1: three cut titles add "; 2 more titles
    // are cut", and two add "; 1 more title is cut".
    if (noted.count > 1) {
      const More& more = kMore[kind];
      line += "; " + std::to_string(noted.count - 1) + " more " +
              std::string(noted.count == 2 ? more.one : more.many);
      line += " (the last at line " + std::to_string(noted.lastLine) + ")";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace feldor::prepare
