// Sequential text channels: the input and output files of the run, each
// bound to a channel number, read and written through 512-byte buffers.
// Every failure raises a RunError; nothing is returned as a status.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/byte_string.h"
#include "runtime/file_services.h"
#include "runtime/run_error.h"

namespace feldor {

struct TextChannel;
enum class ChannelMode;

class ChannelTable {
 public:
  explicit ChannelTable(FileServices& files);
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void openInput(const ByteString& name, std::int16_t number,
                 CallSite where = CallSite::current());
  void openOutput(const ByteString& name, std::int16_t number,
                  CallSite where = CallSite::current());

  // Reads the next line into `line`; 62 when no byte is left.
  void readLine(std::int16_t number, ByteString& line,
                CallSite where = CallSite::current());

  // -1 when no more input is left, else 0. Consumes nothing.
  std::int16_t atEnd(std::int16_t number, CallSite where = CallSite::current());

  template <TextOperand Text>
  void writeLine(std::int16_t number, Text&& text,
                 CallSite where = CallSite::current()) {
    store(number, text.bytes(), true, where);
    consumeOperand(std::forward<Text>(text));
  }

  template <TextOperand Text>
  void writeText(std::int16_t number, Text&& text,
                 CallSite where = CallSite::current()) {
    store(number, text.bytes(), false, where);
    consumeOperand(std::forward<Text>(text));
  }

  // Writes out and closes every open channel.
  void closeAll(CallSite where = CallSite::current());

  bool anyOpen() const;

 private:
  void store(std::int16_t number, std::string_view bytes, bool endLine,
             CallSite where);

  TextChannel* find(std::int16_t number) const;
  TextChannel& channel(std::int16_t number, ChannelMode mode,
                       CallSite where) const;
  void adopt(std::int16_t number, ChannelMode mode, FileHandle handle,
             CallSite where);
  int readByte(TextChannel& channel, CallSite where);
  void writeOut(TextChannel& channel, CallSite where);
  [[noreturn]] void failWriteOut(TextChannel& channel, int error,
                                 CallSite where);
  void closeChannel(TextChannel& channel, CallSite where);
  void release(TextChannel& channel) noexcept;

  FileServices& files_;
  // The open channels, in ascending order of number.
  std::vector<std::unique_ptr<TextChannel>> open_;
};

}  // namespace feldor
