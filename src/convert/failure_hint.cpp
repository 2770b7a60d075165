#include "convert/failure_hint.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "convert/loss_tally.h"
#include "convert/markers.h"
#include "runtime/files/channel_table.h"
#include "runtime/run/run_error.h"
#include "runtime/text/string_space.h"

namespace feldor {

std::string shellWord(std::string_view name) {
  bool plain = !name.empty();
  for (const char c : name) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                      c == '-' || c == '/';
    plain = plain && safe;
  }
  if (plain) return std::string(name);
  std::string quoted = "'";
  for (const char c : name) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

namespace {

constexpr std::string_view kLead = "feldor: ";
constexpr std::uint64_t kHeaderLines = kHeaderLineCount;
constexpr std::string_view kIconData = "ICON=\"data:";

// The sed programs that mend an input: CR LF line ends, and no icon data.
constexpr std::string_view kAddCarriageReturns = "s/$/\\r/";
constexpr std::string_view kDropIcons = "s/ ICON=\"[^\"]*\"//g";

// The command that mends the input in place with the sed program given.
std::string sedInPlace(std::string_view program, std::string_view name,
                       bool extended) {
  std::string command = "sed -i ";
  if (extended) command += "-E ";
  return command.append("'").append(program).append("' ").append(
      shellWord(name));
}

// What the hints need to know of the run, in one place.
struct Context {
  const RunFailure& failure;
  const ProgramState& state;
  const ChannelRecord& input;

  const std::string& inputName() const { return input.name; }
  std::uint64_t linesRead() const { return input.linesRead; }
  bool readFailed() const { return input.readFailed; }

  // The line the failure happened on: the one being read when a read
  // failed, else the line the rules were working on, the last one read.
  std::uint64_t failingLineNumber() const {
    return readFailed() ? linesRead() + 1 : linesRead();
  }
  std::string_view failingLineText() const {
    return readFailed() ? std::string_view(input.unfinishedLine)
                        : state.currentLine.bytes();
  }
  bool failingLineHoldsIcons() const {
    return failingLineText().find(kIconData) != std::string_view::npos;
  }

  // The file whose operation failed, by its name as opened.
  std::string failedFileName() const {
    // A failed host call and a refused same file each name a channel whose
    // record was started before the call, so the fallback is never needed.
    if (const ChannelRecord* failed = failure.failedChannel()) {
      return failed->name;
    }
    return failure.cause().channel == kOutputChannel
               ? std::string(kOutputFileName)
               : inputName();
  }

