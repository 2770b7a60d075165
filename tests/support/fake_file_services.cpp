/*
 * Carries out the file calls on maps held in memory: names lead to files, and open handles lead to
 * a file name and an offset. Each recorded call takes the same path: it builds its record, asks
 * takeFault whether it is to fail, does its work, and adds its outcome through logged. That order
 * matters, because the faults are placed by counts that takeFault and logged move on. The queries
 * isFile, sameFile and stamp stay outside this path, so they neither appear in the record nor
 * shift the place of a planned fault.
 */
#include "support/fake_file_services.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace feldor::testing_support {

namespace {

struct KindWords {
  HostFailureKind kind;
  std::string_view name;
  std::string_view words;
};

// Each kind a test can report needs a row here: wordsOf throws for one without, and both
// usualFailure and failureKindName go through it.
constexpr KindWords kKindWords[] = {
    {HostFailureKind::None, "None", ""},
    {HostFailureKind::NotFound, "NotFound", "No such file or directory"},
    {HostFailureKind::NotADirectory, "NotADirectory", "Not a directory"},
    {HostFailureKind::Denied, "Denied", "Permission denied"},
    {HostFailureKind::IsDirectory, "IsDirectory", "Is a directory"},
    {HostFailureKind::BadHandle, "BadHandle", "Bad file descriptor"},
    {HostFailureKind::Held, "Held", "Resource temporarily unavailable"},
    {HostFailureKind::ReadOnly, "ReadOnly", "Read-only file system"},
    {HostFailureKind::NoSpace, "NoSpace", "No space left on device"},
    {HostFailureKind::TooLarge, "TooLarge", "File too large"},
    {HostFailureKind::DeviceFault, "DeviceFault", "Input/output error"},
    {HostFailureKind::DeviceGone, "DeviceGone", "No such device"},
    {HostFailureKind::NoMedium, "NoMedium", "No medium found"},
    {HostFailureKind::WrongMedium, "WrongMedium", "Wrong medium type"},
    {HostFailureKind::TooManyOpen, "TooManyOpen", "Too many open files"},
    {HostFailureKind::NameTooLong, "NameTooLong", "File name too long"},
    {HostFailureKind::Other, "Other", "Invalid argument"},
};

const KindWords& wordsOf(HostFailureKind kind) {
  for (const KindWords& entry : kKindWords) {
    if (entry.kind == kind) return entry;
  }
  throw std::logic_error("a failure kind with no words");
}

}  // namespace

HostFailure usualFailure(HostFailureKind kind) {
  return {kind, HostReason(wordsOf(kind).words)};
}

std::string_view failureKindName(HostFailureKind kind) {
  return wordsOf(kind).name;
}

// The name is resolved first, so adding under a link's name sets the link's target. A file already
// there is replaced whole, its stamp count back at 0.
void FakeFileServices::addFile(std::string name, std::string bytes, Kind kind) {
  files_[resolve(name)] = File{std::move(bytes), kind};
}

void FakeFileServices::rewrite(std::string_view name, std::string bytes) {
  // Throws std::out_of_range when there is no such file, where addFile would make one.
  File& file = files_.at(resolve(name));
  file.bytes = std::move(bytes);
  // One counter serves all files, so no two changes share a value, and a rewrite to the same size
  // still shows in the stamp.
  file.written = ++writes_;
}

void FakeFileServices::changeAfterRead(
    int nth, std::function<void(FakeFileServices&)> change) {
  changesAfterRead_[nth] = std::move(change);
}

void FakeFileServices::addLink(std::string name, std::string target) {
  links_[std::move(name)] = std::move(target);
}

// Follows one link only: with a linked to b and b linked to c, a gives "b", not "c". A name that
// is both a link and a file counts as the link.
std::string FakeFileServices::resolve(std::string_view name) const {
  const auto link = links_.find(name);
  return link == links_.end() ? std::string(name) : link->second;
}

bool FakeFileServices::exists(std::string_view name) const {
  return files_.find(resolve(name)) != files_.end();
}

bool FakeFileServices::isFile(std::string_view name) {
  if (isFileRunsOutOfMemory) throw std::bad_alloc();
  const auto found = files_.find(resolve(name));
  // A ReadOnly file or a device gives false here, as a directory does.
  return found != files_.end() && found->second.kind == Kind::Regular;
}

std::string FakeFileServices::contents(std::string_view name) const {
  const auto found = files_.find(resolve(name));
  if (found == files_.end()) {
    throw std::logic_error("no such fake file: " + std::string(name));
  }
  return found->second.bytes;
}

// The count runs from the start of the object's life, so a number already passed never comes up:
// after two writes, a fault for write 2 stays pending for good.
void FakeFileServices::failNth(Call call, int nth, HostFailureKind failure,
                               std::size_t accepted) {
  faults_.push_back({call, nth, std::nullopt, Fault{failure, accepted}});
}

// The name is compared with the one the call or its handle was opened by, without following links.
// For a file opened through a link, give the link's name.
void FakeFileServices::failNextOn(std::string name, Call call,
                                  HostFailureKind failure,
                                  std::size_t accepted) {
  faults_.push_back({call, 0, std::move(name), Fault{failure, accepted}});
}

