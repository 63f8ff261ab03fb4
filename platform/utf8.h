// Strict UTF-8 for the platform seams: no overlong forms, no surrogates, nothing
// above U+10FFFF. Pure functions over the caller's bytes; owns nothing, and
// a malformed sequence is reported by the return value only.
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

// Decodes the sequence that starts at `text[i]` (i < text.size()) into
// `code` and returns its length in bytes, or 0 when it is not valid UTF-8.
std::size_t decodeUtf8(const std::string& text, std::size_t i, char32_t& code);
// The same over the `size` bytes at `text` (i < size).
std::size_t decodeUtf8(const char* text, std::size_t size, std::size_t i, char32_t& code);

// True when the whole of `text` is valid UTF-8.
bool isUtf8(const std::string& text);

// Appends the UTF-8 form of `code` (at most U+10FFFF) to `out`; the number
// of a surrogate, which is no character, takes the three-byte form too.
void appendUtf8(std::string& out, char32_t code);

}  // namespace korvalin
