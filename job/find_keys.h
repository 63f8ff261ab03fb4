// Text as a browser's find compares it: letters without their case and
// their accents, the no-break space as a space, marks and format
// characters passed over. It tells whether a text fragment may match at
// another place of a page, erring towards "may".
//
// Pure functions over tables generated from Unicode's data
// (job/generate_find_keys.py); nothing allocates or fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin {

// Returned for a code point that a find passes over.
constexpr std::uint32_t kPassedOverKey = 0xFFFFFFFFu;

// The key of a code point: code points a find takes as equal have equal
// keys (the base letter of a decomposition, then its case class).
std::uint32_t findKey(std::uint32_t codePoint);

// The key of the character that begins at text[at] (at < size), and its
// length in bytes in *length. A byte that begins no valid UTF-8 sequence is
// a character of its own, unlike any letter.
std::uint32_t findKeyAt(const char* text, std::size_t size, std::size_t at, std::size_t* length);

// The tables (generated).
struct BaseCodePoint {
    std::uint32_t codePoint;
    std::uint32_t base;
};
struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};
extern const std::size_t kBaseCodePointCount;
extern const BaseCodePoint kBaseCodePoints[];
extern const std::size_t kIgnoredRangeCount;
extern const CodePointRange kIgnoredRanges[];

}  // namespace korvalin