std::size_t FakeFileServices::count(Call call) const {
  return static_cast<std::size_t>(std::count_if(
      calls_.begin(), calls_.end(),
      [call](const Record& record) { return record.call == call; }));
}

std::vector<FakeFileServices::Record> FakeFileServices::callsOf(
    Call call) const {
  std::vector<Record> found;
  for (const Record& record : calls_) {
    if (record.call == call) found.push_back(record);
  }
  return found;
}

// These are the sizes given, not the bytes taken, and failed writes are among them.
std::vector<std::size_t> FakeFileServices::writeSizes() const {
  std::vector<std::size_t> sizes;
  for (const Record& record : calls_) {
    if (record.call == Call::Write) sizes.push_back(record.requested);
  }
  return sizes;
}

std::size_t FakeFileServices::strayCalls() const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(),
                    [](const Record& record) { return record.strayHandle; }));
}

// The call being made is the next one of the record.
std::optional<FakeFileServices::Fault> FakeFileServices::plannedFault(
    Call call, std::size_t requested) const {
  // The current call is not logged yet, hence the 1: with four calls recorded, this one is number
  // 5. takeFault must therefore run before logged.
  const std::size_t index = calls_.size() + 1;
  for (const FaultPlan& plan : plans_) {
    const bool due =
        index == plan.index || (plan.fromThereOn && index > plan.index);
    // A plan that does not apply lets the later ones have their turn; the first that does apply
    // wins. Plans are not removed.
    if (!due || (plan.writesOnly && call != Call::Write)) continue;
    // Half rounds down: of 7 bytes, 3 are taken. Calls other than writes look only at the failure.
    const std::size_t accepted =
        plan.take == FaultPlan::Take::Half ? requested / 2 : 0;
    return Fault{plan.failure, accepted};
  }
  return std::nullopt;
}

std::optional<FakeFileServices::Fault> FakeFileServices::takeFault(
    Call call, std::string_view name, std::size_t requested) {
  if (const auto planned = plannedFault(call, requested)) {
    // The call is counted even when a plan takes it, so the numbers failNth goes by stay in step.
    // A pending fault that also matched is not used up.
    ++callCounts_[call];
    return planned;
  }
  const int nth = ++callCounts_[call];
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->call != call) continue;
    const bool byCount = !it->name && it->nth == nth;
    const bool byName = it->name && *it->name == name;
    if (byCount || byName) {
      // Copied before the erase, which destroys the element it is read from.
      const Fault fault = it->fault;
      faults_.erase(it);
      return fault;
    }
  }
  return std::nullopt;
}

std::string FakeFileServices::nameOf(FileHandle handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? std::string() : found->second.name;
}

// Must run while the handle is still in the map: afterwards the name is lost and the call counts
// as stray.
FakeFileServices::Record FakeFileServices::callOn(Call call, FileHandle handle,
                                                  std::size_t requested) const {
  Record record{call, nameOf(handle), requested};
  record.strayHandle = !isOpen(handle);
  return record;
}

HostFailure FakeFileServices::logged(Record record, HostFailureKind failure,
                                     std::size_t done) {
  record.failure = failure;
  record.done = done;
  calls_.push_back(std::move(record));
  return usualFailure(failure);
}

OpenOutcome FakeFileServices::openFile(Call call, std::string_view name,
                                       bool forWriting) {
  const Record record{call, std::string(name)};
  auto report = [&](HostFailureKind failure, FileHandle handle = -1) {
    return OpenOutcome{logged(record, failure), handle};
  };
  // Checked before the look-up, so a failed create leaves no new file and a failed open gives out
  // no handle.
  if (const auto fault = takeFault(call, name)) return report(fault->failure);

  const std::string target = resolve(name);
  auto found = files_.find(target);
  if (call == Call::Create) {
    // Only a missing file is made; one that exists keeps its bytes until cut is called.
    if (found == files_.end()) found = files_.emplace(target, File{}).first;
  } else if (found == files_.end()) {
    OpenOutcome missing = report(HostFailureKind::NotFound);
    missing.lookupFailure = usualFailure(directoryUnread);
    return missing;
  }
  const File& file = found->second;
  if (file.kind == Kind::Directory) return report(HostFailureKind::IsDirectory);
  if (forWriting && file.kind == Kind::ReadOnly) {
    return report(HostFailureKind::Denied);
  }

  // Numbers are not reused, so a closed handle stays recognisable as stray.
  const FileHandle handle = nextHandle_++;
  // Keeps both names: the one given is for the record and failNextOn, the resolved one for
  // reaching the bytes and for sameFile.
  handles_[handle] = OpenFile{std::string(name), target, forWriting, 0};
  OpenOutcome opened = report(HostFailureKind::None, handle);
  if (forWriting) opened.lockFailure = usualFailure(kindUntold);
  return opened;
}

OpenOutcome FakeFileServices::openRead(std::string_view name) {
  return openFile(Call::OpenRead, name, false);
}

