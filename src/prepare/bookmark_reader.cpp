#include "prepare/bookmark_reader.h"

#include <algorithm>

namespace feldor::prepare {

namespace {

bool isHeading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

}  // namespace

void BookmarkReader::text(std::string_view bytes, TextKind kind) {
  if (dropLineFeed_) {
    dropLineFeed_ = false;
    if (bytes.front() == '\n') bytes.remove_prefix(1);
  } else if (dropLineEnd_) {
    dropLineEnd_ = false;
    if (bytes.front() == '\n') {
      bytes.remove_prefix(1);
    } else if (bytes.front() == '\r') {
      bytes.remove_prefix(1);
      if (bytes.empty()) {
        dropLineFeed_ = true;
      } else if (bytes.front() == '\n') {
        bytes.remove_prefix(1);
      }
    }
  }
  if (bytes.empty()) return;
  if (inHeader_) writer_.header().text(bytes, kind);
  if (reading_ != Reading::Nothing) text_.append(bytes, kind);
}

void BookmarkReader::comment() {
  dropLineEnd_ = dropLineFeed_ = false;
  text_.part();
  if (inHeader_) writer_.header().comment();
}

void BookmarkReader::doctype(std::string_view content) {
  dropLineEnd_ = dropLineFeed_ = false;
  text_.part();
  if (inHeader_) writer_.header().doctype(content);
}

void BookmarkReader::tag(const Tag& tag) {
  dropLineEnd_ = dropLineFeed_ = false;
  text_.part();
  if (tag.end) {
    endTag(tag);
  } else {
    startTag(tag);
  }
}

void BookmarkReader::startTag(const Tag& tag) {
  const std::string& name = tag.name;
  if (name == "a") {
    if (tag.find("href") != nullptr) {
      endReading();
      flushPending();
      endHeader();
      startEntry(Pending::Bookmark, tag);
      reading_ = Reading::Title;
      return;
    }
    // Another anchor ends a title all the same.
    if (reading_ == Reading::Title) endReading();
  } else if (name == "h3") {
    endReading();
    flushPending();
    endHeader();
    startEntry(Pending::Folder, tag);
    reading_ = Reading::Name;
    return;
  } else if (name == "hr") {
    endReading();
    flushPending();
    endHeader();
    writer_.separator(tag.line);
    return;
  } else if (name == "dl") {
    endReading();
    endHeader();
    openList(tag);
    return;
  } else if (name == "dt") {
    endReading();
    endHeader();
    return;
  } else if (name == "dd") {
    endReading();
    if (!inHeader_) {
      if (pending_ != Pending::None && !described_) {
        described_ = true;
        reading_ = Reading::Description;
      } else {
        reading_ = Reading::LeftOut;
        notes_.add(NoteKind::DescriptionLeftOut, tag.line,
                   "a description that follows no bookmark or folder (but a "
                   "separator, a list or a description) is left out");
      }
      return;
    }
  } else if (isHeading(name)) {
    endReading();
  } else if (name == "textarea" || name == "pre" || name == "listing") {
    dropLineEnd_ = true;
  }
  if (inHeader_) writer_.header().tag(tag);
}

void BookmarkReader::endTag(const Tag& tag) {
  const std::string& name = tag.name;
  if (name == "dl") {
    endReading();
    endHeader();
    closeList();
    return;
  }
  if (name == "a" && reading_ == Reading::Title) endReading();
  if (isHeading(name) && reading_ == Reading::Name) endReading();
  if (inHeader_) writer_.header().tag(tag);
}

void BookmarkReader::endHeader() {
  inHeader_ = false;
}

void BookmarkReader::endReading() {
  switch (reading_) {
    case Reading::Title:
    case Reading::Name:
      entry_.title = std::move(text_);
      break;
    case Reading::Description:
      entry_.description = std::move(text_);
      break;
    case Reading::Nothing:
    case Reading::LeftOut:
      break;
  }
  text_.clear();
  reading_ = Reading::Nothing;
}

void BookmarkReader::startEntry(Pending kind, const Tag& tag) {
  pending_ = kind;
  described_ = false;
  entry_.line = tag.line;
  entry_.attributes =
      writtenAttributes(tag, kind == Pending::Bookmark ? "href" : "folded");
  entry_.title.clear();
  entry_.description.clear();
  entry_.address.clear();
  entry_.addressKept = true;
  if (kind == Pending::Bookmark) {
    const Attribute& address = *tag.find("href");
    entry_.address = address.value;
    entry_.addressKept = !address.valueDropped;
  }
}

void BookmarkReader::flushPending() {
  if (pending_ == Pending::Bookmark) {
    writer_.bookmark(entry_);
  } else if (pending_ == Pending::Folder) {
    writer_.folder(entry_);
    writer_.folderEnd();
  }
  pending_ = Pending::None;
}

void BookmarkReader::openList(const Tag& tag) {
  if (pending_ == Pending::Folder) {
    if (std::max<std::size_t>(writer_.depth(), 1) < kDeepestList) {
      writer_.folder(entry_);
      pending_ = Pending::None;
      lists_.push_back(true);
      return;
    }
    notes_.add(NoteKind::DeepList, tag.line,
               "a list nested more than " + std::to_string(kDeepestList) +
                   " deep is written into the list that holds it");
  }
  flushPending();
  lists_.push_back(false);
}

void BookmarkReader::closeList() {
  flushPending();
  if (lists_.empty()) return;
  if (lists_.back()) writer_.folderEnd();
  lists_.pop_back();
}

void BookmarkReader::finish() {
  endReading();
  flushPending();
  while (!lists_.empty()) closeList();
  endHeader();
  writer_.finish();
}

}  // namespace feldor::prepare
