// UTF-8 text as the Unicode search rules see it: decoding one sequence,
// the case variants of a code point under simple case folding, and the
// word-character test (letters, marks, decimal digits and ASCII "_").
//
// Pure functions over the generated tables (unicode_tables.h); nothing
// allocates, nothing fails, any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin {

// The most case variants a code point has (itself included).
constexpr int kMaxCaseVariants = 8;

// The length (1 to 4) of the valid UTF-8 sequence that starts at p, with
// its code point in *codePoint; 0 when the bytes from p (up to end) do not
// start one (overlong forms, surrogates and values past U+10FFFF are
// invalid). p must lie before end.
int decodeUtf8(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* codePoint);

// For bytes at p that do not start a valid sequence: how many of them one
// U+FFFD stands for, as browsers decode (the longest start of a valid
// sequence there, at least one byte). p must lie before end.
int invalidUtf8Length(const std::uint8_t* p, const std::uint8_t* end);

// Writes the UTF-8 form of a valid code point; returns its length.
int encodeUtf8(std::uint32_t codePoint, std::uint8_t* out);

// The code points whose simple case folding equals that of `codePoint`,
// itself included, in ascending order; returns how many (1 to
// kMaxCaseVariants).
int caseVariants(std::uint32_t codePoint, std::uint32_t* variants);

// Letters (L*), marks (M*) and decimal digits (Nd), and "_".
bool isWordCodePoint(std::uint32_t codePoint);

// Whether the byte at `at` (inside [begin, end)) belongs to a word
// character: an ASCII letter, digit or "_", or any byte of a valid UTF-8
// sequence, seen inside [begin, end), of a word code point. A byte that is
// not part of a valid sequence is not.
bool isUnicodeWordByte(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* at);

// Whether a pattern holds a valid UTF-8 sequence of a non-ASCII code point
// that has other case variants (Ignore Case then needs the Unicode rules).
bool hasNonAsciiCasedLetter(const std::uint8_t* pattern, std::size_t length);

}  // namespace korvalin
