// The line of an export that a byte is on, counting lines as an editor
// does (LF, CR LF and CR each end one), counted as the blocks come: each
// byte is counted once, so that numbering every tag costs one pass.
#pragma once

#include <cstdint>
#include <string_view>

namespace feldor::prepare {

class LineCounter {
 public:
  // The next block of the export, at `offset` in it; `lineOf` may ask about
  // its bytes until the next one comes.
  void block(std::string_view bytes, std::uint64_t offset);
  // The 1-based line of the byte at `offset` in the block in hand; asked in
  // the order of the bytes.
  std::uint64_t lineOf(std::uint64_t offset);
  // Counts the rest of the block in hand.
  void endBlock();

 private:
  void countTo(std::size_t end);

  std::string_view block_;
  std::uint64_t offset_ = 0;  // of the block in hand
  std::size_t counted_ = 0;   // bytes of it counted
  std::uint64_t lines_ = 0;   // line ends before them
  // The last byte counted is a CR, whose line end waits for the next byte.
  bool afterCarriageReturn_ = false;
};

}  // namespace feldor::prepare
