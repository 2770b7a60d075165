// What a rewrite could not keep as the export had it, each kind once: the
// first time it happened, with its line, and how many more times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace feldor::prepare {

enum class NoteKind : std::uint8_t {
  BookmarkLeftOut,   // its address is more than feldor holds
  TitleCut,          // a bookmark's title cut to fit feldor's line
  DescriptionCut,    // a bookmark's description cut
  HeadingShortened,  // a folder's path too long: its own name instead
  NameCut,           // a folder's name cut on its heading
  RepeatCut,         // a heading written again, after a folder, cut
  FolderDescriptionCut,
  AttributesLeftOut,   // ADD_DATE and the like, to keep a line short
  DescriptionLeftOut,  // a description that follows no bookmark or folder
  DeepList,            // a list nested too deep
  HeaderCut,           // the header cut to 15 lines of what feldor holds
  Count,               // how many kinds there are
};

class PrepareNotes {
 public:
  // One more of `kind`, on the export's `line`; `first` says what became
  // of it, and is kept only for the first of its kind.
  void add(NoteKind kind, std::uint64_t line, const std::string& first);

  // One line per kind met, in the order of the kinds: "line N: " and what
  // happened first, and how many more of the kind there were.
  std::vector<std::string> lines() const;

 private:
  struct Kind {
    std::uint64_t count = 0;
    std::uint64_t firstLine = 0;
    std::uint64_t lastLine = 0;
    std::string first;
  };
  std::array<Kind, static_cast<std::size_t>(NoteKind::Count)> kinds_{};
};

}  // namespace feldor::prepare
