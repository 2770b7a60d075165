// An in-memory file system behind the file services seam, for tests that
// should not touch the disk. It records every call made to it and can make
// any single call fail with any kind of host failure, or take only part of a
// write.
//
//   FakeFileServices files;
//   files.addFile("BOOKMARK.HTM", "A\r\nB\r\n");
//   files.failNth(FakeFileServices::Call::Write, 2, HostFailureKind::NoSpace);
//   ChannelTable channels(files);
//   ...
//   EXPECT_EQ(files.contents("FELDOR.HTM"), "...");
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace feldor::testing_support {

// A failure of that kind in the words a POSIX system gives for it (for a
// kind that stands for several, those of the most usual); empty for None.
HostFailure usualFailure(HostFailureKind kind);

// The kind's name, as the tests print it ("NoSpace").
std::string_view failureKindName(HostFailureKind kind);

class FakeFileServices final : public FileServices {
 public:
  enum class Call { OpenRead, OpenWrite, Create, Read, Write, Cut, Close };

  enum class Kind {
    Regular,    // an ordinary file
    ReadOnly,   // a file that opens for reading only (Denied otherwise)
    Directory,  // refused as IsDirectory, as the POSIX services refuse it
    Device,     // a character device: the cut does nothing, writes append
  };

  // One call as it was made.
  struct Record {
    Call call;
    std::string name;           // the file the call was about
    std::size_t requested = 0;  // bytes asked for (read) or given (write)
    std::size_t done = 0;       // bytes read or accepted
    HostFailureKind failure = HostFailureKind::None;  // the outcome reported
    // Made on a handle that was never given out or is already closed.
    bool strayHandle = false;
  };

  // What an injected fault makes of a call.
  struct Fault {
    HostFailureKind failure = HostFailureKind::None;  // the failure reported
    // For a write: the bytes taken before it stops (they do reach the file).
    std::size_t accepted = 0;
  };

  // Files.
  void addFile(std::string name, std::string bytes = {},
               Kind kind = Kind::Regular);
  void addDirectory(std::string name) {
    addFile(std::move(name), {}, Kind::Directory);
  }
  // Makes `name` another name of the file `target` (which need not exist
  // yet), as a symbolic or hard link does: every call by either name
  // reaches the same bytes, and sameFile says so.
  void addLink(std::string name, std::string target);
  // Gives an existing file new bytes, as another program writing it does:
  // its kind stays, and its stamp tells it was written.
  void rewrite(std::string_view name, std::string bytes);
  bool exists(std::string_view name) const;
  // The bytes of a file (for a device, everything written to it).
  std::string contents(std::string_view name) const;

  // Faults. Each fires once and is then forgotten.
  // The nth call (1-based, counted over the whole life of this object) of
  // that kind fails.
  void failNth(Call call, int nth, HostFailureKind failure,
               std::size_t accepted = 0);
  // The next call of that kind about that file fails.
  void failNextOn(std::string name, Call call, HostFailureKind failure,
                  std::size_t accepted = 0);
  // The nth write takes only `accepted` bytes and reports no error, as a
  // host does when the disk fills up during a write.
  void acceptPartOfWrite(int nth, std::size_t accepted) {
    failNth(Call::Write, nth, HostFailureKind::None, accepted);
  }

  // Right after the nth read (1-based, whatever handle it was on) `change`
  // is done to the files: another program at work while they are read.
  void changeAfterRead(int nth, std::function<void(FakeFileServices&)> change);

  // A fault planned over the record of calls, whatever their kind: the
  // call that takes place `index` in calls() (1-based) fails, and with
  // `fromThereOn` so does every later call the fault means something for.
  // The place counts every recorded call, and any call that asks takeFault
  // can be failed so: a kind of call added later that does both is planned
  // like the others.
  struct FaultPlan {
    std::size_t index = 0;
    bool fromThereOn = false;
    // The failure reported; None for a write that stops short.
    HostFailureKind failure = HostFailureKind::None;
    // How much of a write the host takes before it stops.
    enum class Take { Nothing, Half } take = Take::Nothing;
    // The fault means something only for a write (a write that stops short
    // with no failure); other calls go on as usual.
    bool writesOnly = false;
  };
  void plan(FaultPlan fault) { plans_.push_back(fault); }

  // The record.
  const std::vector<Record>& calls() const { return calls_; }
  std::size_t count(Call call) const;
  std::vector<Record> callsOf(Call call) const;
  // Byte counts of the writes, in order.
  std::vector<std::size_t> writeSizes() const;
  // Handles opened and not yet closed.
  std::size_t openHandles() const { return handles_.size(); }
  // Calls made on a handle that was not open at the time.
  std::size_t strayCalls() const;

  // The path given as the current directory's; empty for one not known.
  std::string directory;
  // When set, the directory cannot be read: a name not found as it stands
  // comes back with this as the failure of its look-up in another letter
  // case.
  HostFailureKind directoryUnread = HostFailureKind::None;
  // When set, what kind of file a file opened for writing is cannot be
  // told: it opens without its locks, with this as the reason.
  HostFailureKind kindUntold = HostFailureKind::None;
  // Asking whether a name is a file runs out of memory (std::bad_alloc)
  // when set.
  bool isFileRunsOutOfMemory = false;

  OpenOutcome openRead(std::string_view name) override;
  OpenOutcome openWrite(std::string_view name) override;
  OpenOutcome create(std::string_view name) override;
  TransferOutcome read(FileHandle handle, std::span<char> into) override;
  TransferOutcome write(FileHandle handle, std::string_view bytes) override;
  HostFailure cut(FileHandle handle) override;
  HostFailure close(FileHandle handle) override;
  std::string currentDirectory() override { return directory; }
  bool isFile(std::string_view name) override;
  bool sameFile(FileHandle first, FileHandle second) override;
  // The size, and for the time of the last change a count of the writes to
  // any file; nothing for a device.
  std::optional<FileStamp> stamp(FileHandle handle) override;

 private:
  struct File {
    std::string bytes;
    Kind kind = Kind::Regular;
    std::int64_t written = 0;  // when it was last written, in writes
  };
  struct OpenFile {
    std::string name;  // as it was opened
    std::string file;  // the file it reaches, a link followed
    bool forWriting = false;
    std::size_t offset = 0;
  };
  struct PendingFault {
    Call call;
    int nth = 0;                      // 0: any call about `name`
    std::optional<std::string> name;  // set for failNextOn
    Fault fault;
  };

  // Counts the call and gives the fault that takes it, if any.
  // `requested` is the size of a write.
  std::optional<Fault> takeFault(Call call, std::string_view name,
                                 std::size_t requested = 0);
  std::optional<Fault> plannedFault(Call call, std::size_t requested) const;
  bool isOpen(FileHandle handle) const { return handles_.contains(handle); }
  OpenOutcome openFile(Call call, std::string_view name, bool forWriting);
  std::string nameOf(FileHandle handle) const;
  // The record of a call on a handle, before its outcome is known.
  Record callOn(Call call, FileHandle handle, std::size_t requested = 0) const;
  // Adds the call with its outcome to the log and gives the failure back,
  // in the usual words.
  HostFailure logged(Record record, HostFailureKind failure,
                     std::size_t done = 0);
  // The file a name reaches: the link's target for a link, else the name.
  std::string resolve(std::string_view name) const;

  std::map<std::string, File, std::less<>> files_;
  std::map<std::string, std::string, std::less<>> links_;
  std::map<FileHandle, OpenFile> handles_;
  FileHandle nextHandle_ = 5;
  std::vector<Record> calls_;
  std::map<Call, int> callCounts_;
  std::vector<PendingFault> faults_;
  std::vector<FaultPlan> plans_;
  std::map<int, std::function<void(FakeFileServices&)>> changesAfterRead_;
  std::int64_t writes_ = 0;  // every write, cut and rewrite of any file
};

}  // namespace feldor::testing_support

namespace feldor {
// How a test prints a kind of failure: by its name.
inline void PrintTo(HostFailureKind kind, std::ostream* out) {
  *out << testing_support::failureKindName(kind);
}
}  // namespace feldor
