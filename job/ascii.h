// ASCII byte rules shared by the job's parsers (masks, expressions, titles)
// and the history values: white space and letter case of A to Z only, so
// that bytes above 0x7F are never changed or taken for space whatever the
// locale (the case rules are the platform layer's, shared with the file
// names). Pure functions; nothing can fail.
#pragma once

#include "platform/case_mapping.h"  // lowerAscii, upperAscii

namespace korvalin {

// Space, tab, line feed, vertical tab, form feed and carriage return.
inline bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace korvalin
