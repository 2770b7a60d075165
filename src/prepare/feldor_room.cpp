#include "prepare/feldor_room.h"

namespace feldor::prepare {

namespace {

constexpr int kPool = 61'370;
constexpr int kFileStorage = 512 + 16;
constexpr int kLongestText = 32'767;
constexpr int kPiece = 255;

// What a text of `length` bytes takes.
constexpr int occupancy(int length) {
  return length == 0 ? 0 : ((length + 1) & ~1) + 2;
}

// The pieces of a line of `length` bytes that are gathered before its last
// one: every full 255 bytes that more bytes follow.
constexpr int gathered(int length) {
  return length <= kPiece ? 0 : (length - 1) / kPiece * kPiece;
}

// The texts "<center><h3>", "</h3></center>", "<center>", "</center>" and
// " - " that the rules join to the cuts.
constexpr int kHeadingOpen = 12;
constexpr int kHeadingClose = 14;
constexpr int kCentreOpen = 8;
constexpr int kCentreClose = 9;
constexpr int kDescriptionLead = 3;
// The blanks of the progress line, and the quote a link's address ends at.
constexpr int kProgressBlanks = 79;
constexpr int kQuote = 1;

}  // namespace

int FeldorRoom::held() const {
  return occupancy(line_) + occupancy(slice_) + occupancy(anchorTag_) +
         occupancy(anchorRest_);
}

bool FeldorRoom::headerLine(int length) {
  capacity_ = kPool - kFileStorage;
  return read(length);
}

bool FeldorRoom::line(int length) {
  capacity_ = kPool - 2 * kFileStorage;
  return read(length);
}

bool FeldorRoom::read(int length) {
  if (length > kLongestText) return false;
  // The old line is given back only once the new one is made.
  if (!fits(held() + occupancy(gathered(length)) + occupancy(length))) {
    return false;
  }
  line_ = length;
  return true;
}

bool FeldorRoom::pass() const {
  return fits(held() + occupancy(kProgressBlanks));
}

bool FeldorRoom::heading(int textLength) {
  if (kHeadingOpen + textLength + kHeadingClose > kLongestText) return false;
  // The cut is made beside the heading cut before, which it then replaces.
  if (!fits(held() + occupancy(textLength))) return false;
  FeldorRoom after = *this;
  after.slice_ = textLength;
  if (!fits(after.held() + occupancy(kHeadingOpen + textLength) +
            occupancy(kHeadingOpen + textLength + kHeadingClose))) {
    return false;
  }
  *this = after;
  return true;
}

bool FeldorRoom::centred(int textLength) {
  if (kCentreOpen + textLength + kCentreClose > kLongestText) return false;
  if (!fits(held() + occupancy(textLength))) return false;
  FeldorRoom after = *this;
  after.slice_ = textLength;
  if (textLength != 0 &&
      !fits(after.held() + occupancy(kCentreOpen + textLength) +
            occupancy(kCentreOpen + textLength + kCentreClose))) {
    return false;
  }
  *this = after;
  return true;
}

bool FeldorRoom::link(int anchorLength, int restLength) {
  const int tagLength = anchorLength + 1;  // closed again with ">"
  if (tagLength + restLength > kLongestText) return false;
  if (!fits(held() + occupancy(kQuote))) return false;
  if (!fits(held() + occupancy(anchorLength) + occupancy(tagLength))) {
    return false;
  }
  FeldorRoom after = *this;
  after.anchorTag_ = tagLength;
  if (!fits(after.held() + occupancy(restLength))) return false;
  after.anchorRest_ = restLength;
  // The two are written as their join, which takes its room meanwhile.
  if (!fits(after.held() + occupancy(tagLength + restLength))) return false;
  *this = after;
  return true;
}

bool FeldorRoom::description(int textLength) {
  const int length = kDescriptionLead + textLength;
  if (length > kLongestText) return false;
  if (!fits(held() + occupancy(textLength) + occupancy(length))) return false;
  slice_ = length;
  return true;
}

}  // namespace feldor::prepare
