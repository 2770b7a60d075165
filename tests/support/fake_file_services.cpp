#include "support/fake_file_services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace feldor::testing_support {

void FakeFileServices::addFile(std::string name, std::string bytes, Kind kind) {
  files_[resolve(name)] = File{std::move(bytes), kind};
}

void FakeFileServices::addLink(std::string name, std::string target) {
  links_[std::move(name)] = std::move(target);
}

std::string FakeFileServices::resolve(std::string_view name) const {
  const auto link = links_.find(name);
  return link == links_.end() ? std::string(name) : link->second;
}

bool FakeFileServices::exists(std::string_view name) const {
  return files_.find(resolve(name)) != files_.end();
}

bool FakeFileServices::isFile(std::string_view name) {
  const auto found = files_.find(resolve(name));
  return found != files_.end() && found->second.kind == Kind::Regular;
}

std::string FakeFileServices::contents(std::string_view name) const {
  const auto found = files_.find(resolve(name));
  if (found == files_.end()) {
    throw std::logic_error("no such fake file: " + std::string(name));
  }
  return found->second.bytes;
}

void FakeFileServices::failNth(Call call, int nth, int error,
                               std::size_t accepted) {
  faults_.push_back({call, nth, std::nullopt, Fault{error, accepted}});
}

void FakeFileServices::failNextOn(std::string name, Call call, int error,
                                  std::size_t accepted) {
  faults_.push_back({call, 0, std::move(name), Fault{error, accepted}});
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
  const std::size_t index = calls_.size() + 1;
  for (const FaultPlan& plan : plans_) {
    const bool due =
        index == plan.index || (plan.fromThereOn && index > plan.index);
    if (!due || (plan.writesOnly && call != Call::Write)) continue;
    const std::size_t accepted =
        plan.take == FaultPlan::Take::Half ? requested / 2 : 0;
    return Fault{plan.error, accepted};
  }
  return std::nullopt;
}

std::optional<FakeFileServices::Fault> FakeFileServices::takeFault(
    Call call, std::string_view name, std::size_t requested) {
  if (const auto planned = plannedFault(call, requested)) {
    ++callCounts_[call];
    return planned;
  }
  const int nth = ++callCounts_[call];
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->call != call) continue;
    const bool byCount = !it->name && it->nth == nth;
    const bool byName = it->name && *it->name == name;
    if (byCount || byName) {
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

FakeFileServices::Record FakeFileServices::callOn(Call call, FileHandle handle,
                                                  std::size_t requested) const {
  Record record{call, nameOf(handle), requested};
  record.strayHandle = !isOpen(handle);
  return record;
}

int FakeFileServices::logged(Record record, int error, std::size_t done) {
  record.error = error;
  record.done = done;
  calls_.push_back(std::move(record));
  return error;
}

OpenOutcome FakeFileServices::openFile(Call call, std::string_view name,
                                       bool forWriting) {
  const Record record{call, std::string(name)};
  auto report = [&](int error, FileHandle handle = -1) {
    return OpenOutcome{logged(record, error), handle};
  };
  if (const auto fault = takeFault(call, name)) return report(fault->error);

  const std::string target = resolve(name);
  auto found = files_.find(target);
  if (call == Call::Create) {
    if (found == files_.end()) found = files_.emplace(target, File{}).first;
  } else if (found == files_.end()) {
    return report(ENOENT);
  }
  const File& file = found->second;
  if (file.kind == Kind::Directory) return report(EISDIR);
  if (forWriting && file.kind == Kind::ReadOnly) return report(EACCES);

  const FileHandle handle = nextHandle_++;
  handles_[handle] = OpenFile{std::string(name), target, forWriting, 0};
  return report(0, handle);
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
  auto report = [&](int error, std::size_t done) {
    return TransferOutcome{logged(record, error, done), done};
  };
  if (const auto fault = takeFault(Call::Read, record.name)) {
    return report(fault->error, 0);
  }
  const auto open = handles_.find(handle);
  if (open == handles_.end() || open->second.forWriting)
    return report(EBADF, 0);
  const std::string& bytes = files_.at(open->second.file).bytes;
  const std::size_t offset = std::min(open->second.offset, bytes.size());
  const std::size_t got = std::min(into.size(), bytes.size() - offset);
  std::memcpy(into.data(), bytes.data() + offset, got);
  open->second.offset = offset + got;
  return report(0, got);
}

TransferOutcome FakeFileServices::write(FileHandle handle,
                                        std::string_view bytes) {
  Record record = callOn(Call::Write, handle, bytes.size());
  auto report = [&](int error, std::size_t done) {
    return TransferOutcome{logged(record, error, done), done};
  };
  const auto open = handles_.find(handle);
  std::size_t taken = bytes.size();
  int error = 0;
  if (const auto fault = takeFault(Call::Write, record.name, bytes.size())) {
    taken = std::min(fault->accepted, bytes.size());
    error = fault->error;
  }
  if (open == handles_.end() || !open->second.forWriting) {
    return report(EBADF, 0);
  }
  File& file = files_.at(open->second.file);
  if (file.kind == Kind::Device) {
    file.bytes.append(bytes.substr(0, taken));
  } else {
    std::size_t& offset = open->second.offset;
    if (file.bytes.size() < offset + taken) file.bytes.resize(offset + taken);
    file.bytes.replace(offset, taken, bytes.substr(0, taken));
    offset += taken;
  }
  return report(error, taken);
}

int FakeFileServices::cut(FileHandle handle) {
  Record record = callOn(Call::Cut, handle);
  auto report = [&](int error) { return logged(record, error); };
  if (const auto fault = takeFault(Call::Cut, record.name)) {
    return report(fault->error);
  }
  const auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.forWriting) return report(EBADF);
  File& file = files_.at(open->second.file);
  if (file.kind != Kind::Device) file.bytes.clear();
  return report(0);
}

int FakeFileServices::close(FileHandle handle) {
  Record record = callOn(Call::Close, handle);
  const auto fault = takeFault(Call::Close, record.name);
  // The handle is gone whatever the outcome, as with a real close.
  const bool wasOpen = handles_.erase(handle) == 1;
  return logged(record, fault ? fault->error : wasOpen ? 0 : EBADF);
}

bool FakeFileServices::sameFile(FileHandle first, FileHandle second) {
  const auto one = handles_.find(first);
  const auto other = handles_.find(second);
  return one != handles_.end() && other != handles_.end() &&
         one->second.file == other->second.file;
}

}  // namespace feldor::testing_support
