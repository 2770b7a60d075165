// Bookmark exports made at random, full of what a tokenizer must get right,
// deterministic from a seed or from the bytes a fuzzing engine gives.
//
// Each holds a header (a DOCTYPE, comments, META, TITLE and H1 in their
// forms) and a top list of bookmarks, separators and folders nested a few
// deep, some empty, some without a list, with and without descriptions,
// laid out on one line or many with every line end (LF, CR LF, CR,
// CR CR LF). Tags and attribute names come in any letter case; attribute
// values quoted, single-quoted or unquoted, repeated, valueless, with ">",
// quotes and "<" inside them; tags self-closing or not. The titles, names
// and descriptions mix words in ASCII, UTF-8 and Latin-1 with character
// references (named and numeric, with and without ";", next to comments),
// comments in every form (<!-->, <!--->, --!>, --->, a nested <!--),
// bogus comments (<!x>, <?x>, </ x>, CDATA), raw-text and RCDATA elements
// (title, textarea, style, script with <!-- and <script> inside it, xmp,
// iframe, noembed, noframes), texts that hold FOLDED, HREF, <A, <DD>,
// <HR>, <DL><p> and -->, the bytes 0 and 26, line ends, anchors without
// HREF and, now and then, long texts. An export may end inside a comment
// left open or after a <plaintext>.
//
// What an export holds stays inside what the bookmark reading of
// html5_bookmarks.h takes as the tokens stand: no table, select, svg,
// math, frameset or template, and no element closed by another's end tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace feldor::testing_support {

std::string generateExport(std::uint64_t seed);

// Each choice the generator makes takes the next byte or two; when the
// bytes run out every choice is the first, which ends every list.
std::string generateExport(std::span<const std::uint8_t> choices);

}  // namespace feldor::testing_support