OpenOutcome FakeFileServices::openWrite(std::string_view name) {
  return openFile(Call::OpenWrite, name, true);
}

OpenOutcome FakeFileServices::create(std::string_view name) {
  return openFile(Call::Create, name, true);
}

TransferOutcome FakeFileServices::read(FileHandle handle,
                                       std::span<char> into) {
  Record record = callOn(Call::Read, handle, into.size());
  auto report = [&](HostFailureKind failure, std::size_t done) {
    return TransferOutcome{logged(record, failure, done), done};
  };
  if (const auto fault = takeFault(Call::Read, record.name)) {
    return report(fault->failure, 0);
  }
  const auto open = handles_.find(handle);
  if (open == handles_.end() || open->second.forWriting)
    return report(HostFailureKind::BadHandle, 0);
  const std::string& bytes = files_.at(open->second.file).bytes;
  // A rewrite may have left the file shorter than the offset. With the offset at 10 and 4 bytes
  // left, it becomes 4 and the read gives 0 bytes; unclamped, the subtraction below would wrap
  // around.
  const std::size_t offset = std::min(open->second.offset, bytes.size());
  const std::size_t got = std::min(into.size(), bytes.size() - offset);
  std::memcpy(into.data(), bytes.data() + offset, got);
  open->second.offset = offset + got;
  const TransferOutcome outcome = report(HostFailureKind::None, got);
  // The read is already logged and its bytes copied, so the change affects only what comes later.
  // A read that failed has returned above, and a change set for its number does not run.
  if (const auto change =
          changesAfterRead_.find(static_cast<int>(callCounts_[Call::Read]));
      change != changesAfterRead_.end()) {
    // Taken out of the map before it runs, since the change may itself read or plan further
    // changes on this object.
    const auto done = std::move(change->second);
    changesAfterRead_.erase(change);
    done(*this);
  }
  return outcome;
}

TransferOutcome FakeFileServices::write(FileHandle handle,
                                        std::string_view bytes) {
  Record record = callOn(Call::Write, handle, bytes.size());
  auto report = [&](HostFailureKind failure, std::size_t done) {
    return TransferOutcome{logged(record, failure, done), done};
  };
  const auto open = handles_.find(handle);
  std::size_t taken = bytes.size();
  HostFailureKind failure = HostFailureKind::None;
  if (const auto fault = takeFault(Call::Write, record.name, bytes.size())) {
    taken = std::min(fault->accepted, bytes.size());
    failure = fault->failure;
  }
  // A bad handle outranks an injected failure here, though the fault is used up all the same.
  if (open == handles_.end() || !open->second.forWriting) {
    return report(HostFailureKind::BadHandle, 0);
  }
  File& file = files_.at(open->second.file);
  if (file.kind == Kind::Device) {
    file.bytes.append(bytes.substr(0, taken));
  } else {
    std::size_t& offset = open->second.offset;
    // Cutting leaves the offset alone, so it can lie past the end. With the offset at 10 in an
    // emptied file, writing 3 bytes gives 13, the first ten zero; without the resize, replace
    // would throw.
    if (file.bytes.size() < offset + taken) file.bytes.resize(offset + taken);
    file.bytes.replace(offset, taken, bytes.substr(0, taken));
    offset += taken;
  }
  // Bytes taken before a failure count as a change too; a write that takes none leaves the stamp
  // as it was.
  if (taken != 0) file.written = ++writes_;
  return report(failure, taken);
}

HostFailure FakeFileServices::cut(FileHandle handle) {
  Record record = callOn(Call::Cut, handle);
  auto report = [&](HostFailureKind failure) {
    return logged(record, failure);
  };
  if (const auto fault = takeFault(Call::Cut, record.name)) {
    return report(fault->failure);
  }
  const auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.forWriting) {
    return report(HostFailureKind::BadHandle);
  }
  File& file = files_.at(open->second.file);
  if (file.kind != Kind::Device) {
    file.bytes.clear();
    file.written = ++writes_;
  }
  return report(HostFailureKind::None);
}

HostFailure FakeFileServices::close(FileHandle handle) {
  Record record = callOn(Call::Close, handle);
  // The record and the fault both need the handle's name, so they come before the erase.
  const auto fault = takeFault(Call::Close, record.name);
  // The handle is gone whatever the outcome, as with a real close.
  const bool wasOpen = handles_.erase(handle) == 1;
  return logged(record, fault     ? fault->failure
                        : wasOpen ? HostFailureKind::None
                                  : HostFailureKind::BadHandle);
}

std::optional<FileStamp> FakeFileServices::stamp(FileHandle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return std::nullopt;
  const File& file = files_.at(open->second.file);
  if (file.kind == Kind::Device) return std::nullopt;
  return FileStamp{file.bytes.size(), file.written};
}

bool FakeFileServices::sameFile(FileHandle first, FileHandle second) {
  const auto one = handles_.find(first);
  const auto other = handles_.find(second);
  // Compares resolved names, so a link and its target match. Two closed handles are not the same
  // file.
  return one != handles_.end() && other != handles_.end() &&
         one->second.file == other->second.file;
}

}  // namespace feldor::testing_support