  // " in DIRECTORY", or the same for the current directory when its path is
  // not known.
  std::string inDirectory() const {
    if (failure.directory().empty()) return " in the current directory";
    return " in " + failure.directory();
  }
};

std::string lineOf(std::uint64_t number, std::string_view name) {
  return "line " + std::to_string(number) + " of " + std::string(name);
}

// Whether the bytes read show lines that end in LF alone: an LF among them
// and no CR. Without a CR every byte read is in the failing line.
bool lineFeedsAlone(const Context& run) {
  return !run.input.carriageReturnSeen &&
         run.failingLineText().find('\n') != std::string_view::npos;
}

// An input whose lines end in LF alone is read as one line, which is either
// too long to hold or leaves no line for the rest of the header.
bool looksLikeLfFile(const Context& run) {
  const int number = run.failure.number();
  return (number == kOutOfStringSpace || number == kInputPastEndOfFile) &&
         (run.linesRead() > 0 || run.readFailed()) && lineFeedsAlone(run);
}

std::string lfFileHint(const Context& run) {
  const std::string name = run.inputName();
  std::string hint = name + " has no CR line ends (its lines end in LF " +
                     "alone), so it reads as one line; convert the export " +
                     "with " + std::string(kPrepareCommand) + ", or ";
  if (run.failingLineHoldsIcons()) {
    // Its icon lines would be too long once the line ends are mended.
    return hint + "give it CR LF line ends and drop its icon data with: " +
           sedInPlace(std::string(kDropIcons) + "; " +
                          std::string(kAddCarriageReturns),
                      name, true);
  }
  return hint + "give it CR LF line ends with: " +
         sedInPlace(kAddCarriageReturns, name, false);
}

// "1,234 bytes".
std::string bytesOf(std::uint64_t count) {
  return bytesText(count) + " bytes";
}

// The string space a line and its copies could take: all of it less the
// buffers of the files open (the input's alone while the header is read).
std::string spaceBesideBuffers(const Context& run) {
  const bool pageOpen = run.failure.channel(kOutputChannel) != nullptr;
  const int buffers = TextChannel::kStorage * (pageOpen ? 2 : 1);
  return "the " +
         bytesOf(static_cast<std::uint64_t>(StringSpace::current().capacity() -
                                            buffers)) +
         " of string space left beside " +
         (pageOpen ? "the two files' buffers" : "the input's buffer");
}

// The bytes of `line` after the first `tag` at or after `from`, 0-based:
// all of them when there is none.
std::size_t bytesAfter(std::string_view line, std::string_view tag,
                       std::size_t from = 0) {
  const std::size_t at = line.find(tag, from);
  return at == std::string_view::npos ? line.size()
                                      : line.size() - at - tag.size();
}

// What a rule holds at once of the line it copies, in words: the line, and
// how many copies of which part of it, as the rule makes them.
std::string copiesHeld(RuleCopy copy, std::string_view line) {
  const std::string length = bytesOf(line.size());
  switch (copy) {
    case RuleCopy::HeadingName: {
      const std::size_t folded = line.find(kFoldedMarker);
      const std::size_t after = folded == std::string_view::npos
                                    ? line.size()
                                    : bytesAfter(line, kTagEndMarker, folded);
      const std::size_t name =
          after < kHeadingEnd.size() ? 0 : after - kHeadingEnd.size();
      return "the heading rule holds this heading line of " + length +
             " and up to three copies of its name of " + bytesOf(name) +
             " at once (the name, and the heading made of it in two steps)";
    }
    case RuleCopy::CentredText:
      return "the rule for the second line after a folder line holds this "
             "line of " +
             length + " and up to three copies of the " +
             bytesOf(bytesAfter(line, kTagEndMarker)) +
             " after its first \">\" at once (that text, and the centred "
             "line made of it in two steps)";
    case RuleCopy::LinkText: {
      // The anchor tag up to the quote that closes the address, and the
      // bytes after the ">" that ends the line's own start tag.
      const std::size_t anchor = line.find(kAnchorStartMarker);
      const std::size_t quote = anchor == std::string_view::npos
                                    ? std::string_view::npos
                                    : line.find('"', anchor + 9);
      const std::size_t tag =
          quote == std::string_view::npos ? 0 : quote - anchor + 2;
      const std::size_t rest = quote == std::string_view::npos
                                   ? 0
                                   : bytesAfter(line, kTagEndMarker, quote);
      return "the link rule holds this link line of " + length +
             " and up to two copies of the " + bytesOf(tag + rest) +
             " it keeps of it at once (its anchor tag with the rest of the "
             "line, and the two joined)";
    }
    case RuleCopy::Description:
      return "the link rule holds this description line of " + length +
             " and up to two copies of the " +
             bytesOf(bytesAfter(line, kTagEndMarker)) +
             " of its description at once (the text after its first "
             "\">\", and \" - \" joined before it)";
    case RuleCopy::None:
      break;
  }
  return "this line of " + length + " was held";
}

// Why a line did not fit in the string space. While it was read: the line
// read before it and the texts the rules held take their room beside the
// bytes read so far, which a long line needs about twice. While a rule
// copied it: the copies the rule makes, and the room the string space had
// left when the next of them was asked for.
std::string tooLongCause(const Context& run) {
  const ProgramState& state = run.state;
  if (run.readFailed()) {
    const std::uint64_t read = run.input.unfinishedLine.size();
    if (read > static_cast<std::uint64_t>(ByteString::kMaxLength)) {
      return "it has more than " + bytesOf(ByteString::kMaxLength) +
             ", the most a line can hold";
    }
    std::string cause = "reading it stopped after " + bytesOf(read);
    if (read > static_cast<std::uint64_t>(TextChannel::kPieceSize)) {
      cause +=
          ", as a line being read needs room for about twice the bytes "
          "read so far";
    }
    std::vector<std::string> beside;
    if (!state.currentLine.bytes().empty()) {
      beside.push_back("line " + std::to_string(run.linesRead()) +
                       " before it (" +
                       bytesOf(state.currentLine.bytes().size()) + ")");
    }
    const std::uint64_t texts = state.sliceText.bytes().size() +
                                state.anchorTag.bytes().size() +
                                state.anchorRest.bytes().size();
    if (texts != 0) {
      beside.push_back("the texts the rules still held (" + bytesOf(texts) +
                       ")");
    }
    cause += ", and that did not fit ";
    if (!beside.empty()) {
      cause += "beside " + beside.front();
      if (beside.size() > 1) cause += " and " + beside.back();
      cause += " ";
    }
    return cause + "in " + spaceBesideBuffers(run);
  }
  std::string cause = copiesHeld(state.copyUnderWay, state.currentLine.bytes());
  const ErrorCause& shortfall = run.failure.cause();
  if (shortfall.spaceAsked != 0) {
    cause +=
        ", and string space had " +
        bytesText(static_cast<std::uint64_t>(shortfall.spaceLeft)) +
        " of its " +
        bytesOf(static_cast<std::uint64_t>(StringSpace::current().capacity())) +
        " left when it needed " +
        bytesText(static_cast<std::uint64_t>(shortfall.spaceAsked)) + " more";
  }
  return cause;
}

std::string tooLongHint(const Context& run) {
  const std::string name = run.inputName();
  std::string hint = lineOf(run.failingLineNumber(), name) +
                     " is too long to hold: " + tooLongCause(run);
  if (run.failingLineHoldsIcons()) {
    return hint +
           "; it carries icon data (ICON=\"data:...\"), which the page does " +
           "not use; " + std::string(kPrepareCommand) +
           " drops it, or drop it with: " + sedInPlace(kDropIcons, name, true);
  }
  return hint + "; " + std::string(kPrepareCommand) +
         " keeps lines short enough";
}

// A byte 26 (Ctrl-Z) ends the input where it stands, so that what follows
// is never read.
std::string endOfTextHint(const Context& run) {
  const std::uint64_t line = run.input.endOfTextLine;
  std::string hint = "a byte 26 (Ctrl-Z) in " + lineOf(line, run.inputName()) +
                     " ended the input there, ";
  if (line <= kHeaderLines) {
    hint += "within the " + std::to_string(kHeaderLines) +
            " header lines that come before the bookmarks";
  } else {
    hint += "where a heading or a link still needs the line after it";
  }
  return hint + "; " + std::string(kPrepareCommand) + " leaves such bytes out";
}

std::string endOfInputHint(const Context& run) {
  const std::string name = run.inputName();
  const std::uint64_t lines = run.linesRead();
  if (lines == 0) {
    return name + " is empty: a bookmark file starts with " +
           std::to_string(kHeaderLines) + " header lines";
  }
  if (lines < kHeaderLines) {
    // Lines that end in LF alone have a hint of their own.
    const std::string_view noLineEnd =
        run.input.carriageReturnSeen ? "" : ": it has no line end at all";
    return name + " ends after " + std::to_string(lines) + " of the " +
           std::to_string(kHeaderLines) +
           " header lines that come before the bookmarks" +
           std::string(noLineEnd) + "; " + std::string(kPrepareCommand) +
           " gives an export a header of " + std::to_string(kHeaderLines) +
           " lines";
  }
  return name + " ends right after line " + std::to_string(lines) +
         ", where a heading or a link still needs the line after it";
}

// Whether the first FOLDED of a folder line stands in the folder's name:
// after the ">" that ends its start tag "<H3 ...>" (in any letter case),
// where no FOLDED was meant as the mark.
bool foldedInFolderName(std::string_view line) {
  const std::size_t folded = line.find(kFoldedMarker);
  for (std::size_t at = 0; at < line.size() && at < folded; ++at) {
    if (holdsAnyCase(line.substr(at, 3), "<H3")) {
      const std::size_t tagEnd = line.find(kTagEndMarker, at);
      return tagEnd < folded;
    }
  }
  return false;
}

// Which marker the current line lacked when a rule could not cut it, from
// the cut the rule was making and the positions it had found.
std::string cutHint(const Context& run) {
  const ProgramState& state = run.state;
  const std::string where = lineOf(run.linesRead(), run.inputName());
  const LineEntries entries = entriesOf(state.currentLine.bytes());
  switch (state.cutUnderWay) {
    case RuleCut::HeadingText:
      if (entries.bookmark && !entries.folder) {
        return "the bookmark on " + where +
               " holds FOLDED (in its title or address), so it was taken " +
               "as a folder heading, which it cannot be cut as; " +
               std::string(kPrepareCommand) +
               " writes FOLDED in titles so that it is not taken as the mark";
      }
      if (entries.folder && foldedInFolderName(state.currentLine.bytes())) {
        return "the folder on " + where +
               " has FOLDED in its name, which was taken as its mark, so "
               "its heading was cut from the \">\" after that word, where "
               "fewer than " +
               std::to_string(kHeadingEnd.size()) + " bytes are left; " +
               std::string(kPrepareCommand) +
               " writes FOLDED in names so that it is not taken as the mark";
      }
      return "the heading on " + where + " has fewer than " +
             std::to_string(kHeadingEnd.size()) +
             " bytes after the \">\" that follows FOLDED (its name and \"" +
             std::string(kHeadingEnd) + "\")";
    case RuleCut::LinkAnchor:
      if (state.markPosition == 0.0f) {
        if (entries.folder) {
          return "the folder on " + where +
                 " holds HREF in its name, so it was taken as a link, " +
                 "which it cannot be cut as (it has no \"<A\"); " +
                 std::string(kPrepareCommand) +
                 " writes HREF in names so that it is not taken as the mark";
        }
        if (entries.bookmark) {
          return "the link on " + where +
                 " has HREF but its anchor is in lower case (\"<a\"), which " +
                 "is not seen as one; " + std::string(kPrepareCommand) +
                 " writes the tags in capitals";
        }
        return "the link on " + where + " has HREF but no \"<A\"";
      }
      // Once "<A" is found only a missing quote stops the cut: the one
      // after it is at least 10 bytes on, so the anchor it ends is not empty.
      return "the link on " + where +
             " has no closing double quote after its address";
    case RuleCut::None:
      // Every illegal function call of a pass is raised by one of the two
      // cuts above; this only keeps the hint true should another appear.
      break;
  }
  return where + " could not be cut as a heading or a link";
}

std::string hostHint(const Context& run) {
  const RunFailure& failure = run.failure;
  const std::string file = run.failedFileName();
  std::string reason = failure.systemReason();
  switch (failure.cause().operation) {
    case HostOperation::OpenRead:
      if (failure.fileMissing() && run.input.lookupFailure.failed()) {
        return "there is no file named " + std::string(kInputFileName) +
               run.inDirectory() +
               ", and the folder could not be read to look for one in "
               "another letter case: " +
               std::string(run.input.lookupFailure.reason.text()) +
               "; name your bookmark file " + std::string(kInputFileName) +
               ", or let feldor read the folder";
      }
      if (failure.fileMissing()) {
        return "there is no " + std::string(kInputFileName) +
               " (in any letter case)" + run.inDirectory() +
               "; run feldor in the directory that holds your bookmark file";
      }
      return "cannot open " + file + run.inDirectory() +
             " for reading: " + reason;
    case HostOperation::Read:
      return "cannot read " + lineOf(run.failingLineNumber(), file) + ": " +
             reason;
    case HostOperation::OpenWrite:
      if (failure.fileHeld()) {
        return file + run.inDirectory() +
               " is held by another program (another feldor run writing "
               "it?); run feldor again once that one has ended";
      }
      return "cannot open " + file + run.inDirectory() +
             " for writing: " + reason;
    case HostOperation::Create:
      return "cannot create " + file + run.inDirectory() + ": " + reason;
    case HostOperation::WriteOut:
      if (reason.empty()) {
        reason = "the disk took only part of the page (disk full)";
      }
      return "cannot write " + file + ": " + reason;
    case HostOperation::Close:
      return "cannot close " + file + ": " + reason;
  }
  // Not reached: every operation has its case above.
  return file + ": " + reason;
}

// The page would be written over a file the run reads: the input itself,
// through a link.
std::string sameFileHint(const Context& run) {
  const RunFailure& failure = run.failure;
  const ChannelRecord* other = failure.channel(failure.cause().sameFileAs);
  // The file found the same is an open channel's, so it has its record.
  const std::string otherName =
      other != nullptr ? other->name : std::string(kInputFileName);
  return run.failedFileName() + run.inDirectory() + " is the same file as " +
         otherName + " (a link to it), so writing the page would destroy " +
         otherName + "; remove " + run.failedFileName() +
         " and run feldor again";
}

std::string explain(const Context& run) {
  if (run.failure.cause().sameFileAs != 0) return sameFileHint(run);
  // A file another program cut or changed while it was read ends where it
  // was not meant to: that, not the line the rules stopped on, is the cause.
  if (!run.failure.cause().fromHost) {
    if (std::string change = inputChangeText(run.input); !change.empty()) {
      return change +
             "; the run stopped on what it had read of it then: run feldor "
             "again once " +
             run.inputName() + " is written whole";
    }
  }
  if (run.failure.number() == kInputPastEndOfFile &&
      run.input.endOfTextLine != 0) {
    return endOfTextHint(run);
  }
  if (looksLikeLfFile(run)) return lfFileHint(run);
  if (run.failure.cause().fromHost) return hostHint(run);
  switch (run.failure.number()) {
    case kOutOfStringSpace:
      return tooLongHint(run);
    case kInputPastEndOfFile:
      return endOfInputHint(run);
    case kIllegalFunctionCall:
      return cutHint(run);
    case kOutOfMemory:
      return "there was not enough memory to go on";
    default:
      return "the run stopped with error " +
             std::to_string(run.failure.number()) + " (" +
             std::string(errorMessage(run.failure.number())) +
             "); see feldor(1)";
  }
}

}  // namespace

std::string pageLockNote(const ChannelRecord& page) {
  if (!page.lockFailure.failed()) return {};
  return std::string(kLead) + page.name +
         " was written without the locks that keep another run from "
         "writing it at the same time: what kind of file it is could not be "
         "told (" +
         std::string(page.lockFailure.reason.text()) + ")";
}

std::string failureHint(const RunFailure& failure, const ProgramState& state,
                        const ChannelRecord& input) {
  const Context run{failure, state, input};
  return std::string(kLead) + explain(run);
}

std::string failureHint(const RunFailure& failure, const ProgramState& state) {
  // An input never opened has read nothing, under the name it is asked by.
  static const ChannelRecord kNeverOpened = [] {
    ChannelRecord record;
    record.name = kInputFileName;
    return record;
  }();
  const ChannelRecord* const input = failure.channel(kInputChannel);
  return failureHint(failure, state, input != nullptr ? *input : kNeverOpened);
}

}  // namespace feldor
