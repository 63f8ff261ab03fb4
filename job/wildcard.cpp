// The wildcard matcher: "*", "?" and bracket expressions over bytes.
//
// Every mask element except "*" consumes exactly one byte of the name, so a
// failed attempt only ever needs to resume at the most recent "*", one byte
// further into the name: earlier stars can never do better than the latest
// one. That keeps the matcher at O(name length x mask length) with no
// recursion, whatever the number of stars.
#include <cstddef>

#include "job/file_collection.h"

namespace korvalin {
namespace {

// Reads the bracket expression whose members start at `p` (just after "["
// and an optional "^") and tells whether byte `ch` is one of them. Returns
// the position just after the closing "]", or nullptr when the mask ends
// first.
const char* matchBracket(const char* p, char ch, bool& matched) {
    matched = false;
    const signed char value = static_cast<signed char>(ch);
    // The first member is taken literally even when it is "]".
    char member = *p++;
    for (;;) {
        if (member == '\0') {
            return nullptr;
        }
        if (p[0] == '-' && p[1] != '\0' && p[1] != ']') {
            const signed char low = static_cast<signed char>(member);
            const signed char high = static_cast<signed char>(p[1]);
            if (low <= value && value <= high) {
                matched = true;
            }
            p += 2;
        } else if (member == ch) {
            matched = true;
        }
        member = *p++;
        if (member == ']') {
            return p;
        }
    }
}

}  // namespace

int matchWildcard(const char* name, const char* mask) {
    const char* n = name;
    const char* m = mask;
    // Where the mask continues after the latest run of stars, and the name
    // position that run is currently tried at.
    const char* starMask = nullptr;
    const char* starName = nullptr;

    for (;;) {
        if (*m == '*') {
            while (*m == '*') {
                ++m;
            }
            if (*m == '\0') {
                return 1;
            }
            if (*n == '\0') {
                return 0;
            }
            starMask = m;
            starName = n;
            continue;
        }

        bool advance = false;
        if (*m == '\0') {
            if (*n == '\0') {
                return 1;
            }
        } else if (*n != '\0') {
            if (*m == '?') {
                ++m;
                advance = true;
            } else if (*m == '[') {
                const char* p = m + 1;
                const bool negate = *p == '^';
                if (negate) {
                    ++p;
                }
                bool matched = false;
                const char* after = matchBracket(p, *n, matched);
                if (after == nullptr) {
                    // An unterminated expression fails wherever it is
                    // reached, so no placement of the stars can help.
                    return 0;
                }
                if (matched != negate) {
                    m = after;
                    advance = true;
                }
            } else if (*m == *n) {
                ++m;
                advance = true;
            }
        }

        if (advance) {
            ++n;
            continue;
        }
        // This placement failed: move the latest star one byte further,
        // as long as at least one byte of the name is left for the rest.
        if (starMask == nullptr) {
            return 0;
        }
        ++starName;
        if (*starName == '\0') {
            return 0;
        }
        m = starMask;
        n = starName;
    }
}

}  // namespace korvalin
