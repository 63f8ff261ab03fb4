// Letter case: A to Z alone (the byte rules of masks, expressions, titles
// and file names, which never change bytes above 0x7F whatever the locale),
// and the platform's Unicode simple lower-case mapping used by the file-name
// lower-casing shared by every platform. Pure; owns nothing.
#pragma once

namespace korvalin {

inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The simple lower-case mapping of `code` (a Unicode scalar value); `code`
// itself when it has none or the platform's tables cannot be had.
char32_t simpleLowerCase(char32_t code);

}  // namespace korvalin
