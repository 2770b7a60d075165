# The conversion's line rules in awk, for comparison: reads BOOKMARK.HTM and
# writes FELDOR.HTM in the current directory, and the progress lines to
# standard output, with the same bytes as feldor for input with CR or CR LF
# line ends. Not covered: NUL bytes (feldor drops them), byte 26 (feldor
# stops reading there), a CR right after an LF (feldor keeps it in the line),
# the limits on string length and space, and counts of ten million lines
# and more (feldor shows them as a single).
#
#   LC_ALL=C awk -f bench/feldor.awk
#
# Positions are 1-based as in the program; a run-time error is reported on
# standard error with its number, and ends the run with status 1.
BEGIN {
  RS = "\r\n?"
  input = "BOOKMARK.HTM"
  output = "FELDOR.HTM"
  blanks = sprintf("%79s", "")
  printf "\r\n\r\n"

  # The header: 15 lines, unseen. FELDOR.HTM is not touched before.
  for (header = 1; header <= 15; header++) readLine()
  printf "" > output

  count = 0
  handedBack = 0
  while (takeNextLine()) {
    count++
    printf "%s\r\nProcessing Line # %d \r\n", blanks, count
    applyRules()
  }
  close(output)
  close(input)
}

function runError(number) {
  printf "run-time error %d\n", number > "/dev/stderr"
  exit 1
}

# The next line into `line`; error 62 past the end of the input.
function readLine(  got) {
  got = (getline line < input)
  if (got < 0) runError(53)
  if (got == 0) runError(62)
}

function takeNextLine(  got) {
  if (handedBack) {
    handedBack = 0
    return 1
  }
  got = (getline line < input)
  if (got < 0) runError(53)
  return got
}

# Where `pattern` occurs in `text` at or after `start`, or 0.
function findFrom(start, text, pattern,  at) {
  if (start <= 0) runError(5)
  if (text == "") return 0
  if (pattern == "") return start <= length(text) ? start : 0
  if (start > length(text) - length(pattern) + 1) return 0
  at = index(substr(text, start), pattern)
  return at ? at + start - 1 : 0
}

function midText(text, start, n) {
  if (n < 0 || start <= 0) runError(5)
  if (n == 0 || start > length(text)) return ""
  return substr(text, start, n)
}

function rightText(text, n) {
  if (n < 0) runError(5)
  if (n >= length(text)) return text
  return substr(text, length(text) - n + 1)
}

function writeLine(text) { printf "%s\r\n", text > output }

function applyRules() {
  if (index(line, "FOLDED")) headingRule()
  if (!handedBack && index(line, "HREF")) linkRule()
  if (!handedBack && index(line, "<HR>")) writeLine("<HR>")
}

# A folder heading: an empty line and the centred name. The next line is
# skipped unseen; the one after becomes a centred line unless it opens the
# folder's list, and then the line after it is handed back.
function headingRule(  mark, slice) {
  mark = findFrom(index(line, "FOLDED"), line, ">") + 1
  slice = midText(line, mark, length(line) - mark - 4)
  writeLine("")
  writeLine("<center><h3>" slice "</h3></center>")
  readLine()
  readLine()
  if (!index(line, "<DL><p>")) {
    mark = index(line, ">") + 1
    slice = midText(line, mark, length(line) - mark + 1)
    if (slice != "") writeLine("<center>" slice "</center>")
    readLine()
    handedBack = 1
  }
}

# A link: the anchor start tag cut after the address's closing quote, then
# the rest of the line after the tag; a description on the next line follows
# after " - ", any other next line is handed back.
function linkRule(  mark, quote, tag, rest) {
  mark = index(line, "<A")
  quote = findFrom(mark + 10, line, "\"")
  tag = midText(line, mark, quote - mark + 1) ">"
  mark = findFrom(quote, line, ">")
  rest = midText(line, mark + 1, length(line) - mark)
  printf "%s%s", tag, rest > output
  readLine()
  if (index(line, "<DD>")) {
    printf " - %s", rightText(line, length(line) - index(line, ">")) > output
  } else {
    handedBack = 1
  }
  writeLine("<br>")
}
