// ASCII byte rules shared by the job's parsers (masks, expressions, titles)
// and the history values: white space and letter case of A to Z only, so
// that bytes above 0x7F are never changed or taken for space whatever the
// locale. Pure functions; nothing can fail.
#pragma once

namespace korvalin {

// Space, tab, line feed, vertical tab, form feed and carriage return.
inline bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace korvalin
