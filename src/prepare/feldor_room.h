// What feldor's string space holds while it converts the lines that
// feldor-prepare writes, step by step, so that each line is written only
// when feldor holds it beside what it still holds of the lines before.
//
// feldor keeps every text in one pool of 61,370 bytes; each open file takes
// 528 of them, and a text of n bytes takes n rounded up to even, plus 2. It
// holds the line read last, and until a rule makes them again the heading
// or description cut last and the two halves of the last link. Reading a
// line takes the new line beside the old one, and beside the line's pieces
// of 255 bytes gathered so far; each rule's cuts and joins take their
// results beside what they are made of. A step that needs more than the
// pool has left ends feldor's run, and so does a text of more than 32,767
// bytes.
#pragma once

namespace feldor::prepare {

class FeldorRoom {
 public:
  // Each step says whether feldor holds it, and when it does, changes the
  // room as the step does; a step that does not fit changes nothing. To
  // try a group of lines, try them on a copy.

  // One of the 15 header lines, read while only the input is open.
  bool headerLine(int length);
  // A line read, by a pass or by a rule reading ahead.
  bool line(int length);
  // The start of a pass: the progress line's 79 blanks.
  bool pass() const;
  // A heading: its text cut from the line and written centred.
  bool heading(int textLength);
  // The centred line after a heading's text: its text cut and written.
  bool centred(int textLength);
  // A link: the anchor from "<A" to its address's closing quote
  // (`anchorLength` bytes), and the `restLength` bytes after its ">".
  bool link(int anchorLength, int restLength);
  // A link's description: the `textLength` bytes after the line's ">".
  bool description(int textLength);

 private:
  bool read(int length);
  bool fits(int peak) const { return peak <= capacity_; }
  // What the texts held now take.
  int held() const;

  int capacity_ = 0;  // for texts: the pool less the open files
  int line_ = 0;      // the line held
  int slice_ = 0;     // the heading, centred text or description cut last
  int anchorTag_ = 0;
  int anchorRest_ = 0;
};

}  // namespace feldor::prepare
