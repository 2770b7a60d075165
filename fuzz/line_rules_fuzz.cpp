// Runs the whole conversion over the fuzz input as BOOKMARK.HTM, with the
// files in memory and standard output redirected to nowhere. Every input
// must end the run normally or with a RunError, give back all of its string
// space, and close every file it opened.
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "convert/conversion_run.h"
#include "host/console_host.h"
#include "host/file_services.h"
#include "runtime/console/console.h"
#include "runtime/files/channel_table.h"
#include "runtime/run/run.h"
#include "runtime/text/string_space.h"

namespace {

using namespace feldor;

// Files as strings; a handle is an index into the open files.
class MemoryFiles final : public FileServices {
 public:
  explicit MemoryFiles(std::string input) {
    // Stored under the exact name the conversion opens, since lookups here compare names byte for
    // byte.
    files_["BOOKMARK.HTM"] = std::move(input);
  }

  OpenOutcome openRead(std::string_view name) override {
    return open(name, false);
  }
  OpenOutcome openWrite(std::string_view name) override {
    return open(name, true);
  }
  OpenOutcome create(std::string_view name) override {
    // Indexing makes the entry when it is missing and clearing empties an old one, so the open
    // that follows always finds the name.
    files_[std::string(name)].clear();
    return open(name, true);
  }
  TransferOutcome read(FileHandle handle, std::span<char> into) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return {EBADF, 0};
    const std::string& bytes = files_[it->second.name];
    // The offset must not lie past the end, as the subtraction is unsigned. With 10 bytes, offset
    // 8 and room for 4, count is 2; the next read gives 0 bytes with status 0, which marks the end
    // of the file.
    const std::size_t count =
        std::min(into.size(), bytes.size() - it->second.offset);
    bytes.copy(into.data(), count, it->second.offset);
    it->second.offset += count;
    return {0, count};
  }
  TransferOutcome write(FileHandle handle, std::string_view bytes) override {
    auto it = open_.find(handle);
    if (it == open_.end() || !it->second.forWriting) return {EBADF, 0};
    std::string& file = files_[it->second.name];
    // Overwrites in place and grows the file only past its old end: "XYZ" at offset 3 of "abcde"
    // gives "abcXYZ".
    file.replace(it->second.offset, bytes.size(), bytes);
    it->second.offset += bytes.size();
    return {0, bytes.size()};
  }
  int cut(FileHandle handle) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return EBADF;
    // Drops whatever old content remains beyond the handle's position after a shorter rewrite.
    files_[it->second.name].resize(it->second.offset);
    return 0;
  }
  int close(FileHandle handle) override {
    return open_.erase(handle) == 1 ? 0 : EBADF;
  }

  std::size_t openCount() const { return open_.size(); }

 private:
  struct OpenFile {
    std::string name;
    bool forWriting = false;
    std::size_t offset = 0;
  };

  OpenOutcome open(std::string_view name, bool forWriting) {
    // Opening never makes a file, even for writing; only create does.
    if (files_.find(std::string(name)) == files_.end()) return {ENOENT, -1};
    // Numbers are not reused, so a handle kept after its close gets EBADF instead of reaching a
    // later file.
    const FileHandle handle = next_++;
    open_[handle] = {std::string(name), forWriting, 0};
    return {0, handle};
  }

  std::map<std::string, std::string> files_;
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_ = 3;
};

// Standard output redirected, its bytes dropped.
class NullConsoleHost final : public ConsoleHost {
 public:
  bool outputIsTerminal() override { return false; }
  std::optional<TerminalSize> terminalSize() override { return std::nullopt; }
  std::optional<TerminalPosition> queryCursorPosition() override {
    return std::nullopt;
  }
  void writeTerminal(std::string_view) override {}
  void writeOutput(std::string_view) override {}
  void setTerminalRestore(std::string_view) override {}
  // Time moves 1000 ns per call and never follows the real clock, so the same input sees the same
  // times on each run.
  std::chrono::nanoseconds now() override { return clock_ += tick; }

 private:
  static constexpr std::chrono::nanoseconds tick{1000};
  std::chrono::nanoseconds clock_{0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  MemoryFiles files(std::string(reinterpret_cast<const char*>(data), size));
  NullConsoleHost host;
  {
    // Declared outside the inner block so that the channel table and console are destroyed before
    // used() is checked.
    ScopedStringSpace space;
    {
      ChannelTable channels(files);
      Console console(host);
      console.start();
      Runtime runtime{channels, console};
      try {
        runConversion(runtime);
        channels.closeAll();
      } catch (const RunError&) {
        // An error skips the close inside the try, including one raised by that close itself, so
        // the files are closed here as well.
        channels.closeAll();
      }
      console.flushOutput();
    }
    if (space.space().used() != 0) std::abort();
  }
  // Files outlives the table, so a handle still open here was left behind by the run.
  if (files.openCount() != 0) std::abort();
  return 0;
}
